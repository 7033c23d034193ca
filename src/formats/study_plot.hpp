#pragma once
// Pictures of studies: a sweep's SC_M, perigee and apogee and CPS
// propellant left against the turn time, each verdict in its own mark and
// the best ringed; and a dispersion study's histograms of perigee, apogee
// and SC_M (errors against the target under guidance), each beside a
// scatter against the factor that moves it most, the failed runs beside.
// Both are read from the study's CSV file and drawn by gnuplot as `plot`
// draws a flight.

#include <string>

#include "formats/plot.hpp"
#include "io/files.hpp"

namespace ascent {

enum class StudyKind { sweep, dispersions };

// Reads the study's CSV now, so that a bad file is reported before gnuplot
// starts, and hands back the script's writer. Throws IoError.
std::function<void(TextOut&, const PlotLook&)> study_script(Files& files, const std::string& name, StudyKind kind);

}  // namespace ascent
