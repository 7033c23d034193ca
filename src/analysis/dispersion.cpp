/*
 * Flies a vehicle many times with randomly drawn factors and sums up the results. Sigma options
 * are parsed into a study, whose runs may be split into shards; fly_study draws a vehicle for each
 * slot, flies it and stores the row in a StudyRuns, and summarize turns that store into counts,
 * percentiles and a payload. A draw depends only on the seed, the run number and a stream number,
 * so a run gives the same factors in whichever shard or order it is flown. The store of a flown
 * study therefore keeps no factors and computes them again when asked, while one built from
 * existing rows keeps them. Verdicts on orbits are judged again at summary time, against the
 * perigee floor and tolerance given there.
 */
#include "analysis/dispersion.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "analysis/lane_parallel.hpp"
#include "analysis/quiet_run.hpp"
#include "analysis/random.hpp"
#include "io/failure.hpp"

namespace ascent {

// The position in this table is the factor's stream number in draw_factors and its index in
// vehicle_factors. Moving an entry would change the draws of every seed and feed factors to the
// wrong figures, which is why booster-ve stands at the end rather than beside booster-thrust.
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

// The order must match the list fly_dispersed_run assigns to row.figure. summarize also reads by
// position: 0 is the perigee, 1 the apogee and 3 the spacecraft mass.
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

// Each factor is 1 plus sigma times a normal deviate: a sigma of 0.01 and a deviate of 1.5 give
// 1.015, and a sigma of 0 gives exactly 1. No state passes from one run to the next.
Factors draw_factors(std::uint64_t seed, std::uint64_t run, const Factors& sigma) {
    Factors f{};
    for (std::size_t k = 0; k < factor_count; ++k) f[k] = 1 + sigma[k] * normal_deviate(seed, run, k);
    return f;
}

VehicleFactors vehicle_factors(const Factors& f) {
    // The target struct has the booster's exhaust velocity second, so index 9 comes right after
    // index 0; the rest keep the table's order.
    return {f[0], f[9], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]};
}

namespace {

// The factors a "NAME=VALUE" names, or none.
std::vector<std::size_t> named_factors(const std::string& name) {
    std::vector<std::size_t> v;
    // "all" matches each factor; an unknown name gives an empty list, which sigma_error reports
    // and apply_sigma passes over.
    for (std::size_t k = 0; k < factor_count; ++k)
        if (name == "all" || name == factor_info[k].name) v.push_back(k);
    return v;
}

bool sigma_value(std::string text, double& value) {
    const bool percent = !text.empty() && text.back() == '%';
    if (percent) text.pop_back();
    // Written as a negated comparison so that a NaN is refused along with negative values. With a
    // percent sign "2%" becomes 0.02; callers use value only when the result is true.
    if (!parse_real(text, value) || !(value >= 0)) return false;
    if (percent) value = value / 100;
    return true;
}

}  // namespace

// Returns the fault of one option in words, or an empty string when it can be applied. apply_sigma
// itself reports nothing, so a faulty option goes unnoticed unless this is asked.
std::string sigma_error(const std::string& text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return "expected NAME=VALUE, got " + text;
    const std::string name = text.substr(0, eq);
    if (named_factors(name).empty() && !study_figure_known(name)) {
        std::string names;
        for (const FactorInfo& f : factor_info) names += std::string(f.name) + ", ";
        return "unknown figure " + name + "; expected one of " + names + "all, or a figure of the vehicle file (" +
               "table.key, see ascent vehicle)";
    }
    double value = 0;
    if (!sigma_value(text.substr(eq + 1), value))
        return "expected a fraction or a percentage not below 0 after " + name + "=, got " + text.substr(eq + 1);
    // A whole 100 % or more is a percentage that lost its sign, not a sigma;
    // the sign is suggested when the number fits as a percentage.
    const std::string given = text.substr(eq + 1);
    // Only a number without a sign is caught here: "3" is refused with the hint "3%" if max_sigma
    // allows that much, while "150%" goes on to the limit below as 1.5.
    if (value >= 1 && text.back() != '%') {
        const std::string why = "a sigma of " + given + " is 100% or more";
        if (value == 1) return why + "; write 1% for one per cent";
        return value <= max_sigma * 100 ? why + "; write " + given + "% for " + given + " per cent" : why;
    }
    if (value > max_sigma) return "a sigma of " + given + " is more than " + std::to_string(int(max_sigma * 100)) + "%, the most a factor takes";
    return "";
}

