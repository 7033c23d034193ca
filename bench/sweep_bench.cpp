// A sweep of 41 turn times (1 to 5 s by 0.1 s), each solved for its
// maximum angle of attack, on one thread and on every core.

#include <benchmark/benchmark.h>

#include "shipped.hpp"


#include "analysis/parallel.hpp"
#include "analysis/sweep.hpp"
#include "environment/thrust_profile.hpp"

namespace {

using namespace ascent;

void BM_Sweep(benchmark::State& state) {
    const ThrustProfile profile = bench::shipped_profile();
    SweepGoal goal;
    goal.turn_times_s = turn_time_range(1, 5, 0.1);
    goal.jobs = state.range(0) == 0 ? default_jobs() : static_cast<int>(state.range(0));
    std::size_t runs = 0;
    for (auto _ : state) {
        SweepResult r = sweep_turn_times(profile, goal);
        for (const SweepRow& row : r.rows) runs += row.solve.iterations.size();
        benchmark::DoNotOptimize(r.best);
    }
    state.counters["jobs"] = goal.jobs;
    state.counters["runs"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kAvgIterations);
}
// Arg 0: every core.
BENCHMARK(BM_Sweep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
