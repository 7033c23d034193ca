/*
 * Finds the turn time and freed figures that give the largest payload by letting NLopt call back
 * into an objective that runs a whole payload search per point. The starting point is flown first,
 * then mapped into coordinates from 0 to 1, searched, mapped back, rounded and flown again, and
 * the start is kept if rounding leaves less than it gave. The objective is the state shared with
 * the C callback: it counts the work, remembers the best point and holds back an exception until
 * the optimiser has returned. Slopes, when asked for, are differences flown around the final
 * point.
 */
#include "analysis/nlopt_library.hpp"
#include "analysis/optimize.hpp"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "analysis/parallel.hpp"
#include "io/signals.hpp"

namespace ascent {

namespace {

// What shapes the path and leaves the hardware as it is. The vertical rise
// and the kick rate with the turn time make the pitch-over; the CPS share
// moves speed between the upper stage and the CPS; the angle of attack in
// dense air bounds the guidance's first steering. The dense air's own
// pressure may be freed beside them. The event times of the plan are the
// hardware's sequencing and its cutoff speed is the written law's: neither
// is free.
constexpr FreeFigure table[] = {
    {"plan.pitch_over_altitude", 30, 500, true},
    {"plan.pitch_rate", 0.2, 3, true},
    {"guidance.cps_share", 0, 500, true},
    {"guidance.max_alpha_in_air", 1, 30, true},
    {"guidance.dense_air", 10, 5000, false},
};

}  // namespace

std::span<const FreeFigure> free_figures() { return table; }

// The pointer is into the static table, so it stays valid for the whole run and nobody frees it.
const FreeFigure* find_free_figure(std::string_view name) {
    for (const FreeFigure& f : table)
        if (name == f.name) return &f;
    return nullptr;
}

std::string free_figure_fault(std::string_view name) {
    if (find_free_figure(name) != nullptr) return {};
    std::string names;
    for (const FreeFigure& f : table) names += (names.empty() ? "" : ", ") + std::string(f.name);
    // A name that find_figure knows at file scope gets a different reason from one it does not
    // know, so that a misspelling can be told from a figure held fixed.
    const std::string what = find_figure(name, FigureScope::file) != nullptr ? " is a figure the search does not free"
                                                                             : " is not a figure";
    return std::string(name) + what + "; it frees " + names;
}

// Printing and reading back rounds in decimal: with 6 digits 123456.7 becomes 123457 and
// 0.0123456789 becomes 0.0123457. Zero, infinities and NaN return unchanged.
double round_to_digits(double x, int digits) {
    if (x == 0 || !std::isfinite(x)) return x;
    // At 6 digits the longest text is 13 characters, as in -1.23457e+308; a much larger digit
    // count would need a longer buffer.
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, x);
    return std::strtod(text, nullptr);
}

std::vector<std::string> active_limits(const MissionResult& r, const Vehicle& v) {
    const LoadLimits& l = v.limits;
    const struct {
        const char* key;
        double value, limit;
    } loads[] = {{"max_dynamic_pressure", r.qmax_pa, l.max_dynamic_pressure},
                 {"max_separation_dynamic_pressure", r.q_separation_pa, l.max_separation_dynamic_pressure},
                 {"max_axial_acceleration", r.amax_mps2, l.max_axial_acceleration},
                 {"max_q_alpha", r.q_alpha_max_pa_deg, l.max_q_alpha}};
    std::vector<std::string> active;
    // A limit of HUGE_VAL counts as none. A limit of 35000 is listed from 34930 up, and also when
    // the run exceeds it.
    for (const auto& x : loads)
        if (x.limit < HUGE_VAL && x.value >= x.limit * (1 - active_limit_share)) active.emplace_back(x.key);
    return active;
}

