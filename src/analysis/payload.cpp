#include "analysis/payload.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/lane_parallel.hpp"
#include "io/failure.hpp"

namespace ascent {

namespace {

// Near the boundary a kilogram of spacecraft costs the CPS 0.646 kg of
// propellant while it keeps more than its reserve; once it is at its
// reserve, the speed that kilogram of propellant gave is missing, and the
// orbit's far side falls by what that speed would have raised it
// (kg_per_km): a trial's margin in kilograms of spacecraft, so that the
// first step from it lands near the boundary.
constexpr double kg_per_kg_propellant = 1 / 0.646;

// [kg of spacecraft per km] of the target's far side, for a CPS ending
// near the perigee at `m_kg`: a burn short by dv there lowers the far side
// by 4 a^2 v dv / GM (vis-viva), and a kilogram of propellant gives c / m.
// About 15 kg a km to 200x200, 9 to 200x2000.
double kg_per_km(const OrbitTarget& target, const Vehicle& v, double m_kg) {
    const double rp = Re + target.perigee_km * 1000, a = Re + (target.perigee_km + target.apogee_km) * 500;
    const double vp = std::sqrt(GM * (2 / rp - 1 / a));
    const double dv_per_km = GM * 1000 / (4 * a * a * vp);
    return kg_per_kg_propellant * m_kg / v.c_cps * dv_per_km;
}

// The written law's margin mixes propellant and perigee: 0.4 kg of it a kg.
constexpr double kg_per_written_margin = 1 / 0.4;
constexpr double written_kg_per_km = 5;
// Trials a search may fly: far beyond any it needs, so that a search
// whose margins mislead it still ends.
constexpr int max_trials = 80;

PayloadTrial guided_trial(const ThrustProfile& profile, const Vehicle& fixed, const PayloadGoal& goal) {
    PayloadTrial t;
    QuietRun runner(profile, fixed);
    t.run = runner.fly({goal.turn_time_s, 0, false, nullptr, 0, goal.target, goal.min_perigee_km});
    const MissionResult& r = t.run;
    const double left = r.cps_propellant_left_kg - fixed.m_cps_reserve;
    const double miss = std::fmax(std::fabs(r.perigee_km - goal.target->perigee_km),
                                  std::fabs(r.apogee_km - goal.target->apogee_km));
    // A miss for want of propellant counts beyond the goal's; one of a
    // CPS that kept more than its reserve is the guidance's own, within
    // the tolerance that delivered() holds it to.
    const bool dry = left <= propellant_tolerance_kg;
    t.delivered = delivered(r, fixed) && (miss <= goal.miss_km || !dry);
    // A broken limit or an overdraw is a failure however near the orbit is.
    const bool measurable = r.verdict.kind == VerdictKind::on_target || r.verdict.kind == VerdictKind::off_target ||
                            r.verdict.kind == VerdictKind::suborbital;
    t.margin = std::nan("");
    if (!measurable || !r.inserted || !std::isfinite(miss)) return t;
    const double per_km = kg_per_km(*goal.target, fixed, fixed.M_sc + fixed.m_cps_reserve);
    if (dry) t.margin = per_km * (goal.miss_km - miss);
    else if (t.delivered) t.margin = kg_per_kg_propellant * left + per_km * std::fmax(goal.miss_km - miss, 0.0);
    // Off the orbit with propellant to spare tells nothing of the mass.
    if (t.delivered) t.margin = std::fmax(t.margin, 0.0);
    else if (!(t.margin < 0)) t.margin = std::nan("");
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
    t.margin = std::nan("");
    if (!(solved.converged || r.verdict.kind == VerdictKind::suborbital) || !std::isfinite(r.perigee_km)) return t;
    const double left = r.cps_propellant_left_kg - fixed.m_cps_reserve;
    const double room = written_kg_per_km * (r.perigee_km - goal.min_perigee_km);
    t.delivered = solved.converged && delivered(r, fixed);
    if (t.delivered) t.margin = kg_per_written_margin * std::fmax(left + room, 0.0);
    else if (solved.converged) t.margin = kg_per_written_margin * std::fmin(room + std::fmin(left, 0.0), 0.0);
    return t;
}

}  // namespace

PayloadGoal dispersed_goal(const PayloadGoal& goal, const Vehicle& v) {
    PayloadGoal g = goal;
    g.miss_km = v.target_tolerance_km;
    return g;
}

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
                if (u.delivered || (std::isfinite(u.margin) && !(u.margin <= t.margin))) t = std::move(u);
            }
            if (t.delivered) {
                g.solve.first_maxa_deg = t.run.maxa_deg;
                if (!first_delivered) first_delivered = t.run.maxa_deg;
            }
        }
        return t;
    };
    // Whole kilograms: lo the largest mass delivered, hi the least above it
    // not delivered; the answer is lo once hi is lo + 1. Each trial aims at
    // the boundary by its margin (the first along the margin's slope, then
    // through the last two margins), at the whole kilogram on the side of
    // it the trial is not on, so that the boundary is bracketed at once and
    // the last two trials are its certificate. Without a margin to follow,
    // the bracket is halved, or widened until it is one.
    // NaN for none yet (a std::optional here trips GCC 12's flow analysis).
    const double none = std::nan("");
    double lo = none, hi = none, lowest_miss = none;
    auto known = [](double kg) { return !std::isnan(kg); };
    PayloadTrial at_lo;
    struct Point {
        double x, margin;
    };
    std::optional<Point> last, before;
    double x = std::clamp(std::round(guess_kg), 0.0, payload_ceiling_kg);
    // [kg] the next widening of a bracket open on one side: lighter is not
    // always delivered (the written law overflies its average with a light
    // spacecraft), so the search steps away from its start, not to 0.
    double reach = 1000;
    double widths[2] = {HUGE_VAL, HUGE_VAL};  // [kg] of the bracket two trials and one trial ago
    while (!(known(lo) && known(hi) && hi - lo <= payload_resolution_kg)) {
        if (s.flights >= max_trials) break;
        PayloadTrial t = trial(x);
        if (t.delivered) {
            // A mass delivered above one that is not: the delivered masses
            // are not one interval, and the search goes on above it.
            if (known(hi) && x > hi) {
                s.gap_seen = true;
                hi = none;
            }
            if (!known(lo) || x > lo) lo = x, at_lo = t;
        } else {
            if (!known(lowest_miss) || x < lowest_miss) lowest_miss = x, s.lightest_miss = t.run.verdict;
            if (known(lo) && x < lo) s.gap_seen = true;
            else if (!known(hi) || x < hi) hi = x;
        }
        if (std::isfinite(t.margin)) {
            before = last;
            last = Point{x, t.margin};
        }
        if (known(lo) && known(hi) && hi - lo <= payload_resolution_kg) break;
        if (!known(lo) && known(hi) && hi <= 0) break;  // not even no spacecraft at all
        if (known(lo) && !known(hi) && lo >= payload_ceiling_kg) break;
        // Where the margin says the boundary is.
        double aim = std::nan("");
        if (last && before && last->x != before->x && (last->margin > 0) != (before->margin > 0))
            aim = last->x - last->margin * (last->x - before->x) / (last->margin - before->margin);
        else if (last && last->x == x)
            aim = x + t.margin;
        // A margin that jumps (the guidance's own steps) stalls the secant on
        // one side: a bracket not halved in two trials is halved.
        const double width = known(lo) && known(hi) ? hi - lo : HUGE_VAL;
        const bool stalled = width > widths[0] / 2;
        widths[0] = widths[1];
        widths[1] = width;
        double next;
        if (std::isfinite(aim) && !(known(lo) && known(hi) && stalled)) next = t.delivered ? std::floor(aim) + 1 : std::floor(aim);
        else if (known(lo) && known(hi)) next = std::floor((lo + hi) / 2);
        else if (known(lo)) next = lo + reach, reach *= 2;
        else next = hi - reach, reach *= 2;
        // Inside the bracket, and never a mass flown already at its ends.
        const double low = known(lo) ? lo + 1 : 0, high = known(hi) ? hi - 1 : payload_ceiling_kg;
        next = std::clamp(next, low, high);
        if (next == x) next = std::clamp(t.delivered ? x + 1 : x - 1, low, high);
        x = next;
    }
    if (!known(lo)) return s;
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