void apply_sigma(const std::string& text, Factors& sigma) {
    const std::size_t eq = text.find('=');
    double value = 0;
    // Text that does not parse leaves the sigmas as they were.
    if (eq == std::string::npos || !sigma_value(text.substr(eq + 1), value)) return;
    for (std::size_t k : named_factors(text.substr(0, eq))) sigma[k] = value;
}

// Sets the factors first, then the figures of the vehicle file that the study varies. The list
// holds each name once, and a later option for the same name replaces the earlier value.
void apply_sigma(const std::string& text, Factors& sigma, std::vector<std::pair<std::string, double>>& figures) {
    apply_sigma(text, sigma);
    const std::size_t eq = text.find('=');
    double value = 0;
    if (eq == std::string::npos || !sigma_value(text.substr(eq + 1), value)) return;
    const std::string name = text.substr(0, eq);
    if (name == "all") {
        // "all" reaches only the figures already listed, so the order of options counts: a figure
        // named after it is added with its own sigma.
        for (auto& f : figures) f.second = value;
        return;
    }
    if (!study_figure_known(name)) return;
    for (auto& f : figures)
        if (f.first == name) {
            f.second = value;
            return;
        }
    figures.emplace_back(name, value);
    // In the file's order, so that the columns do not hang on the options'.
    // The wind after them.
    auto place = [](const std::string& n) {
        const VehicleFigure* f = find_figure(n);
        // A name that is not in the table, as the wind's is not, gets the place just past the last
        // figure and so sorts to the end.
        return f != nullptr ? f - vehicle_figures.data() : static_cast<std::ptrdiff_t>(vehicle_figure_count);
    };
    std::stable_sort(figures.begin(), figures.end(), [&](const auto& a, const auto& b) { return place(a.first) < place(b.first); });
}

bool study_figure_known(const std::string& name) { return name == wind_sigma || find_figure(name) != nullptr; }

std::uint64_t study_figure_stream(const std::string& name) {
    if (name == wind_sigma) return wind_stream;
    // The stream follows the figure's place in vehicle_figures, not its place in the study's list,
    // so varying one more figure leaves the draws of the others unchanged. The name must be one
    // that study_figure_known accepts, since the lookup is not tested here.
    return figure_stream_base + static_cast<std::uint64_t>(find_figure(name) - vehicle_figures.data());
}

bool study_tracks_q_alpha(const Vehicle& v, const std::vector<std::string>& figures) {
    // A max_q_alpha of HUGE_VAL means no limit is set. A wind sigma among the figures is enough by
    // itself to turn the tracking on.
    return v.has_wind() || v.limits.max_q_alpha < HUGE_VAL ||
           std::find(figures.begin(), figures.end(), wind_sigma) != figures.end();
}

bool parse_shard(const std::string& text, std::uint64_t& k, std::uint64_t& m) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    // Shards count from 0, so "0/4" to "3/4" are accepted and "4/4" is not. Requiring m to be at
    // least 1 keeps the divisions by m below defined.
    return parse_count(text.substr(0, slash), k) && parse_count(text.substr(slash + 1), m) && m >= 1 && k < m;
}

bool parse_count(const std::string& text, std::uint64_t& n) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be digits: from_chars takes no leading space or sign for an unsigned
    // number, stops at the first other character, and reports a number too large through ec.
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::uint64_t shard_runs(std::uint64_t runs, std::uint64_t k, std::uint64_t m) {
    // Shard k of m flies runs k, k + m, k + 2m and so on below runs. With 10 runs, shard 1 of 4
    // has 1, 5 and 9: (10 - 1 - 1) / 4 + 1 = 3. The test on k keeps the unsigned subtraction from
    // wrapping.
    return runs > k ? (runs - 1 - k) / m + 1 : 0;
}

