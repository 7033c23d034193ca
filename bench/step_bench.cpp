// One integration step under each kind of steering (0 the gravity turn, 1
// the written law, 2 the vacuum attitude), its row written to a sink that
// discards it.

#include <benchmark/benchmark.h>

#include "environment/atmosphere.hpp"
#include "guidance/written_law.hpp"
#include "integrator/helm.hpp"
#include "io/files.hpp"
#include "io/text_out.hpp"
#include "formats/dialogue_text.hpp"
#include "integrator/step.hpp"

namespace {

using namespace ascent;

void BM_Step(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    TextOut out(std::make_unique<DiscardSink>());
    DialogueText text;
    text.out = &out;
    FlightState s;
    Helm helm;
    WrittenLaw written;
    s.helm = &helm;
    s.reports = &text;
    s.air = &standard_atmosphere();
    // Guided flight at 40 km with the core burning, or a vacuum burn in orbit.
    s.Vr = 391.131;
    s.vx = mode == 2 ? 7784.0 : 1900.0;
    s.vy = mode == 2 ? 0.0 : 450.0;
    s.h0 = mode == 2 ? 200000.0 : 40000.0;
    s.m0 = 500000;
    s.Me = 480000;
    s.F = 13923822.24;
    s.mf = -s.F / 4420.8;
    s.Ae = 25.01056994818653;
    s.Sref = 58.597;
    s.alpha = 0.05;
    s.maxa = 10 * 3.14159265358979 / 180;
    if (mode == 0) follow_path(s);
    if (mode == 1) {
        GuidedBurn burn;
        burn.kexp = 2;
        written.begin(s, burn);
    }
    if (mode == 2) fly_in_vacuum(s);
    s.nstage = 4;
    s.record.Mst[1] = 2895882;
    s.record.Mst[2] = 1437402;
    s.record.Mst[3] = 344300;
    s.record.Mst[4] = 152960;
    s.dt = 1;
    for (auto _ : state) {
        step(s);
        // Back and forth keeps the state where it started.
        s.dt = -s.dt;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Step)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