double first_guess_kg(const Vehicle& v) {
    return nominal_vehicle.S3_Mt - v.M_upper() - v.M_cps_interstage - v.m_cps;
}

std::optional<std::array<double, 2>> payload_interval(std::vector<double> values, double confidence) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end(), [](double a, double b) { return a > b; });
    const double n = static_cast<double>(values.size());
    const double k = std::ceil(confidence * n - 1e-9), spread = 1.959963984540054 * std::sqrt(n * confidence * (1 - confidence));
    auto at = [&](double rank) { return values[static_cast<std::size_t>(std::clamp(rank, 1.0, n)) - 1]; };
    return std::array<double, 2>{at(std::ceil(k + spread)), at(std::floor(k - spread))};
}

PayloadSearch nominal_payload(const ThrustProfile& profile, const Vehicle& base, const PayloadGoal& goal) {
    return largest_payload(profile, base, goal, first_guess_kg(base));
}

namespace {

// Calls fly(i, vehicle) for runs [first, end) of the study, i counted from
// first, on its threads. As in a study, a drawn booster thrust the profile
// cannot give (IoError) abandons that run alone; a signal stops them all.
template <class Fly>
void for_each_dispersed(const DispersionStudy& study, std::uint64_t first, std::uint64_t end, Fly fly,
                        const PayloadTick& tick = {}) {
    const ParallelStop stop = parallel_lanes(
        static_cast<std::size_t>(end - first), study.jobs, Order::first_first, study.lanes,
        [&](std::size_t i) {
            Factors factor;
            std::vector<double> figure_factor;
            const Vehicle v = dispersed_vehicle(study, first + i, factor, figure_factor);
            try {
                fly(i, v, factor, figure_factor);
            } catch (const IoError&) {
            }
        },
        [&](const ParallelProgress& p) {
            if (tick) tick(p.finished, p.total);
        });
    if (stop.status != 0) throw Interrupted{stop.status};
}

}  // namespace