// The shard's first run that is not below first. For first 6, shard 1 of 4: steps is (6 - 1 - 1) /
// 4 + 1 = 2, giving run 9.
std::uint64_t shard_first_run(std::uint64_t first, std::uint64_t k, std::uint64_t m) {
    if (first <= k) return k;
    const std::uint64_t steps = (first - k - 1) / m + 1;  // first - k > 0
    // A product that would overflow is answered with the largest number, which no run count
    // exceeds, so shard_runs_from then finds no runs.
    return steps > (UINT64_MAX - k) / m ? UINT64_MAX : k + steps * m;
}

std::uint64_t shard_runs_from(std::uint64_t runs, std::uint64_t first, std::uint64_t k, std::uint64_t m) {
    const std::uint64_t r = shard_first_run(first, k, m);
    return r < runs ? (runs - 1 - r) / m + 1 : 0;
}

// The store of a study about to be flown. Slot j stands for the shard's j-th run from first_,
// step_ apart, and end_run can cut the range short. No factors are allocated, since factor() draws
// them again; figures_ starts unset because it is read only for runs flown to their end.
StudyRuns::StudyRuns(const DispersionStudy& study)
    : key_(study.key),
      sigma_(study.sigma),
      figure_sigma_(study.figure_sigma),
      first_(shard_first_run(study.first_run, study.shard, study.shards)),
      step_(study.shards),
      slots_(shard_runs_from(std::min(study.key.runs, study.end_run), study.first_run, study.shard, study.shards)),
      factor_columns_(factor_count + study.key.figures.size()),
      outcome_(new std::uint16_t[slots_]()),
      figures_(new double[slots_ * figure_count]),
      verdict_(new std::uint8_t[slots_]()),
      verdict_value_(new double[slots_]()) {
    for (const std::string& name : study.key.figures) figure_stream_.push_back(study_figure_stream(name));
    // Without tracking the pointer stays null, and put and row test it before they use the column.
    if (key_.q_alpha) q_alpha_.reset(new double[slots_]());
}

// The store for rows that already exist. Their factors are kept as given, because a slot need not
// correspond to the run number that its draw would need.
StudyRuns::StudyRuns(const StudyKey& key)
    : key_(key),
      drawn_(false),
      slots_(key.runs),
      factor_columns_(factor_count + key.figures.size()),
      outcome_(new std::uint16_t[slots_]()),
      figures_(new double[slots_ * figure_count]),
      factors_(new double[slots_ * factor_columns_]),
      verdict_(new std::uint8_t[slots_]()),
      verdict_value_(new double[slots_]()),
      q_alpha_(key.q_alpha ? new double[slots_]() : nullptr) {}

std::size_t StudyRuns::count() const {
    std::size_t n = 0;
    for (std::size_t j = 0; j < slots_; ++j) n += present(j);
    return n;
}

// Gives each distinct end, phase and reason one small code, so that a slot holds two bytes instead
// of two strings. The lock is needed because the workers of fly_study store their rows at the same
// time.
std::uint16_t StudyRuns::reason_code(RunEnd end, const std::string& phase, const std::string& reason) {
    std::lock_guard<std::mutex> g(reasons_lock_);
    for (std::size_t c = 0; c < reasons_.size(); ++c)
        if (reasons_[c].reason == reason && reasons_[c].phase == phase && reasons_[c].end == end)
            return static_cast<std::uint16_t>(c + first_reason);
    reason_bytes_ += phase.size() + reason.size();
    // Both limits are checked before the entry is added; the second keeps the largest code within
    // the 16 bits of outcome_.
    if (reason_bytes_ > max_reason_bytes || reasons_.size() + first_reason > UINT16_MAX)
        throw data_error("more than " + std::to_string(max_reason_bytes) + " bytes of distinct phases and reasons in the study");
    reasons_.push_back({end, phase, reason});
    return static_cast<std::uint16_t>(reasons_.size() - 1 + first_reason);
}

