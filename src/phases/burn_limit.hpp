#pragma once
// The bound on every burn that ends on a test: the one figure the phases
// fly by besides the vehicle's own.

namespace ascent {

// A burn still going after its engines would have burnt this many of the
// stage's loads has failed: the bound on every burn that ends on a test.
inline constexpr double burn_limit_loads = 4;

// [s] that bound for a load [kg] burnt at a flow [kg/s].
inline constexpr double burn_limit(double load, double flow) { return burn_limit_loads * load / flow; }

}  // namespace ascent
