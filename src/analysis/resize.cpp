/*
 * Sizes a vehicle by flying it, putting the stage masses recorded by the run back into it and
 * flying again until the spacecraft mass settles, and measures how that mass responds to single
 * figures of the vehicle. Sizing flies guided when given a target and otherwise solves the written
 * law's angle anew at each pass; trades always solve. The ends of the trades fly in parallel, each
 * writing only its own slot, and the rows are made from them afterwards.
 */
#include "analysis/resize.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/parallel.hpp"
#include "analysis/quiet_run.hpp"

namespace ascent {

Vehicle resized(const Vehicle& v, const StageThreeRecord& r, double S4_Mp) {
    Vehicle n = v;
    n.M_interstage = r.S3_Mi;
    n.F_ullage = r.S3_Fu;
    n.m_ullage = r.S3_Mup;
    n.M_ullage_cases = r.S3_Mus;
    n.m_main = r.S3_Mp2;
    n.m_reserve = r.S3_Mpr;
    n.m_ullage_gas_ox = r.S3_Mugo;
    n.m_ullage_gas_fuel = r.S3_Mugf;
    n.M_upper_dry = r.S3_Md;
    n.M_cps_interstage = r.S4_Mi;
    // What the insertion burnt and the reserve, which no run may overdraw.
    n.m_cps = S4_Mp + v.m_cps_reserve;
    // Comes after the assignments, so that what is derived rests on the new masses.
    n.derive();
    return n;
}

namespace {

// The solved run of `v`, or why there is none.
SolveResult solve_for(const ThrustProfile& profile, const Vehicle& v, const SolveGoal& goal) {
    QuietRun runner(profile, v);
    return solve_maxa(runner, goal);
}

}  // namespace

SizeResult size_vehicle(const ThrustProfile& profile, const Vehicle& v, const SolveGoal& goal,
                        const std::optional<OrbitTarget>& target) {
    SizeResult r;
    r.vehicle = v;
    Vehicle flying = v;
    for (int k = 0; k < max_size_iterations; ++k) {
        SizeIteration it;
        if (target) {
            // No angle is solved for under guidance. In the call, nullptr flies the runner's own
            // vehicle and the 0 after it leaves the step bound to QuietRun::fly.
            it.maxa_deg = std::nan("");
            it.run = QuietRun(profile, flying).fly({goal.turn_time_s, 0, false, nullptr, 0, target, goal.min_perigee_km});
            if (it.run.verdict.kind != VerdictKind::on_target) {
                // This run is not recorded, so r.vehicle stays as the previous pass sized it, or
                // `v` on the first.
                r.verdict = "off target";
                return r;
            }
        } else {
            const SolveResult s = solve_for(profile, flying, goal);
            if (!s.converged) {
                r.verdict = "leaves orbit";
                return r;
            }
            it = {s.maxa_deg, s.best, 0};
        }
        if (!r.iterations.empty()) it.change_kg = it.run.sc_m_kg - r.iterations.back().run.sc_m_kg;
        r.iterations.push_back(it);
        r.vehicle = resized(flying, it.run.stage3, it.run.S4_Mp);
        if (vehicle_fault(r.vehicle).why != "") {
            r.verdict = "leaves orbit";
            return r;
        }
        const std::size_t n = r.iterations.size();
        // The first pass has no earlier mass to differ from, so two are needed; a change of
        // exactly 1 kg still counts as settled.
        if (n >= 2 && std::fabs(it.change_kg) <= 1) {
            r.converged = true;
            r.verdict = "converged";
            return r;
        }
        // An SC_M met before, not the last one: the loop goes round.
        for (std::size_t j = 0; j + 2 < n; ++j)
            if (std::fabs(r.iterations[j].run.sc_m_kg - it.run.sc_m_kg) <= 1) {
                // With n = 4, j takes 0 and 1; index 2, the pass just before, was judged above.
                // Subtracting 2 from the unsigned n instead would wrap at n = 1.
                r.verdict = "cycles";
                return r;
            }
        // Three changes in a row, each larger than the one before.
        if (n >= 4 && std::fabs(r.iterations[n - 1].change_kg) > std::fabs(r.iterations[n - 2].change_kg) &&
            std::fabs(r.iterations[n - 2].change_kg) > std::fabs(r.iterations[n - 3].change_kg)) {
            // Three changes take four passes: 5, -8, 13 kg stops here, while 5, 8, 8 goes on.
            r.verdict = "diverges";
            return r;
        }
        flying = r.vehicle;
    }
    r.verdict = "no convergence";
    return r;
}

std::vector<TradeRow> trade_figures(const ThrustProfile& profile, const Vehicle& v, const SolveGoal& goal,
                                    const std::vector<const VehicleFigure*>& figures, int jobs,
                                    const std::function<void(std::size_t, std::size_t)>& progress) {
    std::vector<TradeRow> rows(figures.size());
    // Each figure's two ends, flown by whichever thread is free.
    std::vector<SolveResult> ends(2 * figures.size());
    std::vector<std::string> faults(2 * figures.size());
    const ParallelStop stop = parallel_for(
        ends.size(), jobs, Order::first_first, [] { return 0; },
        [&](std::size_t i, int&) {
            const VehicleFigure& f = *figures[i / 2];
            Vehicle e = v;
            // Even slots are the low end, odd ones the high: figure 3 owns slots 6 and 7.
            f.put(e, f.of(v) * (i % 2 == 0 ? 1 - trade_step : 1 + trade_step));
            e.derive();
            const VehicleFault fault = vehicle_fault(e);
            if (!fault.why.empty()) {
                // This end is not flown and its result stays as constructed, so the rows look at
                // faults before convergence.
                faults[i] = fault.figures.front() + " " + fault.why;
                return;
            }
            ends[i] = solve_for(profile, e, goal);
        },
        [&](const ParallelProgress& p) {
            if (progress) progress(p.finished, p.total);
        });
    if (stop.status != 0) throw Interrupted{stop.status};
    for (std::size_t k = 0; k < figures.size(); ++k) {
        TradeRow& row = rows[k];
        row.figure = figures[k];
        row.value = figures[k]->of(v);
        const SolveResult& lo = ends[2 * k];
        const SolveResult& hi = ends[2 * k + 1];
        if (!faults[2 * k].empty() || !faults[2 * k + 1].empty()) {
            row.why = "cannot fly: " + (faults[2 * k].empty() ? faults[2 * k + 1] : faults[2 * k]);
        } else if (!lo.converged || !hi.converged) {
            row.why = "target not reached: " + (lo.converged ? hi.verdict : lo.verdict);
        } else if (row.value == 0) {
            // Both ends would coincide and the division below would be by zero.
            row.why = "a figure of 0 has no percent";
        } else {
            row.valid = true;
            // For a value of 200 and a step of 0.01, h is 2 and the ends lie 4 apart; 8 kg between
            // them gives 2 kg per unit and 4 kg per percent.
            const double h = row.value * trade_step;
            row.dsc_m_per_unit = (hi.best.sc_m_kg - lo.best.sc_m_kg) / (2 * h);
            row.dsc_m_per_percent = row.dsc_m_per_unit * row.value / 100;
        }
    }
    sort_trade_rows(rows);
    return rows;
}

// Valid rows come first, then the larger effect whatever its sign; ties keep the order they came
// in.
void sort_trade_rows(std::vector<TradeRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const TradeRow& a, const TradeRow& b) {
        if (a.valid != b.valid) return a.valid;
        return std::fabs(a.dsc_m_per_percent) > std::fabs(b.dsc_m_per_percent);
    });
}

}  // namespace ascent
