#include "phases/phases.hpp"

namespace ascent {

void fly_mission(FlightState& s) {
    booster_phase(s);
    core_stage_phase(s);
    upper_stage_phase(s);
    cps_phase(s);
}

}  // namespace ascent
