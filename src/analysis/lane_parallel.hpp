#pragma once
// A study's runs on every core, and on each core side by side in the lanes
// of a pool (lane_pool.hpp), or, exact, one at a time with the scalar step,
// which gives the bytes of `ascent fly` for the same answers.

#include <algorithm>
#include <cstddef>

#include "analysis/lane_pool.hpp"
#include "analysis/parallel.hpp"

namespace ascent {

struct LaneChoice {
    bool exact = false;              // every step by itself, the scalar way
    int width = default_lane_width;  // lanes of a block
};

// Calls fn(i) for i = 0 .. n-1 as parallel_for does (the same order, ticks
// and stop, counted in indices), each thread flying its share in a lane pool.
template <class Fn, class Tick>
ParallelStop parallel_lanes(std::size_t n, int jobs, Order order, const LaneChoice& lanes, Fn fn, Tick tick) {
    if (lanes.exact || !lanes_available())
        return parallel_for(n, jobs, order, [] { return 0; }, [&](std::size_t i, int&) { fn(i); }, tick);
    // A piece is as many runs as a pool keeps in flight: they start
    // together and stand in the same phases most of the way, which fills
    // the blocks of each law, and the threads share the pieces to the end.
    const std::size_t piece = static_cast<std::size_t>(runs_in_flight(lanes.width));
    const std::size_t pieces = (n + piece - 1) / piece;
    auto first = [&](std::size_t c) { return c * piece; };
    auto end = [&](std::size_t c) { return std::min(n, (c + 1) * piece); };
    ParallelStop stop = parallel_for(
        pieces, jobs, order, [&] { return LanePool(lanes.width); },
        [&](std::size_t c, LanePool& pool) {
            const std::size_t from = first(c);
            pool.run(end(c) - from, [&](std::size_t k) { fn(from + k); });
        },
        [&](const ParallelProgress& p) {
            ParallelProgress q;
            q.total = n;
            q.prefix = std::min(n, p.prefix * piece);
            q.finished = std::min(n, p.finished * piece);
            tick(static_cast<const ParallelProgress&>(q));
        });
    if (!stop.finished.empty()) {
        std::vector<bool> finished(n);
        for (std::size_t c = 0; c < pieces; ++c)
            for (std::size_t i = first(c); i < end(c); ++i) finished[i] = stop.finished[c];
        stop.finished = std::move(finished);
    }
    return stop;
}

}  // namespace ascent