namespace {

// A point of the search: the turn time, then each free figure.
struct Point {
    // Both members are in the figures' own units, not in the search's 0 to 1; figure[i] belongs to
    // goal.free[i] and is coordinate i + 1.
    double turn_time_s = 0;
    std::vector<double> figure;
};

// Keeps references to the profile, the start vehicle and the goal, so all three must outlive it.
// Its order of figures is that of goal.free, which the bounds, the points and the results all
// index by.
class Objective {
public:
    Objective(const ThrustProfile& profile, const Vehicle& start, const OptimizeGoal& goal)
        : profile_(profile), start_(start), goal_(goal) {
        for (const FreeFigure* f : goal.free) figures_.push_back(find_figure(f->name));
    }

    Vehicle vehicle(const Point& p) const {
        Vehicle v = start_;
        for (std::size_t i = 0; i < figures_.size(); ++i) figures_[i]->put(v, p.figure[i]);
        // Derived once after all the figures are put, so that what depends on them matches the
        // complete point.
        v.derive();
        return v;
    }

    // The payload search at p; none found for a point that cannot fly.
    PayloadSearch payload(const Point& p) const {
        const Vehicle v = vehicle(p);
        if (!vehicle_fault(v).why.empty()) return {};
        PayloadGoal g = goal_.payload;
        // The turn time stands in the payload goal and in its solve goal; both are set so that
        // they agree. The goal is a copy, so nothing carries over from one point to the next.
        g.turn_time_s = p.turn_time_s;
        g.solve.turn_time_s = p.turn_time_s;
        return nominal_payload(profile_, v, g);
    }

    // The search's coordinates: each bound range as [0, 1].
    double low(std::size_t i) const { return i == 0 ? optimize_turn_time_low_s : goal_.free[i - 1]->low; }
    double high(std::size_t i) const { return i == 0 ? optimize_turn_time_high_s : goal_.free[i - 1]->high; }
    std::size_t size() const { return figures_.size() + 1; }

    // Scales each coordinate into its range: 0.5 for plan.pitch_rate gives 0.2 + 0.5 * 2.8 = 1.6.
    Point point(const double* u) const {
        Point p;
        auto at = [&](std::size_t i) { return low(i) + std::clamp(u[i], 0.0, 1.0) * (high(i) - low(i)); };
        p.turn_time_s = at(0);
        for (std::size_t i = 1; i < size(); ++i) p.figure.push_back(at(i));
        return p;
    }
    // As it is reported and written: its turn time to the millisecond,
    // each figure to optimize_digits digits, all within their bounds.
    Point reported(Point p) const {
        // The clamp follows the rounding, because rounding could carry a value past its bound.
        p.turn_time_s = std::clamp(std::round(p.turn_time_s * 1000) / 1000, low(0), high(0));
        for (std::size_t i = 0; i < p.figure.size(); ++i)
            p.figure[i] = std::clamp(round_to_digits(p.figure[i], optimize_digits), low(i + 1), high(i + 1));
        return p;
    }

    const std::vector<const VehicleFigure*>& figures() const { return figures_; }

    // NLopt's objective: the payload found, to be maximised.
    static double value(unsigned n, const double* u, double* /*gradient*/, void* data) {
        auto* self = static_cast<Objective*>(data);
        (void)n;
        // No exception may pass through NLopt's C frames: it is stored here, the search is told to
        // stop, and optimize_payload rethrows it.
        try {
            const PayloadSearch s = self->payload(self->point(u));
            ++self->evaluations;
            self->flights += s.flights;
            // A point that delivers nothing counts as 0 kg, so the optimiser always gets a finite
            // number to compare.
            const double kg = s.found ? s.payload_kg : 0;
            if (kg > self->best_kg) {
                self->best_kg = kg;
                self->best.assign(u, u + self->size());
            }
            return kg;
        } catch (...) {
            self->failure = std::current_exception();
            nlopt_library().force_stop(self->opt);
            return 0;
        }
    }

