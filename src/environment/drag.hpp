#pragma once

namespace ascent {

// Drag coefficient of the whole vehicle at Mach number `Mach` (never negative).
double drag_coefficient(double Mach);

}  // namespace ascent
