#pragma once
// A run that nobody reads: no table, no files, only its result record.
// One worker owns one of these; any number of workers share the profile.

#include <optional>

#include "environment/thrust_profile.hpp"
#include "phases/mission.hpp"
#include "state/vehicle.hpp"

namespace ascent {

struct RunAnswers {
    double turn_time_s = 0;
    double maxa_deg = 0;
    bool tli = false;
    const Vehicle* vehicle = nullptr;  // the vehicle flown; nullptr: the runner's
    double max_driver_steps = 0;                // see FlightState; 0: unbounded
    std::optional<OrbitTarget> target = std::nullopt;  // closed-loop guidance to it; none: the written law
    double min_perigee_km = default_min_perigee_km;     // the verdict's lowest perigee of an orbit
    bool q_alpha = false;  // track q alpha even where the vehicle gives no reason to
};

class QuietRun {
public:
    explicit QuietRun(const ThrustProfile& profile, const Vehicle& vehicle = nominal_vehicle);
    // Flies from a fresh state, as the first run of a dialogue would.
    MissionResult fly(const RunAnswers& answers);

private:
    const ThrustProfile& profile_;
    const Vehicle& vehicle_;
};

}  // namespace ascent