// Stores one row in slot j, which must still be empty. Workers write to different slots, so only
// the shared table of reasons takes a lock.
void StudyRuns::put(std::size_t j, const DispersionRow& row) {
    if (present(j))
        throw data_error("run " + std::to_string(row.run) + " appears twice in the files");
    if (!drawn_) {
        double* f = factors_.get() + j * factor_columns_;
        std::copy(row.factor.begin(), row.factor.end(), f);
        // A row without the figures' factors (none in a real study) has factors of 1.
        for (std::size_t k = factor_count; k < factor_columns_; ++k)
            f[k] = k - factor_count < row.figure_factor.size() ? row.figure_factor[k - factor_count] : 1;
    }
    // A subject that is not in verdict_subjects is stored as number 0.
    std::size_t subject = 0;
    for (std::size_t k = 0; k < verdict_subjects.size(); ++k)
        if (row.verdict_of == verdict_subjects[k]) subject = k;
    // The kind takes the low four bits and the subject the high four: kind 3 with subject 2 is
    // stored as 3 + 32 = 35. Both must stay below 16.
    verdict_[j] = static_cast<std::uint8_t>(static_cast<unsigned>(row.kind()) | subject << 4);
    verdict_value_[j] = row.verdict_value;
    // An abandoned or unsound run leaves its figures unset, and its outcome is the code of its
    // reason.
    if (row.flown_to_end()) {
        std::copy(row.figure.begin(), row.figure.end(), figures_.get() + j * figure_count);
        if (q_alpha_) q_alpha_[j] = row.q_alpha_max;
        outcome_[j] = done;
    } else {
        outcome_[j] = reason_code(row.end, row.phase, row.reason);
    }
}

void StudyRuns::keep_prefix(std::size_t j) {
    // Slots from j on count as missing again, whatever they held; the ones before j are kept.
    for (; j < slots_; ++j) outcome_[j] = missing;
}

double StudyRuns::factor(std::size_t j, std::size_t k) const {
    if (!drawn_) return factors_[j * factor_columns_ + k];
    // The expressions of the draws as the runs flew them, so that the bits are the same.
    if (k < factor_count) return 1 + sigma_[k] * normal_deviate(key_.seed, run(j), k);
    const std::size_t f = k - factor_count;
    return 1 + figure_sigma_[f] * normal_deviate(key_.seed, run(j), figure_stream_[f]);
}

// Rebuilds what put took apart. Figures are read only for a run flown to its end, the phase and
// reason only for one that was not.
DispersionRow StudyRuns::row(std::size_t j) const {
    DispersionRow r;
    r.run = run(j);
    for (std::size_t k = 0; k < factor_count; ++k) r.factor[k] = factor(j, k);
    for (std::size_t k = factor_count; k < factor_columns_; ++k) r.figure_factor.push_back(factor(j, k));
    r.verdict = verdict(j);
    r.verdict_of = verdict_subjects[verdict_subject(j)];
    r.verdict_value = verdict_value(j);
    r.end = run_end(j);
    if (r.flown_to_end()) {
        for (std::size_t k = 0; k < figure_count; ++k) r.figure[k] = figure(j, k);
        if (q_alpha_) r.q_alpha_max = q_alpha(j);
    } else {
        r.phase = reason(j).phase;
        r.reason = reason(j).reason;
    }
    return r;
}

namespace {

}  // namespace

