// Dispersed runs on the shipped profile at the README's answers (turn 3 s,
// maxa 8.544 deg), default sigmas: one run at a time on one thread, and a
// whole study on every core. Items are runs, so items/s is runs per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>

#include "analysis/dispersion.hpp"
#include "analysis/lane_pool.hpp"
#include "analysis/parallel.hpp"
#include "analysis/quiet_run.hpp"
#include "io/files.hpp"
#include "shipped.hpp"

namespace {

using namespace ascent;
using bench::shipped_profile;

DispersionStudy study(std::uint64_t runs, int jobs) {
    DispersionStudy st;
    st.key = {runs, 1, 3, 8.544};
    st.jobs = jobs;
    return st;
}

// Run after run of one study on this thread, as one worker flies them.
void BM_DispersedRun(benchmark::State& state) {
    const ThrustProfile profile = shipped_profile();
    const DispersionStudy st = study(1, 1);
    QuietRun runner(profile);
    std::uint64_t run = 0;
    for (auto _ : state) {
        const Vehicle v = perturbed(nominal_vehicle, vehicle_factors(draw_factors(st.key.seed, run++, st.sigma)));
        MissionResult m = runner.fly({st.key.turn_time_s, st.key.maxa_deg, false, &v, dispersed_driver_steps});
        benchmark::DoNotOptimize(m.sc_m_kg);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispersedRun)->Unit(benchmark::kMillisecond);

// A study of 1000 runs on every core; divide items/s by the threads shown
// for the runs per second per core.
void BM_DispersionStudy(benchmark::State& state) {
    const ThrustProfile profile = shipped_profile();
    const DispersionStudy st = study(1000, default_jobs());
    for (auto _ : state) benchmark::DoNotOptimize(fly_dispersions(profile, st).size());
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["threads"] = default_jobs();
}
BENCHMARK(BM_DispersionStudy)->Unit(benchmark::kMillisecond)->UseRealTime();

// A study of 1000 runs on one thread, flown exact (each step by itself) or
// side by side in vector lanes, open loop or guided to 200 x 200 km: the
// ratio of the two items/s is what the lanes give a core.
void BM_StudyOnOneThread(benchmark::State& state) {
    const ThrustProfile profile = shipped_profile();
    DispersionStudy st = study(1000, 1);
    st.lanes.exact = state.range(0) == 1;
    if (state.range(1) == 1) st.key.target = OrbitTarget{200, 200};
    for (auto _ : state) benchmark::DoNotOptimize(fly_dispersions(profile, st).size());
    state.SetItemsProcessed(state.iterations() * 1000);
    state.SetLabel(st.lanes.exact ? "exact" : lane_unit());
}
BENCHMARK(BM_StudyOnOneThread)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"exact", "guided"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One guided run after another on this thread, calm or in the README's jet
// (60 m/s at 12 km), which flies step by step: what the wind costs a run.
void BM_GuidedRunInWind(benchmark::State& state) {
    const ThrustProfile profile = shipped_profile();
    Vehicle v = nominal_vehicle;
    if (state.range(0) == 1) {
        const WindPoint jet[] = {{0, 0}, {8000, 20}, {12000, 60}, {16000, 20}, {30000, 0}};
        std::copy(std::begin(jet), std::end(jet), v.wind);
        v.wind_points = std::size(jet);
    }
    QuietRun runner(profile);
    for (auto _ : state) {
        MissionResult m = runner.fly({3, 0, false, &v, dispersed_driver_steps, OrbitTarget{200, 200}});
        benchmark::DoNotOptimize(m.q_alpha_max_pa_deg);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GuidedRunInWind)->Arg(0)->Arg(1)->ArgName("wind")->Unit(benchmark::kMillisecond);

}  // namespace
