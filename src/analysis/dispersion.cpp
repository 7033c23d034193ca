#include "analysis/dispersion.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "analysis/parallel.hpp"
#include "analysis/quiet_run.hpp"
#include "analysis/random.hpp"
#include "io/failure.hpp"

namespace ascent {

const std::array<FactorInfo, factor_count> factor_info = {{
    {"booster-thrust", "booster_thrust", 0.01, "booster burn rate: the profile flown k times faster at k times the thrust"},
    {"core-thrust", "core_thrust", 0.005, "core stage vacuum thrust"},
    {"core-ve", "core_ve", 0.002, "core stage effective exhaust velocity"},
    {"upper-thrust", "upper_thrust", 0.005, "upper stage vacuum thrust"},
    {"upper-ve", "upper_ve", 0.002, "upper stage effective exhaust velocity"},
    {"cps-thrust", "cps_thrust", 0.005, "CPS vacuum thrust"},
    {"cps-ve", "cps_ve", 0.002, "CPS effective exhaust velocity"},
    {"drag", "drag", 0.05, "drag coefficient"},
    {"density", "density", 0.03, "air density"},
    {"booster-ve", "booster_ve", 0.002, "booster effective exhaust velocity, the thrust with it at the same flow"},
}};

const std::array<FigureInfo, figure_count> figure_info = {{
    {"perigee_km", 3},
    {"apogee_km", 3},
    {"average_km", 3},
    {"sc_m_kg", 1},
    {"cps_propellant_left_kg", 1},
    {"booster_residual_kg", 1},
    {"qmax_pa", 1},
    {"amax_mps2", 4},
    {"fmax1_n", 0},
    {"fmax2_n", 0},
    {"fmax3_n", 0},
    {"fmax4_n", 0},
}};

Factors default_sigmas() {
    Factors s{};
    for (std::size_t k = 0; k < factor_count; ++k) s[k] = factor_info[k].default_sigma;
    return s;
}

Factors draw_factors(std::uint64_t seed, std::uint64_t run, const Factors& sigma) {
    Factors f{};
    for (std::size_t k = 0; k < factor_count; ++k) f[k] = 1 + sigma[k] * normal_deviate(seed, run, k);
    return f;
}

VehicleFactors vehicle_factors(const Factors& f) {
    return {f[0], f[9], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]};
}

namespace {

// The factors a "NAME=VALUE" names, or none.
std::vector<std::size_t> named_factors(const std::string& name) {
    std::vector<std::size_t> v;
    for (std::size_t k = 0; k < factor_count; ++k)
        if (name == "all" || name == factor_info[k].name) v.push_back(k);
    return v;
}

bool sigma_value(std::string text, double& value) {
    const bool percent = !text.empty() && text.back() == '%';
    if (percent) text.pop_back();
    if (!parse_real(text, value) || !(value >= 0)) return false;
    if (percent) value = value / 100;
    return true;
}

}  // namespace

std::string sigma_error(const std::string& text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return "expected NAME=VALUE, got " + text;
    const std::string name = text.substr(0, eq);
    if (named_factors(name).empty() && find_figure(name) == nullptr) {
        std::string names;
        for (const FactorInfo& f : factor_info) names += std::string(f.name) + ", ";
        return "unknown figure " + name + "; expected one of " + names + "all, or a figure of the vehicle file (" +
               "table.key, see ascent vehicle)";
    }
    double value = 0;
    if (!sigma_value(text.substr(eq + 1), value))
        return "expected a fraction or a percentage not below 0 after " + name + "=, got " + text.substr(eq + 1);
    // A whole 100 % or more is a percentage that lost its sign, not a sigma.
    if (value >= 1 && text.back() != '%') return "a sigma of " + text.substr(eq + 1) + " is 100% or more; write 1% for one per cent";
    return "";
}

void apply_sigma(const std::string& text, Factors& sigma) {
    const std::size_t eq = text.find('=');
    double value = 0;
    if (eq == std::string::npos || !sigma_value(text.substr(eq + 1), value)) return;
    for (std::size_t k : named_factors(text.substr(0, eq))) sigma[k] = value;
}