// figure_factor is appended to, not cleared, so the caller passes it empty; the entries then
// follow the order of the study's figures.
Vehicle dispersed_vehicle(const DispersionStudy& study, std::uint64_t run, Factors& factor,
                          std::vector<double>& figure_factor) {
    factor = draw_factors(study.key.seed, run, study.sigma);
    // The figures of the file first, and what follows from them derived
    // anew; then the factors, as without them.
    Vehicle base = *study.vehicle;
    if (!study.key.figures.empty()) {
        for (std::size_t j = 0; j < study.key.figures.size(); ++j) {
            const std::string& name = study.key.figures[j];
            // StudyRuns::factor repeats this expression to recover the factor, so the two must
            // change together.
            const double k = 1 + study.figure_sigma[j] * normal_deviate(study.key.seed, run, study_figure_stream(name));
            figure_factor.push_back(k);
            if (name == wind_sigma) {
                // The wind is a profile with no entry in vehicle_figures, so it is scaled by a
                // function of its own.
                base = with_wind_scaled(base, k);
                continue;
            }
            const VehicleFigure* f = find_figure(name);
            f->put(base, f->of(base) * k);
        }
        // Done once, after the last figure is in place, so that the derived values see all the
        // changes; a study without figures skips it.
        base.derive();
    }
    return perturbed(base, vehicle_factors(factor));
}

// Flies one run and reports it as a row. An abandoned flight, or a booster profile that the drawn
// thrust makes unreadable, is also a row with its reason, so one bad draw does not end the study;
// other exceptions pass through.
DispersionRow fly_dispersed_run(const ThrustProfile& profile, const DispersionStudy& study, std::uint64_t run) {
    QuietRun runner(profile);
    DispersionRow row;
    row.run = run;
    const Vehicle vehicle = dispersed_vehicle(study, run, row.factor, row.figure_factor);
    MissionResult m;
    try {
        m = runner.fly({study.key.turn_time_s, study.key.maxa_deg, false, &vehicle, dispersed_driver_steps,
                        study.key.target, study.min_perigee_km, study.key.q_alpha});
    } catch (const IoError& e) {
        // The nominal vehicle read the profile without fault: this one's
        // thrust made it read differently, and only the booster reads it.
        row.phase = "booster";
        row.reason = std::string("Error! Booster thrust as drawn: ") + e.what();
        row.verdict = VerdictKind::abandoned;
        return row;
    }
    row.end = m.end;
    row.verdict = m.verdict.kind;
    row.verdict_of = m.verdict.what;
    row.verdict_value = m.verdict.value;
    if (!m.flown_to_end()) {
        row.phase = m.abandoned_in;
        row.reason = m.reason;
        return row;
    }
    // Must keep the order of figure_info. The four peak forces come from indices 1 to 4 of Fmax_n.
    row.figure = {m.perigee_km, m.apogee_km, m.average_km, m.sc_m_kg, m.cps_propellant_left_kg, m.booster_residual_kg,
                  m.qmax_pa, m.amax_mps2, m.Fmax_n[1], m.Fmax_n[2], m.Fmax_n[3], m.Fmax_n[4]};
    if (study.key.q_alpha) row.q_alpha_max = m.q_alpha_max_pa_deg;
    return row;
}

ParallelStop fly_study(const ThrustProfile& profile, const DispersionStudy& study, StudyRuns& runs,
                       const std::function<void(const ParallelProgress&)>& tick) {
    // A fault of the profile itself is a run-time error of the study, raised
    // by the nominal vehicle before any drawn one flies.
    QuietRun(profile, *study.vehicle).fly({study.key.turn_time_s, study.key.maxa_deg, false, nullptr, 0, study.key.target});
    // Each slot is filled by its own run number, so the order in which the workers finish does not
    // show in the store.
    return parallel_lanes(
        runs.slots(), study.jobs, Order::first_first, study.lanes,
        [&](std::size_t j) { runs.put(j, fly_dispersed_run(profile, study, runs.run(j))); },
        [&](const ParallelProgress& p) {
            if (tick) tick(p);
        });
}

