// The optimiser's cost: one nominal payload search, the point it evaluates,
// and a whole optimisation of three free figures beside the turn time from
// 3 s to 200x200, slopes included, on one thread.

#include <benchmark/benchmark.h>

#ifdef ASCENT_HAVE_NLOPT


#include "analysis/optimize.hpp"
#include "shipped.hpp"

namespace {

using namespace ascent;
using bench::shipped_profile;

void BM_OptimizePoint(benchmark::State& state) {
    const ThrustProfile profile = shipped_profile();
    int flights = 0;
    double kg = 0;
    for (auto _ : state) {
        const PayloadSearch s = nominal_payload(profile, nominal_vehicle, bench::guided_to_200x200());
        benchmark::DoNotOptimize(s.payload_kg);
        flights = s.flights;
        kg = s.payload_kg;
    }
    state.counters["flights"] = flights;
    state.counters["payload_kg"] = kg;
}
BENCHMARK(BM_OptimizePoint)->Unit(benchmark::kMillisecond);

void BM_OptimizeThreeFigures(benchmark::State& state) {
    const ThrustProfile profile = shipped_profile();
    OptimizeGoal goal;
    goal.payload = bench::guided_to_200x200();
    for (const char* name : {"plan.pitch_over_altitude", "plan.pitch_rate", "guidance.cps_share"})
        goal.free.push_back(find_free_figure(name));
    goal.jobs = 1;
    int evaluations = 0, flights = 0;
    double kg = 0;
    for (auto _ : state) {
        const OptimizeResult r = optimize_payload(profile, nominal_vehicle, goal);
        benchmark::DoNotOptimize(r.best.payload_kg);
        evaluations = r.evaluations;
        flights = r.flights;
        kg = r.best.payload_kg;
    }
    state.counters["evaluations"] = evaluations;
    state.counters["flights"] = flights;
    state.counters["payload_kg"] = kg;
}
BENCHMARK(BM_OptimizeThreeFigures)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
