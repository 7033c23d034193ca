/*
 * Builds a list of turn times from a range, works them off in parallel and ranks the results. A
 * job writes just the row of its own index, so the rows need no lock and keep the order of the
 * goal whichever job ends first. It also sets the row's verdict, which best_row reads once the
 * jobs are done. After a signal the rows are cut to the finished tail before the ranking, so the
 * best index counts from the first row kept.
 */
#include "analysis/sweep.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/parallel.hpp"

namespace ascent {

std::vector<double> turn_time_range(double from, double to, double step) {
    std::vector<double> v;
    // Written negated so that a NaN bound or step fails the tests and gives an empty list.
    if (!(step > 0) || !(to >= from) || !std::isfinite(from) || !std::isfinite(to)) return v;
    // Counted, not accumulated, so that 1:5:0.1 ends on 5 and not near it.
    const double n = std::floor((to - from) / step + 1e-9);
    // n is the last index, not the count: 1:5:0.1 gives 40 and so 41 values. The test comes before
    // the cast to long, which is undefined for a quotient too large for it.
    if (!(n < static_cast<double>(max_turn_times))) return v;
    for (long k = 0; k <= static_cast<long>(n); ++k) {
        // 1 + 24 * 0.1 is 3.4000000000000004: take the decimal the user meant.
        char text[32];
        std::snprintf(text, sizeof text, "%.12g", from + static_cast<double>(k) * step);
        v.push_back(std::strtod(text, nullptr));
    }
    return v;
}

// Walks back from the end: finished, unfinished, finished, finished gives 2. When the last one did
// not finish it returns the size, and the caller drops every row.
std::size_t first_kept(const std::vector<bool>& finished) {
    std::size_t first = finished.size();
    while (first > 0 && finished[first - 1]) --first;
    return first;
}

SweepResult sweep_turn_times(const ThrustProfile& profile, const SweepGoal& goal) {
    SweepResult r;
    // Full size from the start: the jobs hold references into the vector, which must not move.
    r.rows.resize(goal.turn_times_s.size());
    r.turn_times_asked = r.rows.size();
    // The later turn times take the most runs: they go first, so that the
    // last to finish is a short one.
    const ParallelStop stop = parallel_for(
        r.rows.size(), goal.jobs, Order::last_first, [&] { return QuietRun(profile, *goal.vehicle); },
        [&](std::size_t i, QuietRun& runner) {
            SweepRow& row = r.rows[i];
            SolveGoal g = goal.solve;
            g.turn_time_s = goal.turn_times_s[i];
            row.turn_time_s = g.turn_time_s;
            // The solve leaves the perigee to the sweep, which judges it first.
            g.min_perigee_km = -HUGE_VAL;
            if (goal.orbit) {
                RunAnswers a{g.turn_time_s, 0, false, nullptr, 0, goal.orbit};
                a.min_perigee_km = g.min_perigee_km;
                row.solve.best = runner.fly(a);
                row.solve.iterations.push_back(row.solve.best);
                const VerdictKind k = row.solve.best.verdict.kind;
                row.solve.converged = k == VerdictKind::on_target;
                // Two of these texts are compared again below, so they must match the spelling
                // solve_maxa uses.
                row.solve.verdict = row.solve.converged              ? "converged"
                                    : k == VerdictKind::overdrawn    ? "CPS overdrawn"
                                    : k == VerdictKind::limit_broken ? "limit broken"
                                    : k == VerdictKind::escaping     ? "escaping"
                                                                     : "unreachable";
                row.solve.maxa_deg = std::nan("");
            } else {
                row.solve = solve_maxa(runner, g);
            }
            const MissionResult& m = row.solve.best;
            // Reached, though it may not count: the perigee is judged first.
            const bool reached =
                row.solve.converged || row.solve.verdict == "CPS overdrawn" || row.solve.verdict == "limit broken";
            // Negated so that a NaN perigee counts as too low. With a minimum of 100 km, an
            // overdrawn run at 90 km reads "perigee below minimum", one at 150 km "CPS overdrawn".
            if (reached && !(m.perigee_km >= goal.min_perigee_km))
                row.verdict = "perigee below minimum";
            else if (!row.solve.converged)
                row.verdict = row.solve.verdict;
            else if (!(m.cps_propellant_left_kg >= goal.min_cps_left_kg))
                row.verdict = "CPS left below minimum";
            else
                row.verdict = "ok";
        },
        [&](const ParallelProgress& p) {
            if (goal.progress) goal.progress(p.finished, p.total);
        });
    if (stop.status != 0 && !goal.keep_on_signal) throw Interrupted{stop.status};
    if (stop.status != 0) {
        r.interrupted = stop.status;
        r.rows.erase(r.rows.begin(), r.rows.begin() + static_cast<std::ptrdiff_t>(first_kept(stop.finished)));
    }
    r.best = best_row(r.rows);
    return r;
}

std::optional<std::size_t> best_row(const std::vector<SweepRow>& rows) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].qualifies()) continue;
        if (!best || rows[i].solve.best.sc_m_kg > rows[*best].solve.best.sc_m_kg) best = i;
    }
    return best;
}

}  // namespace ascent
