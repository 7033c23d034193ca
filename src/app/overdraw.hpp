#pragma once
// A profile that burns more than a booster's load before the separation:
// the dialogue warns of it; the commands refuse it unless told to fly it.

#include <string>

namespace ascent {

class ThrustProfile;
struct Vehicle;

// What is wrong with flying `profile` on the boosters of `v`, or "".
std::string overdraw_problem(const ThrustProfile& profile, const Vehicle& v);
// Throws that problem as a run-time error (invalid data, 106) unless `allow`.
void refuse_overdraw(const ThrustProfile& profile, const Vehicle& v, bool allow);

}  // namespace ascent
