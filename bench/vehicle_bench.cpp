// A mission flown from the vehicle file against one flown from the
// built-in figures, the reading of the file itself, and a trade study of
// every figure.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "analysis/parallel.hpp"
#include "analysis/resize.hpp"
#include "environment/thrust_profile.hpp"
#include "dialogue/program.hpp"
#include "formats/vehicle_file.hpp"
#include "io/files.hpp"

namespace {

using namespace ascent;

std::string source_file(const char* name) {
    std::ifstream f(std::string(ASCENT_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The dialogue's mission (turn 3 s, maxa 8.4, TLI, output and data files
// discarded): 0 the built-in vehicle, 1 the shipped file read once before,
// 2 the file read anew for every mission.
void BM_MissionVehicle(benchmark::State& state) {
    const std::string profile = source_file("data/s1.dat"), description = source_file("data/vehicle.toml");
    const Vehicle from_file = parse_vehicle_text(description, "vehicle.toml").vehicle;
    for (auto _ : state) {
        MemoryFiles files(true);
        files.put("s1.dat", profile);
        DiscardSink err;
        const Vehicle& v = state.range(0) == 0 ? nominal_vehicle : from_file;
        const Vehicle fresh = state.range(0) == 2 ? parse_vehicle_text(description, "vehicle.toml").vehicle : v;
        int status = run_program(std::make_unique<StringSource>("out.txt\n3\n8.4\ny\n-1\n"), std::make_unique<DiscardSink>(),
                                 err, files, "s1.dat", {}, state.range(0) == 2 ? fresh : v);
        if (status != 0) state.SkipWithError("the mission failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MissionVehicle)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same mission with a stage at a share of its thrust, which flies step
// by step: 0 none, 1 the core throttling to hold 33 kPa, 2 a core engine
// of four out at 200 s.
void BM_MissionThrottled(benchmark::State& state) {
    const std::string profile = source_file("data/s1.dat");
    Vehicle v = nominal_vehicle;
    if (state.range(0) == 1) {
        v.limits.max_dynamic_pressure = 33000;
        v.core_min_throttle = 0.6;
    } else if (state.range(0) == 2) {
        v.core_engines = 4;
        v.engine_out = {ThrottledStage::core, 200};
    }
    for (auto _ : state) {
        MemoryFiles files(true);
        files.put("s1.dat", profile);
        DiscardSink err;
        int status = run_program(std::make_unique<StringSource>("out.txt\n3\n8.4\ny\n-1\n"), std::make_unique<DiscardSink>(),
                                 err, files, "s1.dat", {}, v);
        if (status != 0) state.SkipWithError("the mission failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MissionThrottled)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ReadVehicleFile(benchmark::State& state) {
    const std::string description = source_file("data/vehicle.toml");
    for (auto _ : state) benchmark::DoNotOptimize(parse_vehicle_text(description, "vehicle.toml"));
}
BENCHMARK(BM_ReadVehicleFile)->Unit(benchmark::kMicrosecond);

// `ascent trade --turn-time 3` over every figure, on 1 thread and on every core.
void BM_Trade(benchmark::State& state) {
    MemoryFiles files;
    files.put("s1.dat", source_file("data/s1.dat"));
    const ThrustProfile profile = ThrustProfile::read(files, "s1.dat");
    std::vector<const VehicleFigure*> figures;
    for (const VehicleFigure& f : vehicle_figures) figures.push_back(&f);
    SolveGoal goal;
    goal.turn_time_s = 3;
    goal.min_perigee_km = 100;
    const int jobs = state.range(0) == 0 ? 1 : default_jobs();
    for (auto _ : state) benchmark::DoNotOptimize(trade_figures(profile, nominal_vehicle, goal, figures, jobs));
}
BENCHMARK(BM_Trade)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
