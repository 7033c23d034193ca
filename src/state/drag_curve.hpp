#pragma once
// The vehicle's drag coefficient against Mach, as pieces of straight lines:
// figures of the vehicle, read by the drag model.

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

}  // namespace ascent
