#pragma once
// The result records as JSON objects for scripts. Keys are stable and carry
// their unit; numbers are written at full precision.

#include <nlohmann/json.hpp>

#include "analysis/solve.hpp"
#include "analysis/sweep.hpp"
#include "phases/mission.hpp"

namespace ascent {

// JSON has no infinity or NaN: such a figure is null.
nlohmann::ordered_json json_number(double x);

nlohmann::ordered_json result_json(const MissionResult& r);
// Why a run recommends no angle of attack (none flown, or the secant step
// leaves (-90, 90) deg); nullptr when it recommends one.
const char* recommended_maxa_none(const MissionResult& r);
nlohmann::ordered_json verdict_json(const Verdict& v);
nlohmann::ordered_json solve_json(const SolveResult& r, double turn_time_s);
nlohmann::ordered_json sweep_json(const SweepResult& r);
// A row's object in the sweep's "runs", and the sweep's object made of
// such objects (in the order of r's rows) and of r's best.
nlohmann::ordered_json sweep_row_json(const SweepRow& row);
nlohmann::ordered_json sweep_json(nlohmann::ordered_json runs, const SweepResult& r);

}  // namespace ascent
