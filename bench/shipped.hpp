#pragma once
// What the benchmarks fly: the shipped profile, read once from the source
// tree, and the payload goal most of them time.

#include <string>

#include "analysis/payload.hpp"
#include "environment/thrust_profile.hpp"

namespace ascent::bench {

// The bytes of data/s1.dat.
std::string shipped_profile_text();
// Read from those bytes, as a command reads its profile.
ThrustProfile shipped_profile();
// Closed-loop guidance to 200x200 at turn time 3 s.
PayloadGoal guided_to_200x200();

}  // namespace ascent::bench
