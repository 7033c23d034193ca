/*
 * Flies one mission from a flight state built anew for the call and hands back only its result, so
 * no flight state carries over from one call to the next.
 */
#include "analysis/quiet_run.hpp"

#include <memory>

#include "environment/atmosphere.hpp"
#include "integrator/lane_step.hpp"

namespace ascent {

QuietRun::QuietRun(const ThrustProfile& profile, const Vehicle& vehicle)
    : profile_(profile), vehicle_(vehicle) {}

MissionResult QuietRun::fly(const RunAnswers& answers) {
    auto s = std::make_unique<FlightState>();
    s->air = &standard_atmosphere();
    s->profile = &profile_;
    s->vehicle = answers.vehicle != nullptr ? answers.vehicle : &vehicle_;
    // Needs s->vehicle set first: the default bound is worked out for the vehicle flown, which may
    // be the one in `answers`.
    s->max_driver_steps = answers.max_driver_steps > 0 ? answers.max_driver_steps : driver_steps_for(*s->vehicle);
    s->track_maxima = true;
    s->q_alpha_asked = answers.q_alpha;
    s->lane = lane_host();
    s->turn_time = answers.turn_time_s;
    FixedPilot pilot(answers.maxa_deg, answers.tli, answers.target);
    return fly_mission(*s, pilot, answers.min_perigee_km);
}

}  // namespace ascent