    int evaluations = 0, flights = 0;
    // Below any payload, so that the first evaluated point is recorded even at 0 kg; after that
    // only a strictly larger payload replaces it.
    double best_kg = -1;
    std::vector<double> best;
    std::exception_ptr failure;
    // Set before the optimiser runs, since the callback needs the handle to stop it. The handle is
    // owned by optimize_payload.
    nlopt_opt opt = nullptr;

private:
    const ThrustProfile& profile_;
    const Vehicle& start_;
    const OptimizeGoal& goal_;
    std::vector<const VehicleFigure*> figures_;
};

// NLopt's error codes fall to the default. They end up as text in the result and do not throw, so
// the best point flown before the error is still used.
const char* stop_reason(nlopt_result r) {
    switch (r) {
    case NLOPT_SUCCESS: return "converged";
    case NLOPT_STOPVAL_REACHED: return "value reached";
    case NLOPT_FTOL_REACHED: return "payload settled";
    case NLOPT_XTOL_REACHED: return "step below the last";
    case NLOPT_MAXEVAL_REACHED: return "evaluations spent";
    case NLOPT_MAXTIME_REACHED: return "time spent";
    case NLOPT_ROUNDOFF_LIMITED: return "round-off";
    case NLOPT_FORCED_STOP: return "stopped";
    default: return "failed";
    }
}

struct OptDeleter {
    void operator()(nlopt_opt o) const { nlopt_library().destroy(o); }
};

}  // namespace

