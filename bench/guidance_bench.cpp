// A mission under each steering law, side by side, to the same orbit: the
// one the written law reaches at turn 3 s and maxa 8.4076 deg (about
// 162.8 x 237.2 km). /0 the written law, /1 closed-loop guidance. Quiet
// runs as the studies fly them, and `fly` with its output file; quiet runs
// under a rate limit on the attitude.

#include <benchmark/benchmark.h>


#include "analysis/quiet_run.hpp"
#include "app/commands.hpp"
#include "cli/run.hpp"
#include "io/files.hpp"
#include "shipped.hpp"

namespace {

using namespace ascent;

constexpr double maxa = 8.407593360748017;  // [deg] solve's answer at 3 s
const OrbitTarget orbit{162.7757638071347, 237.22422971456592};

void BM_QuietMissionLaw(benchmark::State& state) {
    MemoryFiles files;
    files.put("s1.dat", bench::shipped_profile_text());
    const ThrustProfile profile = ThrustProfile::read(files, "s1.dat");
    QuietRun runner(profile);
    const bool guided = state.range(0) == 1;
    for (auto _ : state) {
        const MissionResult m = guided ? runner.fly({3, 0, false, &nominal_vehicle, 0, orbit}) : runner.fly({3, maxa, false});
        if (!m.flown_to_end()) state.SkipWithError("the mission failed");
        benchmark::DoNotOptimize(m.sc_m_kg);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuietMissionLaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same under a limit of 2 deg/s on the attitude rate, which every law
// flies through: what the limit costs where it is set.
void BM_QuietMissionRateLimit(benchmark::State& state) {
    MemoryFiles files;
    files.put("s1.dat", bench::shipped_profile_text());
    const ThrustProfile profile = ThrustProfile::read(files, "s1.dat");
    QuietRun runner(profile);
    Vehicle v = nominal_vehicle;
    v.limits.max_attitude_rate = 2;
    const bool guided = state.range(0) == 1;
    for (auto _ : state) {
        const MissionResult m = guided ? runner.fly({3, 0, false, &v, 0, orbit}) : runner.fly({3, maxa, false, &v});
        if (!m.flown_to_end()) state.SkipWithError("the mission failed");
        benchmark::DoNotOptimize(m.sc_m_kg);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuietMissionRateLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FlyLaw(benchmark::State& state) {
    const std::string profile = bench::shipped_profile_text();
    FlyOptions o;
    o.turn_time_s = 3;
    o.out = "out.txt";
    if (state.range(0) == 1) {
        o.guidance.law = "orbit";
        o.guidance.orbit = OrbitTarget{162.7757638071347, 237.22422971456592};
    } else {
        o.maxa_deg = maxa;
    }
    for (auto _ : state) {
        MemoryFiles files(true);
        files.put("s1.dat", profile);
        DiscardSink err;
        CommandIo io{std::make_unique<DiscardSink>(), err, files, false, {}};
        if (run_fly(o, io) != 0) state.SkipWithError("the mission failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlyLaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
