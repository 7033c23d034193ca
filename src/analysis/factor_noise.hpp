#pragma once
// How far a payload trade's factor can be trusted: the factor again over
// half its step. For a payload that is smooth in the figure the two
// differences agree to the square of the step; one that moves in teeth
// (an event found only to a fraction of a step, whose time jumps as the
// figure changes) puts a different number of teeth in each.

#include <vector>

#include "analysis/payload.hpp"

namespace ascent {

struct FactorNoise {
    double per_unit_kg = 0;  // how far the factor moves when its step is halved
    // By more than noisy_factor_share of the factor, and by more than the
    // search's own noise at the four ends could make it.
    bool noisy = false;
};

inline constexpr double noisy_factor_share = 0.1;

// For each row of payload_trade(profile, v, goal, ...), in its order; 0 and
// not noisy for a row that is not valid or whose half step cannot fly. The
// same for any number of jobs; a signal throws Interrupted.
std::vector<FactorNoise> payload_factor_noise(const ThrustProfile& profile, const Vehicle& v, const PayloadGoal& goal,
                                              const std::vector<PayloadTradeRow>& rows, int jobs);

}  // namespace ascent
