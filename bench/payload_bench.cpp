// The payload a fixed vehicle delivers, guided to 200x200 at turn time 3 s:
// the nominal search on one thread, and at 99 % over a 10,000-run study on
// every core beside one 10,000-run dispersion study of the same answers,
// in lanes and exact, the yardstick its time is held to.

#include <benchmark/benchmark.h>


#include "analysis/dispersion.hpp"
#include "analysis/parallel.hpp"
#include "analysis/payload.hpp"
#include "shipped.hpp"

namespace {

using namespace ascent;
using bench::shipped_profile;

DispersionStudy guided_study(std::uint64_t runs) {
    DispersionStudy st;
    st.key = {runs, 42, 3, 0, OrbitTarget{200, 200}};
    st.jobs = default_jobs();
    return st;
}

void BM_PayloadNominal(benchmark::State& state) {
    const ThrustProfile profile = shipped_profile();
    int flights = 0;
    for (auto _ : state) {
        const PayloadSearch s = largest_payload(profile, nominal_vehicle, bench::guided_to_200x200(), nominal_vehicle.M_spacecraft());
        flights = s.flights;
        benchmark::DoNotOptimize(s.payload_kg);
    }
    state.counters["flights"] = flights;
}
BENCHMARK(BM_PayloadNominal)->Unit(benchmark::kMillisecond);

// Items are dispersed runs: each searched for its own largest payload.
void BM_PayloadStudy10000(benchmark::State& state) {
    const ThrustProfile profile = shipped_profile();
    const DispersionStudy st = guided_study(10000);
    std::uint64_t flights = 0;
    for (auto _ : state) {
        const PayloadStudyResult r = payload_study(profile, st, bench::guided_to_200x200(), 0.99);
        flights = r.flights;
        benchmark::DoNotOptimize(r.payload_kg);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["threads"] = default_jobs();
    // Every flight of the study, the nominal search and the checks among them.
    state.counters["flights_per_run"] = static_cast<double>(flights) / 10000;
}
BENCHMARK(BM_PayloadStudy10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The yardstick: one dispersion study of the same answers, each run flown once.
void BM_GuidedDispersionStudy10000(benchmark::State& state) {
    const ThrustProfile profile = shipped_profile();
    const DispersionStudy st = guided_study(10000);
    for (auto _ : state) benchmark::DoNotOptimize(fly_dispersions(profile, st).size());
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["threads"] = default_jobs();
}
BENCHMARK(BM_GuidedDispersionStudy10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same study with every step flown by itself: the payload study's time
// is held to three of these.
void BM_GuidedDispersionStudy10000Exact(benchmark::State& state) {
    const ThrustProfile profile = shipped_profile();
    DispersionStudy st = guided_study(10000);
    st.lanes.exact = true;
    for (auto _ : state) benchmark::DoNotOptimize(fly_dispersions(profile, st).size());
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["threads"] = default_jobs();
}
BENCHMARK(BM_GuidedDispersionStudy10000Exact)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
