#include "analysis/payload.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/lane_parallel.hpp"
#include "io/failure.hpp"

namespace ascent {

namespace {

// [kg per km] the weight of a miss or a perigee margin beside propellant
// in a trial's margin: near the boundary a kilogram of spacecraft costs
// about 0.4 kg of CPS propellant, or 0.07 km of perigee once the CPS is dry.
constexpr double kg_per_km = 5;
// [kg of margin per kg of spacecraft] the first estimate of the margin's
// slope, for the first step away from the guess.
constexpr double first_slope = 0.4;
// The least first step [kg]: a guess that lands on the boundary still
// brackets it.
constexpr double least_step = 16;
// Trials before the search stops interpolating and halves the bracket.
constexpr int interpolated_trials = 30;
// The margin of a run that gave no orbit to measure.
constexpr double no_orbit_margin = -50;

PayloadTrial guided_trial(const ThrustProfile& profile, const Vehicle& fixed, const PayloadGoal& goal) {
    PayloadTrial t;
    QuietRun runner(profile, fixed);
    t.run = runner.fly({goal.turn_time_s, 0, false, nullptr, 0, goal.target, goal.min_perigee_km});
    const MissionResult& r = t.run;
    const double left = r.cps_propellant_left_kg - fixed.m_cps_reserve;
    t.delivered = r.verdict.kind == VerdictKind::on_target && left >= 0;
    // A broken limit or an overdraw is a failure however near the orbit is.
    const bool measurable = r.verdict.kind == VerdictKind::on_target || r.verdict.kind == VerdictKind::off_target;
    if (!measurable || !std::isfinite(r.perigee_km) || !std::isfinite(r.apogee_km)) {
        t.margin = t.delivered ? 1e-9 : no_orbit_margin;
        return t;
    }
    const double miss = std::fmax(std::fabs(r.perigee_km - goal.target->perigee_km),
                                  std::fabs(r.apogee_km - goal.target->apogee_km));
    const double room = kg_per_km * (fixed.target_tolerance_km - miss);
    t.margin = t.delivered ? std::fmax(left + room, 1e-9) : std::fmin(room + std::fmin(left, 0.0), -1e-9);
    return t;
}

PayloadTrial written_trial(const ThrustProfile& profile, const Vehicle& fixed, const PayloadGoal& goal) {
    PayloadTrial t;
    QuietRun runner(profile, fixed);
    SolveGoal g = goal.solve;
    g.turn_time_s = goal.turn_time_s;
    g.min_perigee_km = goal.min_perigee_km;
    SolveResult solved = solve_maxa(runner, g);
    t.run = std::move(solved.best);
    const MissionResult& r = t.run;
    if (!(solved.converged || r.verdict.kind == VerdictKind::suborbital) || !std::isfinite(r.perigee_km)) {
        t.margin = no_orbit_margin;
        return t;
    }
    const double left = r.cps_propellant_left_kg - fixed.m_cps_reserve;
    const double room = kg_per_km * (r.perigee_km - goal.min_perigee_km);
    t.delivered = solved.converged && r.verdict.kind == VerdictKind::in_orbit && left >= 0;
    t.margin = t.delivered ? std::fmax(left + room, 1e-9)
                           : std::fmin(solved.converged ? room + std::fmin(left, 0.0) : no_orbit_margin, -1e-9);
    return t;
}

}  // namespace

PayloadTrial try_payload(const ThrustProfile& profile, const Vehicle& v, const PayloadGoal& goal, double kg) {
    const Vehicle fixed = v.with_spacecraft(kg);
    return goal.target ? guided_trial(profile, fixed, goal) : written_trial(profile, fixed, goal);
}

PayloadSearch largest_payload(const ThrustProfile& profile, const Vehicle& v, const PayloadGoal& goal, double guess_kg) {
    PayloadSearch s;
    // The written law's angle is solved from the last delivered mass's: near
    // the boundary only a narrow range of angles keeps the CPS within its load.
    // The average altitude has more than one angle that reaches it, and the
    // one a guess leads to may burn more CPS than another: a mass not
    // delivered from the last angle is tried from the first delivered
    // mass's and from the goal's own first guess too.
    PayloadGoal g = goal;
    std::optional<double> first_delivered;
    if (!g.target) {
        // The first guess: the angle the vehicle, its stages burning as they
        // must, reaches the average with; its CPS has no load to run out of.
        Vehicle unbound = v;
        unbound.fixed = false;
        QuietRun runner(profile, unbound);
        SolveGoal first = g.solve;
        first.turn_time_s = g.turn_time_s;
        const SolveResult start = solve_maxa(runner, first);
        ++s.flights;
        if (start.converged) g.solve.first_maxa_deg = start.maxa_deg;
    }
    auto trial = [&](double kg) {
        ++s.flights;
        PayloadTrial t = try_payload(profile, v, g, kg);
        if (!g.target) {
            for (std::optional<double> other : {first_delivered, std::optional<double>(goal.solve.first_maxa_deg)}) {
                if (t.delivered || !other || *other == g.solve.first_maxa_deg) continue;
                PayloadGoal again = g;
                again.solve.first_maxa_deg = *other;
                PayloadTrial u = try_payload(profile, v, again, kg);
                if (u.delivered || u.margin > t.margin) t = std::move(u);
            }
            if (t.delivered) {
                g.solve.first_maxa_deg = t.run.maxa_deg;
                if (!first_delivered) first_delivered = t.run.maxa_deg;
            }
        }
        return t;
    };
    // Whole kilograms, lo delivered and hi not.
    double lo = 0, hi = 0, g_lo = 0, g_hi = 0;
    PayloadTrial at_lo;
    double x = std::clamp(std::round(guess_kg), 0.0, payload_ceiling_kg);
    PayloadTrial t = trial(x);
    // Away from the guess until the boundary is bracketed: each step aims
    // at the boundary along the last two trials' slope (the first along an
    // estimate), a quarter beyond it, and at least twice the last step.
    const bool up = t.delivered;
    double near = x, g_near = t.margin, slope = first_slope, step = 0;
    if (up) lo = x, g_lo = t.margin, at_lo = std::move(t);
    else hi = x, g_hi = t.margin;
    for (;;) {
        if ((up && near >= payload_ceiling_kg) || (!up && near <= 0)) {
            if (!up) return s;  // not even no spacecraft at all
            s.found = true;
            s.payload_kg = lo;
            s.at = std::move(at_lo);
            return s;
        }
        step = std::fmax(std::fmax(std::round(1.25 * std::fabs(g_near) / slope), least_step), 2 * step);
        x = up ? std::fmin(near + step, payload_ceiling_kg) : std::fmax(near - step, 0.0);
        t = trial(x);
        if (t.delivered != up) {
            if (up) hi = x, g_hi = t.margin;
            else lo = x, g_lo = t.margin, at_lo = std::move(t);
            break;
        }
        const double s_new = std::fabs(t.margin - g_near) / step;
        if (s_new > 0 && std::isfinite(s_new)) slope = s_new;
        near = x, g_near = t.margin;
        if (up) lo = x, g_lo = t.margin, at_lo = std::move(t);
        else hi = x, g_hi = t.margin;
    }
    // The secant through the last two trials, kept inside the bracket.
    // When two trials in a row fall on one side it aims past the boundary,
    // at half the last margin of the other sign, so that the next brackets
    // it closely from the side that is far. Past a number of trials, or
    // with no slope to follow, halves.
    double x_prev = near, g_prev = g_near, x_last = x, g_last = up ? g_hi : g_lo;
    bool same_side = false;
    while (hi - lo > 2 * payload_resolution_kg) {
        const double aim = same_side ? -0.5 * g_last : 0;
        double next = x_last + (aim - g_last) * (x_last - x_prev) / (g_last - g_prev);
        if (!std::isfinite(next) || s.flights >= interpolated_trials) next = (lo + hi) / 2;
        next = std::clamp(std::round(next), lo + 1, hi - 1);
        t = trial(next);
        same_side = (t.margin > 0) == (g_last > 0);
        x_prev = x_last, g_prev = g_last;
        x_last = next, g_last = t.margin;
        if (t.delivered) lo = next, g_lo = t.margin, at_lo = std::move(t);
        else hi = next, g_hi = t.margin;
    }
    s.found = true;
    s.payload_kg = lo;
    s.at = std::move(at_lo);
    return s;
}

double reached_by(std::vector<double> values, double confidence) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end(), [](double a, double b) { return a > b; });
    const double n = static_cast<double>(values.size());
    // The k-th largest, k = ceil(C n): a hair below an integer is that integer.
    std::size_t k = static_cast<std::size_t>(std::ceil(confidence * n - 1e-9));
    k = std::clamp<std::size_t>(k, 1, values.size());
    return values[k - 1];
}

