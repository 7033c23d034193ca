#pragma once
// The wind aloft as the vehicle file gives it: points of altitude and
// horizontal speed in the flight plane, read by the air-relative velocity.

#include <cstddef>

namespace ascent {

// One point of the profile: the wind blowing from downrange (a headwind)
// at `speed`, negative for a tailwind. Between two points the speed is
// linear in altitude; below the first and above the last there is none.
struct WindPoint {
    double altitude = 0;  // [m]
    double speed = 0;     // [m/s]
};

inline constexpr std::size_t max_wind_points = 64;

}  // namespace ascent
