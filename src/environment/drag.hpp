#pragma once
// The drag coefficient of the whole vehicle against Mach, as pieces of
// straight lines.

#include <cstddef>

namespace ascent {

// One piece of the drag coefficient curve: from Mach `from` (exclusive, the
// first from 0 inclusive) to Mach `to` (inclusive; the last piece holds for
// every Mach above its start), falling linearly from `cd` by `drop` for
// every `per` of Mach. A Mach on a boundary takes the piece that ends there.
// The slope is kept as the two figures it was written with, which round
// differently from their quotient.
struct DragSegment {
    double from = 0, to = 0;  // [Mach]
    double cd = 0;            // at `from`
    double drop = 0;          // 0: constant
    double per = 1;           // [Mach]
};

inline constexpr std::size_t max_drag_segments = 16;

// The coefficient at Mach number `Mach` of the curve seg[0 .. n-1], n >= 1
// (never negative for a curve that passes Vehicle's checks). Inline: the
// step asks for it four times.
inline double drag_coefficient(const DragSegment* seg, std::size_t n, double Mach) {
    const DragSegment* last = seg + (n - 1);
    while (seg != last && Mach > seg->to) ++seg;
    return seg->drop == 0 ? seg->cd : seg->cd - (Mach - seg->from) * seg->drop / seg->per;
}

}  // namespace ascent
