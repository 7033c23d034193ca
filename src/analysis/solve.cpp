#include "analysis/solve.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ascent {

namespace {

// The open interval the angle stays in, and how near its ends a probe goes.
constexpr double lowest = 0, highest = 90;   // [deg]
constexpr double end_margin = 1e-3;          // [deg]
// Closer than this two angles are one: the search has nowhere left to go.
constexpr double same_angle = 1e-9;          // [deg]

struct Point {
    double x;  // [deg]
    double f;  // [m] average altitude less the target
};

class Search {
public:
    Search(QuietRun& runner, const SolveGoal& goal) : runner_(runner), goal_(goal) {}

    SolveResult run() {
        double x = std::clamp(goal_.first_maxa_deg, lo_ + end_margin, hi_ - end_margin);
        while (static_cast<int>(r_.iterations.size()) < goal_.max_runs) {
            if (tried(x)) return give_up("no convergence");
            const std::optional<Point> p = fly(x);
            if (p && std::fabs(p->f) <= goal_.tolerance_m) {
                choose(p->x);
                // The answer is one only when the run counts: below the
                // minimum perigee first, as the sweep judges it.
                const Verdict& v = r_.best.verdict;
                if (!(r_.best.perigee_km >= goal_.min_perigee_km))
                    r_.verdict = "not in orbit";
                else if (v.kind == VerdictKind::overdrawn)
                    r_.verdict = "CPS overdrawn";
                else if (v.kind == VerdictKind::limit_broken)
                    r_.verdict = "limit broken";
                else if (v.kind == VerdictKind::escaping)
                    r_.verdict = "escaping";
                else
                    r_.verdict = "converged";
                r_.converged = r_.verdict == "converged";
                return r_;
            }
            std::optional<double> next = p ? after_valid(*p) : after_abandoned(x);
            if (!next) return give_up("unreachable");
            x = *next;
        }
        return give_up("no convergence");
    }

private:
    std::optional<Point> fly(double x) {
        RunAnswers a{goal_.turn_time_s, x, false};
        a.min_perigee_km = goal_.min_perigee_km;
        MissionResult m = runner_.fly(a);
        flown_.push_back(x);
        const bool valid = m.flown_to_end() && m.inserted && std::isfinite(m.average_km);
        r_.iterations.push_back(std::move(m));
        if (!valid) return std::nullopt;
        Point p{x, r_.iterations.back().average_km * 1000 - goal_.target_km * 1000};
        valid_.push_back(p);
        return p;
    }

    bool tried(double x) const {
        return std::any_of(flown_.begin(), flown_.end(), [&](double y) { return std::fabs(x - y) < same_angle; });
    }

    // A bracket of valid points of opposite sign, the narrowest around the latest.
    std::optional<std::pair<Point, Point>> bracket() const {
        std::optional<std::pair<Point, Point>> best;
        for (const Point& a : valid_)
            for (const Point& b : valid_) {
                if (!(a.x < b.x) || (a.f < 0) == (b.f < 0)) continue;
                if (!best || b.x - a.x < best->second.x - best->first.x) best = std::make_pair(a, b);
            }
        return best;
    }

    std::optional<double> after_valid(const Point& p) {
        if (auto br = bracket()) {
            const Point& a = br->first;
            const Point& b = br->second;
            if (b.x - a.x < same_angle) return std::nullopt;
            // The secant through the last two points while it stays inside
            // the bracket and the bracket keeps shrinking; else halving it.
            widths_.push_back(b.x - a.x);
            double x = std::nan("");
            if (valid_.size() >= 2) {
                const Point& q = valid_[valid_.size() - 2];
                if (q.f != p.f) x = p.x - p.f * (p.x - q.x) / (p.f - q.f);
            }
            if (!(x > a.x && x < b.x)) x = a.x - a.f * (b.x - a.x) / (b.f - a.f);
            const std::size_t n = widths_.size();
            const bool slow = n >= 4 && widths_[n - 1] > widths_[n - 4] / 2;
            if (!(x > a.x && x < b.x) || slow) x = (a.x + b.x) / 2;
            return x;
        }
        // Not bracketed yet: step along the secant towards the target, the
        // first time through the origin as the dialogue's recommendation does.
        const Point q = valid_.size() >= 2 ? valid_[valid_.size() - 2] : Point{0, -goal_.target_km * 1000};
        if (q.f == p.f || std::fabs(p.f - q.f) < 1e-6) {
            // The average no longer changes with the angle: try the end the
            // target lies towards, once.
            return probe_end(p.f < 0);
        }
        double x = p.x - p.f * (p.x - q.x) / (p.f - q.f);
        if (!std::isfinite(x)) return probe_end(p.f < 0);
        if (x >= hi_ - end_margin) return probe_end(true);
        if (x <= lo_ + end_margin) return probe_end(false);
        return x;
    }

    std::optional<double> probe_end(bool upper) {
        const double x = upper ? hi_ - end_margin : lo_ + end_margin;
        if (tried(x)) return std::nullopt;
        // An end already known to lie beyond the reachable: halve towards it.
        if (upper ? hi_ < highest : lo_ > lowest) {
            const double from = nearest_valid(x);
            const double mid = (from + (upper ? hi_ : lo_)) / 2;
            if (std::fabs(mid - from) < end_margin) return std::nullopt;
            return mid;
        }
        return x;
    }