std::vector<DispersionRow> fly_dispersions(const ThrustProfile& profile, const DispersionStudy& study) {
    StudyRuns runs(study);
    const ParallelStop stop = fly_study(profile, study, runs, {});
    // An interrupted study gives no rows here; a caller that wants the part already flown uses
    // fly_study with its own store.
    if (stop.status != 0) throw Interrupted{stop.status};
    std::vector<DispersionRow> rows;
    rows.reserve(runs.slots());
    for (std::size_t j = 0; j < runs.slots(); ++j) rows.push_back(runs.row(j));
    return rows;
}

namespace {

// A total order of the values a statistic keeps: -0 before 0, so that the
// value at a rank is the same bits however the values were arranged.
bool before(double a, double b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); }

// The value of rank r (from 0) of v, which it rearranges; v[from..] holds
// the values of rank from and above.
double at_rank(std::vector<double>& v, std::size_t from, std::size_t r) {
    // Needs from to be at most r, with the values before from already no larger than the rest.
    // Only the tail is then rearranged.
    std::nth_element(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(r), v.end(), before);
    return v[r];
}

// p-th percentile, nearest rank: the ceil(p n / 100)-th smallest, from 0.
std::size_t nearest_rank(std::size_t n, std::size_t p) { return std::max<std::size_t>(1, (p * n + 99) / 100) - 1; }

// Of the values in run order: the sums run in that order, so that the
// same rows give the same bits however they were flown or merged.
FigureStats stats_of(std::vector<double>& v) {
    // Non-finite values are dropped first, so n may be smaller than the column. The caller's
    // vector is shortened and rearranged; with nothing left, the default statistics come back.
    FigureStats s;
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return !std::isfinite(x); }), v.end());
    s.n = v.size();
    if (s.n == 0) return s;
    double sum = 0;
    for (double x : v) sum += x;
    s.mean = sum / static_cast<double>(s.n);
    double squares = 0;
    for (double x : v) squares += (x - s.mean) * (x - s.mean);
    // The sample deviation, with n - 1 below the line; a single value would divide by zero and is
    // given 0.
    s.sd = s.n > 1 ? std::sqrt(squares / static_cast<double>(s.n - 1)) : 0;
    check_interrupt();
    // Ranks from the middle out: each selection leaves the larger ranks
    // above the one it found, and the 1st percentile lies below the 50th.
    const std::size_t r1 = nearest_rank(s.n, 1), r50 = nearest_rank(s.n, 50), r99 = nearest_rank(s.n, 99);
    // For 200 values the indices are 1, 99 and 197. The median goes first and splits the vector,
    // so the other two selections each search one side only.
    s.p50 = at_rank(v, 0, r50);
    s.p99 = at_rank(v, r50, r99);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(r1), v.begin() + static_cast<std::ptrdiff_t>(r50), before);
    // With one or two values both ranks are 0, the range above ends at its own target and selects
    // nothing, and the median serves as the 1st percentile.
    s.p1 = r1 < r50 ? v[r1] : s.p50;
    return s;
}

// Fills v[j] = value(j) for j < n, on every core when there are many.
template <class Value>
void fill_column(std::vector<double>& v, std::size_t n, Value value) {
    v.resize(n);
    constexpr std::size_t chunk = 1 << 16;
    // Chunks hold 65536 values, so 150000 rows make three, the last one shorter. Each writes only
    // its own elements, so no lock is needed; a single chunk uses one job.
    const std::size_t chunks = (n + chunk - 1) / chunk;
    const ParallelStop stop = parallel_for(
        chunks, chunks > 1 ? default_jobs() : 1, Order::first_first, [] { return 0; },
        [&](std::size_t c, int) {
            for (std::size_t j = c * chunk; j < std::min(n, (c + 1) * chunk); ++j) v[j] = value(j);
        },
        [](const ParallelProgress&) {}, std::chrono::milliseconds(5));
    if (stop.status != 0) throw Interrupted{stop.status};
}

}  // namespace

