#pragma once
// Figures of the vehicle that more than one phase flies with.

namespace ascent {

inline constexpr double F_core = 13923822.24;           // [N] core vacuum thrust
inline constexpr double c_core = 4420.8;                // [m/s] core effective exhaust velocity
inline constexpr double F_ullage = 115425;              // [N] ullage motors, canted 30 deg
inline constexpr double mf_ullage = 52.97157622739018;  // [kg/s] 205 kg in 3.87 s
inline constexpr double m_main = 166048;                // [kg] upper stage mainstage load
inline constexpr double v_circ_200 = 7784.245749961075;  // [m/s] circular speed at 200 km

// A burn still going after its engines would have burnt this many of the
// stage's loads has failed: the bound on every burn that ends on a test.
inline constexpr double burn_limit_loads = 4;

// [s] that bound for a load [kg] burnt at a flow [kg/s].
inline constexpr double burn_limit(double load, double flow) { return burn_limit_loads * load / flow; }

}  // namespace ascent