void apply_sigma(const std::string& text, Factors& sigma, std::vector<std::pair<std::string, double>>& figures) {
    apply_sigma(text, sigma);
    const std::size_t eq = text.find('=');
    double value = 0;
    if (eq == std::string::npos || !sigma_value(text.substr(eq + 1), value)) return;
    const std::string name = text.substr(0, eq);
    if (name == "all") {
        for (auto& f : figures) f.second = value;
        return;
    }
    const VehicleFigure* figure = find_figure(name);
    if (figure == nullptr) return;
    for (auto& f : figures)
        if (f.first == name) {
            f.second = value;
            return;
        }
    figures.emplace_back(name, value);
    // In the file's order, so that the columns do not hang on the options'.
    std::stable_sort(figures.begin(), figures.end(), [](const auto& a, const auto& b) {
        return find_figure(a.first) - vehicle_figures.data() < find_figure(b.first) - vehicle_figures.data();
    });
}

bool parse_shard(const std::string& text, std::uint64_t& k, std::uint64_t& m) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    return parse_count(text.substr(0, slash), k) && parse_count(text.substr(slash + 1), m) && m >= 1 && k < m;
}

bool parse_count(const std::string& text, std::uint64_t& n) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::uint64_t shard_runs(std::uint64_t runs, std::uint64_t k, std::uint64_t m) {
    return runs > k ? (runs - 1 - k) / m + 1 : 0;
}

namespace {

DispersionRow fly_run(QuietRun& runner, const DispersionStudy& study, std::uint64_t run) {
    DispersionRow row;
    row.run = run;
    row.factor = draw_factors(study.key.seed, run, study.sigma);
    // The figures of the file first, and what follows from them derived
    // anew; then the factors, as without them.
    Vehicle base = *study.vehicle;
    if (!study.key.figures.empty()) {
        for (std::size_t j = 0; j < study.key.figures.size(); ++j) {
            const VehicleFigure* f = find_figure(study.key.figures[j]);
            const auto stream = figure_stream_base + static_cast<std::uint64_t>(f - vehicle_figures.data());
            const double k = 1 + study.figure_sigma[j] * normal_deviate(study.key.seed, run, stream);
            row.figure_factor.push_back(k);
            base.*f->member = base.*f->member * k;
        }
        base.derive();
    }
    const Vehicle vehicle = perturbed(base, vehicle_factors(row.factor));
    MissionResult m;
    try {
        m = runner.fly(
            {study.key.turn_time_s, study.key.maxa_deg, false, &vehicle, dispersed_driver_steps, study.key.target});
    } catch (const IoError& e) {
        // The nominal vehicle read the profile without fault: this one's
        // thrust made it read differently, and only the booster reads it.
        row.phase = "booster";
        row.reason = std::string("Error! Booster thrust as drawn: ") + e.what();
        return row;
    }
    row.completed = m.completed;
    row.unsound = m.unsound;
    if (!m.completed) {
        row.phase = m.abandoned_in;
        row.reason = m.reason;
        return row;
    }
    row.figure = {m.perigee_km, m.apogee_km, m.average_km, m.sc_m_kg, m.cps_propellant_left_kg, m.booster_residual_kg,
                  m.qmax_pa, m.amax_mps2, m.Fmax_n[1], m.Fmax_n[2], m.Fmax_n[3], m.Fmax_n[4]};
    return row;
}

}  // namespace

std::vector<DispersionRow> fly_dispersions(const ThrustProfile& profile, const DispersionStudy& study) {
    // A fault of the profile itself is a run-time error of the study, raised
    // by the nominal vehicle before any drawn one flies.
    QuietRun(profile, *study.vehicle).fly({study.key.turn_time_s, study.key.maxa_deg, false, nullptr, 0, study.key.target});
    std::vector<DispersionRow> rows(shard_runs(study.key.runs, study.shard, study.shards));
    parallel_for(
        rows.size(), study.jobs, [&] { return QuietRun(profile); },
        [&](std::size_t j, QuietRun& runner) { rows[j] = fly_run(runner, study, study.shard + j * study.shards); },
        [&](std::size_t done) {
            if (study.progress) study.progress(done, rows.size());
        });
    return rows;
}

