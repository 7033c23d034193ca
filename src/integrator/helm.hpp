#pragma once
// What the steps of a run carry from one to the next beside the flight
// state: the law steering them, the unguided attitudes, and the results of
// pure functions the last row worked out.

#include "integrator/attitude.hpp"
#include "integrator/rate_limit.hpp"
#include "state/vehicle.hpp"

namespace ascent {

// Results of pure functions at the state the step record saw last, which
// the next step's first Runge-Kutta stage asks for again. Each is keyed on
// the exact bits of its arguments, so a hit is the very same result.
struct StepRepeats {
    static constexpr double none = __builtin_nan("");
    double h0 = none, pressure = 0, density = 0, sound_speed = 0;  // atmosphere(h0)
    double beta_vx = none, beta_vy = none, beta = 0;               // atan(vy / vx)
    double theta_vxa = none, theta_vy = none, theta = 0;           // atan(vy / vxs), the path over the surface
};

class Helm {
public:
    Helm() = default;
    Helm(const Helm&) = delete;
    Helm& operator=(const Helm&) = delete;

    // The law the steps fly: the one steering, or the rate limit flying it.
    SteeringLaw& law() const { return *law_; }
    // `next` steers from the next step on; the law it takes over from is told.
    void steer(FlightState& s, SteeringLaw& next) {
        if (steering_ == &next) return;
        steering_->leave(s);
        steering_ = &next;
        law_ = &next;
        if (s.vehicle->limits_attitude_rate()) {
            rate_limit_.fly(next);
            law_ = &rate_limit_;
        }
    }

    GravityTurn gravity_turn;
    AttitudeHold hold;
    VacuumAttitude vacuum;
    VerticalRise vertical;
    StepRepeats repeats;

private:
    RateLimit rate_limit_;
    SteeringLaw* steering_ = &hold;
    SteeringLaw* law_ = &hold;
};

}  // namespace ascent
