#pragma once
// The drag coefficient of the whole vehicle against Mach, as pieces of
// straight lines.

#include <cstddef>

#include "state/drag_curve.hpp"
#include "state/vehicle.hpp"

namespace ascent {

// The coefficient at Mach number `Mach` of the curve seg[0 .. n-1], n >= 1
// (never negative for a curve that passes Vehicle's checks). Inline: the
// step asks for it four times.
inline double drag_coefficient(const DragSegment* seg, std::size_t n, double Mach) {
    const DragSegment* last = seg + (n - 1);
    while (seg != last && Mach > seg->to) ++seg;
    return seg->drop == 0 ? seg->cd : seg->cd - (Mach - seg->from) * seg->drop / seg->per;
}

// The drag coefficient of `v` at Mach number `Mach` (never negative).
inline double drag_coefficient(const Vehicle& v, double Mach) { return drag_coefficient(v.drag, v.drag_segments, Mach); }

}  // namespace ascent
