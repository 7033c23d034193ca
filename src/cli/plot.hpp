#pragma once
// ascent plot: the pictures of a run, a study or a sweep, drawn by gnuplot.
// A command of the command line alone: the module draws nothing.

#include "app/commands.hpp"

namespace ascent {

// 0 when drawn; 1 also when gnuplot is missing or fails; N a run-time error N.
int run_plot(const PlotOptions& o, CommandIo& io);

}  // namespace ascent