namespace {

// p-th percentile, nearest rank, of sorted values.
double nearest_rank(const std::vector<double>& sorted, std::size_t p) {
    const std::size_t n = sorted.size();
    const std::size_t rank = std::max<std::size_t>(1, (p * n + 99) / 100);
    return sorted[rank - 1];
}

// Of the values in run order: the sums run in that order, so that the
// same rows give the same bits however they were flown or merged.
FigureStats stats_of(std::vector<double> v) {
    FigureStats s;
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return !std::isfinite(x); }), v.end());
    s.n = v.size();
    if (s.n == 0) return s;
    double sum = 0;
    for (double x : v) sum += x;
    s.mean = sum / static_cast<double>(s.n);
    double squares = 0;
    for (double x : v) squares += (x - s.mean) * (x - s.mean);
    s.sd = s.n > 1 ? std::sqrt(squares / static_cast<double>(s.n - 1)) : 0;
    std::sort(v.begin(), v.end());
    s.p1 = nearest_rank(v, 1);
    s.p50 = nearest_rank(v, 50);
    s.p99 = nearest_rank(v, 99);
    return s;
}

}  // namespace

DispersionSummary summarize(const StudyKey& key, const std::vector<DispersionRow>& rows, double min_perigee_km) {
    DispersionSummary s;
    s.key = key;
    s.min_perigee_km = min_perigee_km;
    s.rows = rows.size();
    std::map<std::tuple<bool, std::string, std::string>, std::size_t> reasons;
    std::vector<double> payload;  // -inf for a run not in orbit
    for (const DispersionRow& r : rows) {
        if (!r.completed) {
            ++(r.unsound ? s.unsound : s.abandoned);
            ++reasons[{r.unsound, r.phase, r.reason}];
            payload.push_back(-HUGE_VAL);
            continue;
        }
        ++s.completed;
        const bool orbit = r.figure[0] >= min_perigee_km;
        if (orbit) ++s.in_orbit;
        bool delivers = orbit;
        if (key.target) {
            const double tol = nominal_vehicle.target_tolerance_km;
            delivers = std::fabs(r.figure[0] - key.target->perigee_km) <= tol &&
                       std::fabs(r.figure[1] - key.target->apogee_km) <= tol;
            if (delivers) ++s.on_target;
        }
        payload.push_back(delivers ? r.figure[3] : -HUGE_VAL);
    }
    for (const auto& [what, n] : reasons) s.reasons.push_back({std::get<1>(what), std::get<2>(what), n, std::get<0>(what)});
    std::stable_sort(s.reasons.begin(), s.reasons.end(),
                     [](const ReasonCount& a, const ReasonCount& b) { return a.runs > b.runs; });
    if (!payload.empty()) {
        // The largest x that at least ceil(0.99 n) runs reach: the j-th
        // smallest with n - j + 1 of them at or above it.
        std::sort(payload.begin(), payload.end());
        const std::size_t n = payload.size(), j = n + 1 - (99 * n + 99) / 100;
        if (std::isfinite(payload[j - 1])) s.payload_kg = payload[j - 1];
    }

    std::vector<double> v;
    v.reserve(rows.size());
    for (std::size_t k = 0; k < factor_count; ++k) {
        v.clear();
        for (const DispersionRow& r : rows) v.push_back(r.factor[k]);
        s.factor[k] = stats_of(v);
    }
    for (std::size_t k = 0; k < figure_count; ++k) {
        v.clear();
        for (const DispersionRow& r : rows)
            if (r.completed) v.push_back(r.figure[k]);
        s.figure[k] = stats_of(v);
    }
    for (std::size_t k = 0; k < key.figures.size(); ++k) {
        v.clear();
        for (const DispersionRow& r : rows) v.push_back(k < r.figure_factor.size() ? r.figure_factor[k] : 1);
        s.figure_factor.push_back(stats_of(v));
    }
    if (key.target) {
        std::vector<double> apogee;
        v.clear();
        for (const DispersionRow& r : rows) {
            if (!r.completed) continue;
            v.push_back(r.figure[0] - key.target->perigee_km);
            apogee.push_back(r.figure[1] - key.target->apogee_km);
        }
        s.perigee_error = stats_of(v);
        s.apogee_error = stats_of(apogee);
    }
    return s;
}

}  // namespace ascent