PayloadSearch nominal_payload(const ThrustProfile& profile, const Vehicle& base, const PayloadGoal& goal) {
    return largest_payload(profile, base, goal, base.fixed ? base.M_sc : base.M_spacecraft());
}

namespace {

// Calls fly(i, vehicle) for runs [first, end) of the study, i counted from
// first, on its threads. As in a study, a drawn booster thrust the profile
// cannot give (IoError) abandons that run alone; a signal stops them all.
template <class Fly>
void for_each_dispersed(const DispersionStudy& study, std::uint64_t first, std::uint64_t end, Fly fly) {
    const ParallelStop stop = parallel_lanes(
        static_cast<std::size_t>(end - first), study.jobs, Order::first_first, study.lanes,
        [&](std::size_t i) {
            Factors factor;
            std::vector<double> figure_factor;
            const Vehicle v = dispersed_vehicle(study, first + i, factor, figure_factor);
            try {
                fly(i, v);
            } catch (const IoError&) {
            }
        },
        [](const ParallelProgress&) {});
    if (stop.status != 0) throw Interrupted{stop.status};
}

}  // namespace

void run_payloads(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal, double guess_kg,
                  std::uint64_t first, std::uint64_t end, double* payload_kg, int* flights) {
    for_each_dispersed(study, first, end, [&](std::size_t i, const Vehicle& v) {
        payload_kg[i] = 0;
        flights[i] = 0;
        const PayloadSearch found = largest_payload(profile, v, goal, guess_kg);
        payload_kg[i] = found.found ? found.payload_kg : 0;
        flights[i] = found.flights;
    });
}