// Only verdicts that depend on the floor, the target or the tolerance are decided again, from the
// stored perigee and apogee. Any other kind, such as overdrawn or escaping, stays as flown.
VerdictKind judged_anew(VerdictKind flown, const StudyKey& key, double perigee_km, double apogee_km,
                        double min_perigee_km, double tolerance_km) {
    switch (flown) {
        case VerdictKind::in_orbit:
        case VerdictKind::on_target:
        case VerdictKind::off_target:
        case VerdictKind::suborbital:
            break;
        default:
            return flown;
    }
    // The negated test also calls a perigee that is NaN suborbital.
    if (!(perigee_km >= min_perigee_km)) return VerdictKind::suborbital;
    if (!key.target) return VerdictKind::in_orbit;
    // Both ends of the orbit must be within the tolerance, its edge included: for a perigee target
    // of 200 km and 5 km allowed, 195 passes and 194.9 does not.
    const bool met = std::fabs(perigee_km - key.target->perigee_km) <= tolerance_km &&
                     std::fabs(apogee_km - key.target->apogee_km) <= tolerance_km;
    return met ? VerdictKind::on_target : VerdictKind::off_target;
}

// One pass over the slots counts verdicts and gathers the delivered masses; the later passes each
// fill one column, in slot order, and hand it to stats_of. The vector v is used again throughout,
// so it must be refilled before each use.
DispersionSummary summarize(const StudyRuns& runs, double min_perigee_km, double tolerance_km) {
    DispersionSummary s;
    s.key = runs.key();
    const StudyKey& key = runs.key();
    s.min_perigee_km = min_perigee_km;
    s.tolerance_km = tolerance_km;
    std::map<RunReason, std::size_t> reasons;
    std::map<std::pair<VerdictKind, std::size_t>, VerdictCount> verdicts;
    std::vector<double> v;
    v.reserve(runs.slots());
    // The runs whose figures enter the statistics: flown to their end, on a closed orbit.
    auto in_statistics = [&](std::size_t j) { return runs.completed(j) && runs.verdict(j) != VerdictKind::escaping; };
    for (std::size_t j = 0; j < runs.slots(); ++j) {
        if (!runs.present(j)) continue;
        ++s.rows;
        const VerdictKind kind =
            runs.completed(j) ? judged_anew(runs.verdict(j), key, runs.figure(j, 0), runs.figure(j, 1), min_perigee_km, tolerance_km)
                              : runs.verdict(j);
        if (kind == VerdictKind::overdrawn || kind == VerdictKind::limit_broken) {
            VerdictCount& c = verdicts[{kind, runs.verdict_subject(j)}];
            c.kind = kind;
            c.of = verdict_subjects[runs.verdict_subject(j)];
            // The first run sets the worst value instead of being compared with the initial one,
            // which could hide values below it.
            c.worst = c.runs++ == 0 ? runs.verdict_value(j) : std::max(c.worst, runs.verdict_value(j));
            ++(kind == VerdictKind::overdrawn ? s.overdrawn : s.limit_broken);
        }
        if (!runs.completed(j)) {
            const RunReason& why = runs.reason(j);
            ++(why.end == RunEnd::unsound ? s.unsound : s.abandoned);
            ++reasons[why];
            // A run that did not finish counts as delivering less than any mass, so it pulls the
            // payload down instead of dropping out of the sample.
            v.push_back(-HUGE_VAL);
            continue;
        }
        if (in_statistics(j)) ++s.flown;
        if (kind == VerdictKind::suborbital) ++s.suborbital;
        if (kind == VerdictKind::escaping) ++s.escaping;
        const bool orbit = kind == VerdictKind::in_orbit || kind == VerdictKind::on_target || kind == VerdictKind::off_target;
        if (orbit) {
            ++s.in_orbit;
            ++s.completed;
        }
        if (kind == VerdictKind::on_target) ++s.on_target;
        // With a target, an orbit that misses it delivers nothing, even though it still counts as
        // in orbit.
        const bool delivers = key.target ? kind == VerdictKind::on_target : orbit;
        v.push_back(delivers ? runs.figure(j, 3) : -HUGE_VAL);
    }
    // The map gives the reasons in a fixed order and the stable sort keeps it among equal counts,
    // so the list does not depend on which worker met a reason first.
    for (const auto& [what, n] : reasons) s.reasons.push_back({what.phase, what.reason, n, what.end});
    std::stable_sort(s.reasons.begin(), s.reasons.end(),
                     [](const ReasonCount& a, const ReasonCount& b) { return a.runs > b.runs; });
    for (const auto& [what, c] : verdicts) s.verdicts.push_back(c);
    std::stable_sort(s.verdicts.begin(), s.verdicts.end(),
                     [](const VerdictCount& a, const VerdictCount& b) { return a.runs > b.runs; });
    if (!v.empty()) {
        // The largest x that at least ceil(0.99 n) runs reach: the j-th
        // smallest with n - j + 1 of them at or above it.
        const std::size_t n = v.size(), j = n + 1 - (99 * n + 99) / 100;
        const double x = at_rank(v, 0, j - 1);
        // A minus infinity at this rank means too few runs deliver at all, and payload_kg is left
        // as it was.
        if (std::isfinite(x)) s.payload_kg = x;
    }
    check_interrupt();

    // With no gaps a column can be filled by slot index on several cores, which helps where
    // factors must be drawn again; with gaps the present slots are collected one by one. Both keep
    // the slots' order.
    const bool every_slot = s.rows == runs.slots();
    for (std::size_t k = 0; k < runs.factor_columns(); ++k) {
        if (every_slot) {
            fill_column(v, runs.slots(), [&](std::size_t j) { return runs.factor(j, k); });
        } else {
            v.clear();
            for (std::size_t j = 0; j < runs.slots(); ++j)
                if (runs.present(j)) v.push_back(runs.factor(j, k));
        }
        if (k < factor_count)
            s.factor[k] = stats_of(v);
        else
            s.figure_factor.push_back(stats_of(v));
    }
    for (std::size_t k = 0; k < figure_count; ++k) {
        v.clear();
        for (std::size_t j = 0; j < runs.slots(); ++j)
            if (in_statistics(j)) v.push_back(runs.figure(j, k));
        s.figure[k] = stats_of(v);
    }
    if (key.q_alpha) {
        v.clear();
        for (std::size_t j = 0; j < runs.slots(); ++j)
            if (in_statistics(j)) v.push_back(runs.q_alpha(j));
        s.q_alpha = stats_of(v);
    }
    if (key.target) {
        std::vector<double> apogee;
        v.clear();
        for (std::size_t j = 0; j < runs.slots(); ++j) {
            if (!in_statistics(j)) continue;
            const double dp = runs.figure(j, 0) - key.target->perigee_km, da = runs.figure(j, 1) - key.target->apogee_km;
            v.push_back(dp);
            apogee.push_back(da);
            // The negated comparisons count a NaN as outside. A run that misses at both ends adds
            // to each of the two counts, but only once to outside.
            const bool p_out = !(std::fabs(dp) <= tolerance_km), a_out = !(std::fabs(da) <= tolerance_km);
            s.perigee_outside += p_out;
            s.apogee_outside += a_out;
            s.outside += p_out || a_out;
        }
        s.perigee_error = stats_of(v);
        s.apogee_error = stats_of(apogee);
    }
    return s;
}

DispersionSummary summarize(const StudyKey& key, const std::vector<DispersionRow>& rows, double min_perigee_km,
                            double tolerance_km) {
    // Slots in the order of the rows, whatever runs they are.
    StudyKey slots = key;
    // The store is sized by the rows at hand rather than the study's run count, since the rows may
    // be only part of it.
    slots.runs = rows.size();
    StudyRuns runs(slots);
    for (std::size_t j = 0; j < rows.size(); ++j) runs.put(j, rows[j]);
    DispersionSummary s = summarize(runs, min_perigee_km, tolerance_km);
    // Puts the caller's key back, because the store's copy carries the number of rows as its run
    // count.
    s.key = key;
    return s;
}

}  // namespace ascent
