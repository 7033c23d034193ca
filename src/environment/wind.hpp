#pragma once
// The wind aloft at an altitude: the vehicle's profile, linear between its
// points and none outside them.

#include <cmath>
#include <cstddef>

#include "state/vehicle.hpp"

namespace ascent {

// [m/s] the in-plane horizontal wind from downrange (a headwind) at
// altitude `h` [m] of `v`'s profile; 0 without one. Inline: the step asks
// for it four times.
inline double headwind(const Vehicle& v, double h) {
    const std::size_t n = v.wind_points;
    if (n == 0 || !(h >= v.wind[0].altitude) || h > v.wind[n - 1].altitude) return 0;
    std::size_t i = 1;
    while (i < n - 1 && h > v.wind[i].altitude) ++i;
    if (n == 1) return v.wind[0].speed;
    const WindPoint& a = v.wind[i - 1];
    const WindPoint& b = v.wind[i];
    return a.speed + (b.speed - a.speed) * (h - a.altitude) / (b.altitude - a.altitude);
}

// [m/s] the horizontal velocity of the vehicle against the air at radius
// `r` [m] and altitude `h` [m], its inertial horizontal velocity `vx`
// [m/s] over a surface turning at `Vr` [m/s]: the air turns with the
// surface and the wind blows against the flight.
inline double air_vx(const Vehicle& v, double vx, double r, double Vr, double h) {
    const double vxa = vx - r * Vr / Re;
    return v.has_wind() ? vxa + headwind(v, h) : vxa;
}

// [rad] the path angle against the air of horizontal speed `vxa` and
// vertical `vy` [m/s]: upward when the air stands still against the vehicle.
inline double air_path(double vxa, double vy) {
    return vxa * vxa + vy * vy < 1e-12 ? pi / 2 : std::atan2(vy, vxa);
}

}  // namespace ascent