    double nearest_valid(double x) const {
        double best = valid_.front().x;
        for (const Point& p : valid_)
            if (std::fabs(p.x - x) < std::fabs(best - x)) best = p.x;
        return best;
    }

    // An abandoned run bounds the search on its side of the valid points.
    std::optional<double> after_abandoned(double x) {
        if (valid_.empty()) {
            // Nothing flew yet: look on the side with more room.
            if (x - lo_ < hi_ - x) lo_ = x; else hi_ = x;
            const double next = x == lo_ ? (x + hi_) / 2 : (lo_ + x) / 2;
            if (hi_ - lo_ < end_margin) return std::nullopt;
            return next;
        }
        const double from = nearest_valid(x);
        if (x > from) hi_ = std::min(hi_, x); else lo_ = std::max(lo_, x);
        const double mid = (from + x) / 2;
        if (std::fabs(mid - from) < end_margin / 1000) return std::nullopt;
        return mid;
    }

    SolveResult give_up(const char* verdict) {
        r_.verdict = verdict;
        if (!valid_.empty()) {
            const Point* best = &valid_.front();
            for (const Point& p : valid_)
                if (std::fabs(p.f) < std::fabs(best->f)) best = &p;
            choose(best->x);
        } else if (!r_.iterations.empty()) {
            r_.maxa_deg = r_.iterations.back().maxa_deg;
            r_.best = r_.iterations.back();
        }
        return r_;
    }

    void choose(double x) {
        r_.maxa_deg = x;
        for (const MissionResult& m : r_.iterations)
            if (m.maxa_deg == x) r_.best = m;
    }

    QuietRun& runner_;
    const SolveGoal& goal_;
    SolveResult r_;
    std::vector<double> flown_;
    std::vector<Point> valid_;
    double lo_ = lowest, hi_ = highest;
    std::vector<double> widths_;  // of the bracket, each time one was used
};

}  // namespace

SolveResult solve_maxa(QuietRun& runner, const SolveGoal& goal) { return Search(runner, goal).run(); }

}  // namespace ascent

namespace ascent {

namespace {
constexpr double turn_time_probe = 1e-3;  // [s] forward-difference steps
constexpr double maxa_probe = 1e-3;       // [deg]
constexpr double largest_turn_step = 0.5, largest_maxa_step = 3;  // [s], [deg] a Newton step is cut to
}  // namespace

OrbitSolveResult solve_orbit(const ThrustProfile& profile, const Vehicle& v, const OrbitSolveGoal& goal) {
    OrbitSolveResult r;
    QuietRun runner(profile, v);
    auto fly = [&](double t, double m, double& p, double& a) {
        ++r.runs;
        MissionResult run = runner.fly({t, m, false, nullptr, 0, std::nullopt, goal.min_perigee_km});
        const bool closed = run.inserted && run.closed_orbit && std::isfinite(run.perigee_km) && std::isfinite(run.apogee_km);
        p = run.perigee_km;
        a = run.apogee_km;
        return std::make_pair(closed, std::move(run));
    };
    double t = goal.turn_time_s, m = goal.maxa_deg;
    for (int i = 0; i < goal.max_iterations; ++i) {
        double p, a;
        auto [closed, run] = fly(t, m, p, a);
        r.turn_time_s = t;
        r.maxa_deg = m;
        if (!closed) {
            r.best = std::move(run);
            r.verdict = "unreachable";
            return r;
        }
        const double dp = p - goal.target.perigee_km, da = a - goal.target.apogee_km;
        if (std::fabs(dp) <= goal.tolerance_km && std::fabs(da) <= goal.tolerance_km) {
            r.converged = run.verdict.success();
            r.verdict = r.converged ? "converged" : verdict_name(run.verdict.kind);
            r.best = std::move(run);
            return r;
        }
        r.best = std::move(run);
        double p1, a1, p2, a2;
        if (!fly(t + turn_time_probe, m, p1, a1).first || !fly(t, m + maxa_probe, p2, a2).first) {
            r.verdict = "unreachable";
            return r;
        }
        const double J11 = (p1 - p) / turn_time_probe, J12 = (p2 - p) / maxa_probe;
        const double J21 = (a1 - a) / turn_time_probe, J22 = (a2 - a) / maxa_probe;
        const double det = J11 * J22 - J12 * J21;
        double step_t = (-dp * J22 + da * J12) / det, step_m = (-da * J11 + dp * J21) / det;
        if (!std::isfinite(step_t) || !std::isfinite(step_m)) break;
        double k = 1;
        while (std::fabs(step_t * k) > largest_turn_step || std::fabs(step_m * k) > largest_maxa_step) k /= 2;
        t = std::clamp(t + step_t * k, 1.0, 1e9);
        m = std::clamp(m + step_m * k, -89.999, 89.999);
    }
    r.verdict = "no convergence";
    return r;
}

}  // namespace ascent