void run_deliveries(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal, double kg,
                    std::uint64_t first, std::uint64_t end, char* delivered) {
    for_each_dispersed(study, first, end, [&](std::size_t i, const Vehicle& v) {
        delivered[i] = 0;
        delivered[i] = try_payload(profile, v, goal, kg).delivered;
    });
}

// A run may deliver its own largest mass and miss a smaller one (a short
// CPS burn is never steered): the figure is flown in every run, and taken
// from the next rank down until enough of them deliver it.
PayloadPromise::PayloadPromise(const std::vector<double>& run_payload_kg, double confidence) : ranked_(run_payload_kg) {
    if (ranked_.empty()) return;
    std::sort(ranked_.begin(), ranked_.end(), [](double a, double b) { return a > b; });
    const std::size_t n = ranked_.size();
    need_ = std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(confidence * static_cast<double>(n) - 1e-9)), 1, n);
    k_ = need_;
    promised_ = ranked_[k_ - 1];
}

void PayloadPromise::delivered(std::size_t runs) {
    if (runs >= need_) {
        check_ = max_confidence_checks;
        return;
    }
    k_ = std::min(ranked_.size(), k_ + (need_ - runs));
    promised_ = ranked_[k_ - 1];
    if (++check_ == max_confidence_checks) promised_ = 0;
}

void keep_promise(const ThrustProfile& profile, const Vehicle& base, const PayloadGoal& goal, double promised_kg,
                  PayloadStudyResult& r) {
    if (!(promised_kg > 0)) return;
    r.payload_kg = promised_kg;
    if (!r.nominal.found) return;
    r.reserve_payload_kg = r.nominal.payload_kg - promised_kg;
    const PayloadTrial nominal_at = try_payload(profile, base, goal, promised_kg);
    r.reserve_propellant_kg =
        nominal_at.run.upper_propellant_left_kg + nominal_at.run.cps_propellant_left_kg - base.m_cps_reserve;
}

PayloadStudyResult payload_study(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal,
                                 double confidence) {
    PayloadStudyResult r;
    r.confidence = confidence;
    const Vehicle& base = *study.vehicle;
    r.nominal = nominal_payload(profile, base, goal);
    r.flights = static_cast<std::uint64_t>(r.nominal.flights);
    if (study.key.runs == 0) {
        if (r.nominal.found) r.payload_kg = r.nominal.payload_kg;
        return r;
    }
    const std::uint64_t n = study.key.runs;
    r.run_payload_kg.assign(n, 0);
    std::vector<int> flights(n, 0);
    run_payloads(profile, study, goal, r.nominal.found ? r.nominal.payload_kg : 0, 0, n, r.run_payload_kg.data(),
                 flights.data());
    for (int f : flights) r.flights += static_cast<std::uint64_t>(f);
    PayloadPromise promise(r.run_payload_kg, confidence);
    std::vector<char> ok(n);
    while (promise.checking()) {
        run_deliveries(profile, study, goal, promise.kg(), 0, n, ok.data());
        r.flights += n;
        promise.delivered(static_cast<std::size_t>(std::count(ok.begin(), ok.end(), 1)));
    }
    keep_promise(profile, base, goal, promise.kg(), r);
    return r;
}

}  // namespace ascent