OptimizeResult optimize_payload(const ThrustProfile& profile, const Vehicle& start, const OptimizeGoal& goal) {
    Objective objective(profile, start, goal);
    const std::size_t n = objective.size();
    OptimizeResult r;

    Point first;
    first.turn_time_s = goal.payload.turn_time_s;
    for (const VehicleFigure* f : objective.figures()) first.figure.push_back(f->of(start));
    r.start = objective.payload(first);
    r.flights += r.start.flights;

    std::vector<double> u(n), lower(n, 0.0), upper(n, 1.0), step(n, optimize_first_step);
    // The inverse of Objective::point. It clamps because NLopt rejects a first guess outside the
    // bounds: a pitch rate of 4 starts the search at 1, which is 3, while the start itself is
    // flown at 4.
    auto unit = [&](std::size_t i, double x) { return std::clamp((x - objective.low(i)) / (objective.high(i) - objective.low(i)), 0.0, 1.0); };
    u[0] = unit(0, first.turn_time_s);
    for (std::size_t i = 1; i < n; ++i) u[i] = unit(i, first.figure[i - 1]);

    const NloptLibrary& nlopt = nlopt_library();
    std::unique_ptr<nlopt_opt_s, OptDeleter> opt(nlopt.create(NLOPT_LN_BOBYQA, static_cast<unsigned>(n)));
    objective.opt = opt.get();
    nlopt.set_lower_bounds(opt.get(), lower.data());
    nlopt.set_upper_bounds(opt.get(), upper.data());
    nlopt.set_initial_step(opt.get(), step.data());
    // An absolute tolerance on coordinates of 0 to 1 is a share of each range: 1e-4 is 0.0019 s of
    // turn time.
    nlopt.set_xtol_abs1(opt.get(), goal.last_step);
    nlopt.set_maxeval(opt.get(), goal.max_evaluations);
    nlopt.set_max_objective(opt.get(), &Objective::value, &objective);
    double found = 0;
    const nlopt_result result = nlopt.optimize(opt.get(), u.data(), &found);
    if (objective.failure) std::rethrow_exception(objective.failure);
    r.stop = stop_reason(result);
    r.evaluations = objective.evaluations;
    r.flights += objective.flights;

    // The best point the search flew, never below the start.
    Point best = first;
    // A start that delivers nothing counts as 0 kg here, so a search that found only 0 kg leaves
    // the start in place.
    if (!objective.best.empty() && objective.best_kg > (r.start.found ? r.start.payload_kg : 0))
        best = objective.point(objective.best.data());
    best = objective.reported(best);
    // Flown again because rounding moved the point: the payload reported belongs to the figures
    // reported.
    r.best = objective.payload(best);
    r.flights += r.best.flights;
    // Rounding may cost a kilogram or two; the start loses nothing.
    if (r.start.found && (!r.best.found || r.best.payload_kg < r.start.payload_kg)) {
        // The start's figures come back as given, neither rounded nor clamped to the bounds.
        best = first;
        r.best = r.start;
    }
    r.turn_time_s = best.turn_time_s;
    r.vehicle = objective.vehicle(best);
    for (std::size_t i = 0; i < goal.free.size(); ++i) r.figures.emplace_back(goal.free[i]->name, best.figure[i]);
    if (r.best.found) r.active_limits = active_limits(r.best.at.run, r.vehicle);

    if (!goal.slopes || !r.best.found) return r;
    // Both ends of each difference, on the jobs' threads, stored by index.
    r.slopes.resize(n);
    // Entries 2i and 2i + 1 are the lower and upper end for coordinate i; every other coordinate
    // stays at the optimum.
    std::vector<Point> ends(2 * n, best);
    for (std::size_t i = 0; i < n; ++i) {
        OptimizeSlope& s = r.slopes[i];
        double& x0 = i == 0 ? ends[0].turn_time_s : ends[2 * i].figure[i - 1];
        double& x1 = i == 0 ? ends[1].turn_time_s : ends[2 * i + 1].figure[i - 1];
        s.name = i == 0 ? "turn_time" : goal.free[i - 1]->name;
        s.value = x0;
        // A pitch rate of 0.8 gives a step of 0.008 and ends 0.792 and 0.808. A cps_share of 0
        // takes 1 % of its range, 5, and its lower end is clamped back to 0.
        const double h = i == 0 ? optimize_turn_slope_step_s
                       : s.value != 0 ? optimize_slope_step * std::fabs(s.value)
                                      : optimize_slope_step * (objective.high(i) - objective.low(i));
        // Ends as a person would type them, within the bounds.
        x0 = std::max(round_to_digits(s.value - h, optimize_digits), objective.low(i));
        x1 = std::min(round_to_digits(s.value + h, optimize_digits), objective.high(i));
        s.minus = x0;
        s.plus = x1;
    }
    std::vector<PayloadSearch> at(2 * n);
    if (goal.jobs <= 1) {
        // No thread to wait for on one job.
        for (std::size_t k = 0; k < 2 * n; ++k) at[k] = objective.payload(ends[k]);
    } else {
        const ParallelStop stop = parallel_for(
            2 * n, goal.jobs, Order::first_first, [] { return 0; },
            [&](std::size_t k, int&) { at[k] = objective.payload(ends[k]); }, [](const ParallelProgress&) {});
        // parallel_for reports a signal as a status, and some ends may then be unflown, so no
        // slope is formed from them.
        if (stop.status != 0) throw Interrupted{stop.status};
    }
    for (std::size_t i = 0; i < n; ++i) {
        OptimizeSlope& s = r.slopes[i];
        const PayloadSearch &a = at[2 * i], &b = at[2 * i + 1];
        r.flights += a.flights + b.flights;
        if (a.found) s.minus_kg = a.payload_kg;
        if (b.found) s.plus_kg = b.payload_kg;
        const double kg = r.best.payload_kg;
        // Divides by the distance between the ends as clamped and rounded, not by twice the step:
        // ends 0 and 5 divide by 5. If neither end delivers, the slope stays empty.
        if (a.found && b.found && s.plus > s.minus) s.per_unit_kg = (b.payload_kg - a.payload_kg) / (s.plus - s.minus);
        else if (a.found != b.found) {
            s.one_sided = true;
            // With 30000 kg at 0.792, 30040 kg at the optimum 0.8 and nothing at 0.808, the slope
            // is 40 / 0.008 = 5000 kg per unit. An end that coincides with the optimum gives none,
            // which avoids dividing by zero.
            if (a.found && s.minus < s.value) s.per_unit_kg = (kg - a.payload_kg) / (s.value - s.minus);
            if (b.found && s.plus > s.value) s.per_unit_kg = (b.payload_kg - kg) / (s.plus - s.value);
        }
    }
    return r;
}

}  // namespace ascent
