#pragma once
// A run whose steps a host flies in the lanes of a vector step, side by
// side with other runs'. The run's step hands itself to the host, which
// gathers the lanes of many runs into blocks (lane_block.hpp), flies them
// at once and hands each back its state and row, as its own step would
// have left them.

#include "integrator/lane_block.hpp"
#include "state/flight_state.hpp"

namespace ascent {

// What a run does between the steps of a series (fly_steps): it may change
// s, and says whether another step follows.
class LaneSteps {
public:
    virtual bool more(FlightState& s) = 0;

protected:
    ~LaneSteps() = default;
};

class LaneHost {
public:
    // Flies one step of s, and its row, as step() does.
    virtual void step(FlightState& s) = 0;
    // Flies steps of s, each followed by `between`, until it says no:
    // do step(s); while (between.more(s)); an exception of either passes on.
    virtual void steps(FlightState& s, LaneSteps& between) = 0;

protected:
    ~LaneHost() = default;
};

// Whether the next step of s can fly in a lane, and as which law.
bool lane_law_of(const FlightState& s, LaneLaw& law);
// s's figures into lane `lane` of b.
void gather_lane(const FlightState& s, LaneBlock& b, int lane);
// The state after the vector step, alone.
void take_lane_state(FlightState& s, const LaneBlock& b, int lane);
// The state after the vector step and the rest of its row; throws
// RunAbandoned, as the step would, for a lane the step ended.
void finish_lane(FlightState& s, const LaneBlock& b, int lane);
// The row of a lane the vector step has worked out (step_record.cpp).
void lane_record(FlightState& s, const LaneBlock& b, int lane);

// The host the runs built on this thread fly their steps with, while one is
// set: the studies' runs are built inside the fibers of a host.
LaneHost* lane_host();
class LaneScope {
public:
    explicit LaneScope(LaneHost* host);
    ~LaneScope();
    LaneScope(const LaneScope&) = delete;
    LaneScope& operator=(const LaneScope&) = delete;

private:
    LaneHost* outer_;
};

}  // namespace ascent
