// The vector step beside the scalar step, for the two guided laws (/3 the
// written law, /4 the linear-tangent law): BM_LaneKernel flies a block of
// eight runs' steps on a vector unit (/0 AVX-512, /1 AVX2, /2 portable; its
// per_lane_step is the time of one run's step), BM_ScalarLawStep one run's step as a study
// flies it, nobody reading the rows. Both step back and forth, which keeps
// the state where it started and the first stage's repeats hitting, as in
// a run. The tangent law's guidance cycles are held off, so that both time
// the step alone.

#include <benchmark/benchmark.h>

#include <memory>

#include "environment/atmosphere.hpp"
#include "guidance/linear_tangent.hpp"
#include "guidance/written_law.hpp"
#include "integrator/helm.hpp"
#include "integrator/lane_step.hpp"
#include "integrator/step.hpp"
#include "state/vehicle.hpp"
#ifdef ASCENT_HAVE_LANES
#include "integrator/lane_kernels.hpp"
#endif

namespace {

using namespace ascent;

struct Run {
    FlightState s;
    Helm helm;
    WrittenLaw written;
    LinearTangentLaw tangent{OrbitTarget{200, 200}};
    Vehicle vehicle = nominal_vehicle;
};

// Lane l of eight: the written law at 40 km with the core burning, the
// tangent law at 60 to 95 km with the upper stage.
std::unique_ptr<Run> run(LaneLaw law, int l) {
    auto r = std::make_unique<Run>();
    FlightState& s = r->s;
    r->vehicle.guidance_cycle = 1e9;
    s.vehicle = &r->vehicle;
    s.helm = &r->helm;
    s.air = &standard_atmosphere();
    s.Vr = 391.131;
    s.t = 100;
    s.dt = 1;
    s.Ae = 25.01056994818653;
    s.Sref = 58.597;
    if (law == LaneLaw::written) {
        s.vx = 1900 + 10 * l;
        s.vy = 450;
        s.h0 = 40000 + 100 * l;
        s.m0 = 500000;
        s.Me = 480000;
        s.F = 13923822.24;
        s.mf = -s.F / 4420.8;
        s.alpha = 0.05;
        s.maxa = 10 * pi / 180;
        GuidedBurn burn;
        burn.kexp = 2;
        r->written.begin(s, burn);
    } else {
        s.vx = 2800 + 10 * l;
        s.vy = 840;
        s.h0 = 60000 + 5000 * l;
        s.m0 = 160000;
        s.Me = 20000;
        s.F = 2615554;
        s.mf = -s.F / 4393.4;
        GuidedBurn burn;
        burn.segment[0] = {s.F, 4393.4, s.m0 + s.Me, 0};
        r->tangent.begin(s, burn);
    }
    // The written law's first step sets its gain; either way the repeats
    // are then the last row's.
    step(s);
    s.dt = -s.dt;
    step(s);
    s.dt = -s.dt;
    return r;
}

void BM_ScalarLawStep(benchmark::State& state) {
    const auto r = run(static_cast<LaneLaw>(state.range(0)), 0);
    FlightState& s = r->s;
    for (auto _ : state) {
        step(s);
        s.dt = -s.dt;
    }
    state.counters["per_lane_step"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScalarLawStep)->Arg(static_cast<int>(LaneLaw::written))->Arg(static_cast<int>(LaneLaw::tangent));

#ifdef ASCENT_HAVE_LANES
void BM_LaneKernel(benchmark::State& state) {
    const LaneUnit unit = lane_units[state.range(1)];
    const LaneKernel kernel = lane_kernel(unit);
    if (kernel == nullptr) {
        state.SkipWithError("this CPU has not the vector unit");
        return;
    }
    const LaneLaw law = static_cast<LaneLaw>(state.range(0));
    std::unique_ptr<Run> runs[max_lanes];
    LaneBlock b{};
    b.law = law;
    b.air = &standard_atmosphere();
    b.lanes = max_lanes;
    for (int l = 0; l < max_lanes; ++l) {
        runs[l] = run(law, l);
        gather_lane(runs[l]->s, b, l);
    }
    for (auto _ : state) {
        kernel(b);
        for (double& dt : b.dt) dt = -dt;
        benchmark::DoNotOptimize(b.vx);
    }
    for (LaneEnd e : b.end)
        if (e != LaneEnd::flown) state.SkipWithError("a lane ended");
    state.counters["per_lane_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * max_lanes,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(lane_unit_name(unit));
}
BENCHMARK(BM_LaneKernel)->ArgsProduct({{static_cast<int>(LaneLaw::written), static_cast<int>(LaneLaw::tangent)}, {0, 1, 2}});
#endif

}  // namespace
