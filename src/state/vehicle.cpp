/*
 * Defines the one shared vehicle as designed and builds scaled copies for dispersed runs, leaving
 * the vehicle passed in untouched.
 */
#include "state/vehicle.hpp"

namespace ascent {

const Vehicle nominal_vehicle{};

Vehicle perturbed(const Vehicle& v, const VehicleFactors& k) {
    Vehicle p = v;
    p.booster_burn_rate = v.booster_burn_rate * k.booster_thrust;
    p.booster_thrust_factor = v.booster_thrust_factor * k.booster_ve;
    p.c_booster = v.c_booster * k.booster_ve;
    p.F_core = v.F_core * k.core_thrust;
    p.c_core = v.c_core * k.core_ve;
    p.F_upper = v.F_upper * k.upper_thrust;
    p.c_upper = v.c_upper * k.upper_ve;
    // Scales ramp_time's 2 c m / F by its two factors: about 2.59 s nominally, about 2.54 s at a
    // thrust factor of 1.02.
    p.t_ramp_upper = v.t_ramp_upper * k.upper_ve / k.upper_thrust;
    p.F_cps = v.F_cps * k.cps_thrust;
    p.c_cps = v.c_cps * k.cps_ve;
    p.drag_factor = v.drag_factor * k.drag;
    p.density_factor = v.density_factor * k.density;
    return p;
}

Vehicle with_wind_scaled(const Vehicle& v, double k) {
    Vehicle p = v;
    for (std::size_t i = 0; i < v.wind_points; ++i) p.wind[i].speed = v.wind[i].speed * k;
    return p;
}

}  // namespace ascent
