// Whole missions, injection flown, in-process: once with every output
// discarded, once writing real files, and `fly` with and without the
// trajectory subscribed to the steps.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/commands.hpp"
#include "cli/run.hpp"
#include "app/library.hpp"
#include "dialogue/program.hpp"
#include "app/report.hpp"
#include "formats/result_json.hpp"
#include "io/files.hpp"
#include "shipped.hpp"

namespace {

using namespace ascent;

const char* const dialogue = "out.txt\n3\n8.4\ny\n-1\n";

void BM_MissionDiscarded(benchmark::State& state) {
    const std::string profile = bench::shipped_profile_text();
    for (auto _ : state) {
        MemoryFiles files(true);
        files.put("s1.dat", profile);
        DiscardSink err;
        int status = run_program(std::make_unique<StringSource>(dialogue), std::make_unique<DiscardSink>(), err, files);
        if (status != 0) state.SkipWithError("the mission failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MissionDiscarded)->Unit(benchmark::kMillisecond);

void BM_MissionRealFiles(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ascent_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "s1.dat", std::ios::binary) << bench::shipped_profile_text();
    const fs::path home = fs::current_path();
    fs::current_path(dir);
    for (auto _ : state) {
        DiskFiles files;
        DiscardSink err;
        int status = run_program(std::make_unique<StringSource>(dialogue), std::make_unique<DiscardSink>(), err, files);
        if (status != 0) state.SkipWithError("the mission failed");
    }
    fs::current_path(home);
    fs::remove_all(dir);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MissionRealFiles)->Unit(benchmark::kMillisecond);

// fly --turn-time 3 --maxa 8.4 --tli, files discarded: 0 nothing more,
// 1 with --csv, 2 with --trajectory-json.
void BM_FlyTrajectory(benchmark::State& state) {
    const std::string profile = bench::shipped_profile_text();
    FlyOptions o;
    o.turn_time_s = 3;
    o.maxa_deg = 8.4;
    o.tli = true;
    o.out = "out.txt";
    if (state.range(0) == 1) o.csv = "t.csv";
    if (state.range(0) == 2) o.trajectory_json = "t.json";
    for (auto _ : state) {
        MemoryFiles files(true);
        files.put("s1.dat", profile);
        DiscardSink err;
        CommandIo io{std::make_unique<DiscardSink>(), err, files, false, {}};
        if (run_fly(o, io) != 0) state.SkipWithError("the mission failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlyTrajectory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// What ascent.fly(3, 8.4, tli=True) runs, less Python: the run with its
// trajectory kept, its record and its event column built, the profile read
// from the disk. bench/python_bench.py times the call beside it.
void BM_FlyHost(benchmark::State& state) {
    FlyOptions o;
    o.turn_time_s = 3;
    o.maxa_deg = 8.4;
    o.tli = true;
    o.profile = ASCENT_SOURCE_DIR "/data/s1.dat";
    o.table = false;
    o.keep_trajectory = true;
    DiskFiles files;
    for (auto _ : state) {
        DiscardSink err;
        CommandIo io{std::make_unique<DiscardSink>(), err, files, false, {}};
        const FlyResult r = fly(o, io);
        benchmark::DoNotOptimize(result_json(r.mission).size());
        benchmark::DoNotOptimize(r.trajectory->event_cells().size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlyHost)->Unit(benchmark::kMillisecond);

// The check of a command's turn time against the profile, before anything
// is flown: the booster phase without output, at turn 3 s (0) and at the
// last turn the shipped profile holds, 138.9 s (1).
void BM_TurnCheck(benchmark::State& state) {
    MemoryFiles files;
    files.put("s1.dat", bench::shipped_profile_text());
    const ThrustProfile profile = ThrustProfile::read(files, "s1.dat");
    const double turn_time_s = state.range(0) == 0 ? 3 : 138.9;
    for (auto _ : state) check_turn_time(profile, nominal_vehicle, turn_time_s, "fly");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TurnCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
