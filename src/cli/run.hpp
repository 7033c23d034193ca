#pragma once
// The commands as the command line runs them: each runs its request and
// writes its text (or JSON) to io.out, its files beside, and returns the
// exit status. A failed file operation takes the failure path
// (app/failure_path.hpp).

#include <string>
#include <utility>
#include <vector>

#include "app/commands.hpp"

namespace ascent {

// Exit statuses: 0 done, 1 the run was abandoned (fly), the target is out
// of reach (solve) or no turn time qualifies (sweep); N a run-time error N.
int run_fly(const FlyOptions& o, CommandIo& io);
int run_solve(const SolveOptions& o, CommandIo& io);
int run_sweep(const SweepOptions& o, CommandIo& io);
// 0 for a study however its runs ended; 1 when runs are missing from the
// files merged.
int run_dispersions(const DispersionOptions& o, CommandIo& io);
// Prints the description of the vehicle flown (io.vehicle), read from
// `name` or the shipped one when it is empty.
// `sigmas` are its [dispersions] table.
int run_vehicle(const std::string& name, const std::vector<std::pair<std::string, double>>& sigmas, CommandIo& io);
// 0 when the sizing loop converged, 1 when it cycles, diverges or leaves orbit.
int run_size(const SizeOptions& o, CommandIo& io);
// 0 when some spacecraft mass is delivered (at the confidence, when
// dispersed), 1 when none is.
int run_payload(const PayloadOptions& o, CommandIo& io);
// 0 when some spacecraft is delivered at the optimum, 1 when none is.
int run_optimize(const OptimizeOptions& o, CommandIo& io);
// 0 when every figure was traded, 1 when some could not be.
int run_trade(const TradeOptions& o, CommandIo& io);

}  // namespace ascent
