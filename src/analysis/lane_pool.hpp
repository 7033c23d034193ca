#pragma once
// Tasks flown side by side on one thread, each in a fiber of its own: a
// task's runs park at every step, and the pool flies the parked steps of all
// its fibers at once, a run a lane, in blocks of the vector step's width.
// A lane's figures depend on its own run alone, so the results are the same
// for any width, any number of tasks in flight and any order of parking.

#include <cstddef>
#include <functional>
#include <memory>

#include "integrator/lane_step.hpp"

namespace ascent {

// Whether this build and this CPU fly steps in lanes; else a pool flies
// its tasks one after another, each step by itself.
bool lanes_available();
// The vector unit the lanes use ("avx512f", "avx2", "portable"), or "none".
const char* lane_unit();

inline constexpr int default_lane_width = max_lanes;

// Runs a pool of `width` lanes keeps in flight, enough that every law in use
// fills its blocks while the runs stand in different phases.
inline constexpr int runs_per_lane = 4;
inline int runs_in_flight(int width) { return runs_per_lane * (width < 1 ? 1 : width > max_lanes ? max_lanes : width); }

class LanePool final : public LaneHost {
public:
    // width: lanes a block flies, 1 to max_lanes. scalar_steps: the parked
    // steps flown one by one by the scalar step, as a check of the parking
    // that gives the bytes of runs flown one at a time.
    explicit LanePool(int width = default_lane_width, bool scalar_steps = false);
    ~LanePool();
    LanePool(LanePool&&) noexcept;
    LanePool& operator=(LanePool&&) = delete;

    // Runs task(i) for i = 0 .. n-1, the runs it flies on this thread under
    // this pool. An exception of a task stops the pool taking more and
    // passes on once all in flight have ended: of the earliest index, as
    // parallel_for passes on.
    void run(std::size_t n, const std::function<void(std::size_t)>& task);

    void step(FlightState& s) override;
    void steps(FlightState& s, LaneSteps& between) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ascent