PayloadGuess payload_guess(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal,
                           double guess_kg) {
    PayloadGuess g;
    g.kg = guess_kg;
    const Vehicle& base = *study.vehicle;
    const PayloadGoal dispersed = dispersed_goal(goal, base);
    const double kg = std::round(guess_kg);
    const PayloadTrial at = try_payload(profile, base, dispersed, kg);
    ++g.flights;
    if (!std::isfinite(at.margin)) return g;
    // The margin at the guess of the vehicle with one factor, or one figure,
    // a standard deviation either side: its slope and its curvature, which
    // the payload has in every factor (it falls either way in most), so
    // that a study's runs, most of them below the nominal, start near.
    auto slope = [&](const Vehicle& lo, const Vehicle& hi, double sigma) {
        g.flights += 2;
        const double a = try_payload(profile, lo, dispersed, kg).margin, b = try_payload(profile, hi, dispersed, kg).margin;
        if (!std::isfinite(a) || !std::isfinite(b)) return std::array<double, 2>{0, 0};
        return std::array<double, 2>{(b - a) / (2 * sigma), (a + b - 2 * at.margin) / (2 * sigma * sigma)};
    };
    for (std::size_t k = 0; k < factor_count; ++k) {
        if (!(study.sigma[k] > 0)) continue;
        Factors lo, hi;
        lo.fill(1);
        hi.fill(1);
        lo[k] = 1 - study.sigma[k];
        hi[k] = 1 + study.sigma[k];
        g.per_factor[k] = slope(perturbed(base, vehicle_factors(lo)), perturbed(base, vehicle_factors(hi)), study.sigma[k]);
    }
    for (std::size_t j = 0; j < study.key.figures.size(); ++j) {
        const VehicleFigure* f = find_figure(study.key.figures[j]);
        const double sigma = study.figure_sigma[j];
        if (f == nullptr || !(sigma > 0)) {
            g.per_figure.push_back({0, 0});
            continue;
        }
        Vehicle lo = base, hi = base;
        f->put(lo, f->of(base) * (1 - sigma));
        f->put(hi, f->of(base) * (1 + sigma));
        lo.derive();
        hi.derive();
        g.per_figure.push_back(slope(lo, hi, sigma));
    }
    g.kg = kg + at.margin;
    return g;
}