namespace ascent {

std::vector<PayloadTradeRow> payload_trade(const ThrustProfile& profile, const Vehicle& v, const PayloadGoal& goal,
                                           const std::vector<const VehicleFigure*>& figures, int jobs) {
    const double guess = v.fixed ? v.M_sc : v.M_spacecraft();
    const PayloadSearch nominal = largest_payload(profile, v, goal, guess);
    std::vector<PayloadTradeRow> rows(figures.size());
    const ParallelStop stop = parallel_for(
        figures.size(), jobs, Order::first_first, [] { return 0; },
        [&](std::size_t k, int&) {
            PayloadTradeRow& row = rows[k];
            const VehicleFigure& f = *figures[k];
            row.figure = &f;
            row.value = v.*f.member;
            if (f.member == &Vehicle::S3_Mt) {
                row.why = "derived for a fixed vehicle: its parts and the spacecraft";
                return;
            }
            if (row.value == 0) {
                row.why = "a figure of 0 has no percent";
                return;
            }
            if (!nominal.found) {
                row.why = "the vehicle delivers no spacecraft";
                return;
            }
            auto end = [&](double factor, std::string& why) -> std::optional<double> {
                Vehicle e = v;
                if (f.member == &Vehicle::c_booster) {
                    // The profile gives the boosters' thrust: a faster exhaust
                    // gives more of it at the same flow, as a dispersed run has it,
                    // so that they still burn their load.
                    VehicleFactors k;
                    k.booster_ve = factor;
                    e = perturbed(v, k);
                } else {
                    e.*f.member = v.*f.member * factor;
                    e.derive();
                }
                const Vehicle fixed = e.with_spacecraft(nominal.payload_kg);
                const VehicleFault fault = vehicle_fault(fixed);
                if (!fault.why.empty()) {
                    why = "cannot fly: " + fault.figures.front() + " " + fault.why;
                    return std::nullopt;
                }
                const PayloadSearch found = largest_payload(profile, e, goal, nominal.payload_kg);
                if (!found.found) {
                    why = "delivers no spacecraft";
                    return std::nullopt;
                }
                return found.payload_kg;
            };
            // The search's own noise: how far the payload moves for a change
            // of the figure too small to matter to the physics.
            double noise = payload_resolution_kg;
            for (double tiny : {1 - payload_trade_probe, 1 + payload_trade_probe}) {
                std::string why;
                if (const std::optional<double> p = end(tiny, why))
                    noise = std::fmax(noise, std::fabs(*p - nominal.payload_kg) + payload_resolution_kg);
            }
            row.noise_kg = noise;
            for (double step : payload_trade_steps) {
                std::string why;
                const std::optional<double> lo = end(1 - step, why);
                const std::optional<double> hi = lo ? end(1 + step, why) : std::nullopt;
                if (!lo || !hi) {
                    // A larger step would not fly either: keep what was found.
                    if (!row.valid) row.why = why;
                    break;
                }
                row.valid = true;
                row.why.clear();
                row.step = step;
                const double h = row.value * step;
                row.per_unit_kg = (*hi - *lo) / (2 * h);
                row.per_percent_kg = row.per_unit_kg * row.value / 100;
                row.clear = std::fabs(*hi - *lo) >= payload_trade_clearance * row.noise_kg;
                if (row.clear) break;
            }
        },
        [](const ParallelProgress&) {});
    if (stop.status != 0) throw Interrupted{stop.status};
    std::stable_sort(rows.begin(), rows.end(), [](const PayloadTradeRow& a, const PayloadTradeRow& b) {
        if (a.valid != b.valid) return a.valid;
        return std::fabs(a.per_percent_kg) > std::fabs(b.per_percent_kg);
    });
    return rows;
}

}  // namespace ascent