double PayloadGuess::of(const Factors& factor, const std::vector<double>& figure_factor) const {
    double kg = this->kg;
    auto add = [&kg](const std::array<double, 2>& by, double f) { kg += by[0] * (f - 1) + by[1] * (f - 1) * (f - 1); };
    for (std::size_t k = 0; k < factor_count; ++k) add(per_factor[k], factor[k]);
    for (std::size_t j = 0; j < per_figure.size() && j < figure_factor.size(); ++j) add(per_figure[j], figure_factor[j]);
    return std::isfinite(kg) ? kg : this->kg;
}

void run_payloads(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal, double guess_kg,
                  std::uint64_t first, std::uint64_t end, double* payload_kg, int* flights, const PayloadTick& tick) {
    const PayloadGuess guess = payload_guess(profile, study, goal, guess_kg);
    for_each_dispersed(study, first, end, [&](std::size_t i, const Vehicle& v, const Factors& f, const std::vector<double>& ff) {
        payload_kg[i] = 0;
        flights[i] = 0;
        const PayloadSearch found = largest_payload(profile, v, dispersed_goal(goal, v), guess.of(f, ff));
        payload_kg[i] = found.found ? found.payload_kg : 0;
        flights[i] = found.flights;
        // The guess is the study's, made alike wherever its runs fly: its
        // flights count with its first run's.
        if (first + i == 0) flights[i] += guess.flights;
    }, tick);
}

void run_deliveries(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal, double kg,
                    std::uint64_t first, std::uint64_t end, char* delivered, const PayloadTick& tick) {
    for_each_dispersed(study, first, end, [&](std::size_t i, const Vehicle& v, const Factors&, const std::vector<double>&) {
        delivered[i] = 0;
        delivered[i] = try_payload(profile, v, dispersed_goal(goal, v), kg).delivered;
    }, tick);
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
    r.interval_kg = payload_interval(r.run_payload_kg, r.confidence);
    if (!r.nominal.found) return;
    r.reserve_payload_kg = r.nominal.payload_kg - promised_kg;
    const PayloadTrial nominal_at = try_payload(profile, base, goal, promised_kg);
    r.reserve_propellant_kg =
        nominal_at.run.upper_propellant_left_kg + nominal_at.run.cps_propellant_left_kg - base.m_cps_reserve;
}

PayloadStudyResult payload_study(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal,
                                 double confidence, const PayloadTick& searched, const PayloadTick& checked) {
    return payload_study(profile, study, goal, confidence, nominal_payload(profile, *study.vehicle, goal), searched,
                         checked);
}

PayloadStudyResult payload_study(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal,
                                 double confidence, const PayloadSearch& nominal, const PayloadTick& searched,
                                 const PayloadTick& checked) {
    PayloadStudyResult r;
    r.confidence = confidence;
    const Vehicle& base = *study.vehicle;
    r.nominal = nominal;
    r.flights = static_cast<std::uint64_t>(r.nominal.flights);
    if (study.key.runs == 0) {
        if (r.nominal.found) r.payload_kg = r.nominal.payload_kg;
        return r;
    }
    const std::uint64_t n = study.key.runs;
    r.run_payload_kg.assign(n, 0);
    std::vector<int> flights(n, 0);
    run_payloads(profile, study, goal, r.nominal.found ? r.nominal.payload_kg : 0, 0, n, r.run_payload_kg.data(),
                 flights.data(), searched);
    for (int f : flights) r.flights += static_cast<std::uint64_t>(f);
    PayloadPromise promise(r.run_payload_kg, confidence);
    std::vector<char> ok(n);
    while (promise.checking()) {
        run_deliveries(profile, study, goal, promise.kg(), 0, n, ok.data(), checked);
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
    const PayloadSearch nominal = nominal_payload(profile, v, goal);
    std::vector<PayloadTradeRow> rows(figures.size());
    const ParallelStop stop = parallel_for(
        figures.size(), jobs, Order::first_first, [] { return 0; },
        [&](std::size_t k, int&) {
            PayloadTradeRow& row = rows[k];
            const VehicleFigure& f = *figures[k];
            row.figure = &f;
            row.value = f.of(v);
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
                    f.put(e, f.of(v) * factor);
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
                    // Why even the lightest spacecraft flown was not delivered.
                    const Verdict& v = found.lightest_miss;
                    why = "delivers no spacecraft: " + std::string(verdict_name(v.kind));
                    if (!v.what.empty()) why += " " + v.what;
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
