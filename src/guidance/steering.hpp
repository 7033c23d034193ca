#pragma once
// The steering laws of the guided burns behind one small interface: told
// of a burn when it starts, a law takes the run's helm, steers the steps
// (integrator/steering_law.hpp) and says how much speed the burn has still
// to gain before cutoff. The phases choose when to burn and fly the plan's
// event times; they do not know how a law steers, nor does the step. A new
// law is a new file.

#include <cmath>

#include "integrator/steering_law.hpp"

namespace ascent {

// The accelerations at a stage with the thrust at elevation psi [rad] above
// the local horizontal, the drag along the air-relative velocity.
inline Acceleration guided_thrust(const Stage& x, const Forces& f, double psi) {
    return {(std::cos(psi) * f.Fn - f.vxa * f.D / f.Va) / f.Mt - x.vy * x.vx / f.r,
            (std::sin(psi) * f.Fn - x.vy * f.D / f.Va) / f.Mt + x.vx * x.vx / f.r - GM / (f.r * f.r)};
}

// A stretch of the burns ahead as a law may model them: constant vacuum
// thrust from a start mass, or a coast when F is 0.
struct ThrustSegment {
    double F = 0;         // [N] vacuum thrust
    double c = 0;         // [m/s] effective exhaust velocity
    double m = 0;         // [kg] mass at its start
    double duration = 0;  // [s]; the last segment's is open, ended by the cutoff
};

// What a phase tells the law when a guided burn starts. The first segment
// is the burn itself from the current state (its mass the state's).
struct GuidedBurn {
    static constexpr int max_segments = 3;
    ThrustSegment segment[max_segments];
    int segments = 1;
    // This burn meets the target orbit; else a later burn completes it.
    bool final = false;
    // The stage may reach the orbit alone, before the first segment ends,
    // and cut off there; else it burns out and the burn of the last segment
    // completes the orbit.
    bool ends_early = false;
    // The burn before planned this one as its last segment: flown as that
    // plan goes on, to the target's perigee, not along the velocity.
    bool planned = false;
    double v_cut = 0;  // [m/s] the written law's cutoff speed; 0: the burn ends on its propellant
    double kexp = 1;   // the written law's guidance exponent
};

class Steering : public SteeringLaw {
public:
    // Whether the dialogue's maximum angle of attack is asked for.
    virtual bool uses_maxa() const = 0;
    // A guided burn starts at s's state: the law steers the steps from now on.
    virtual void begin(FlightState& s, const GuidedBurn& burn) = 0;
    // [m/s] the speed the burn has still to gain at s; below 0 once the
    // cutoff is passed. The phases step until then, step back and size the
    // last step by the rocket equation for it.
    virtual double to_gain(const FlightState& s) const = 0;
    // [m/s] what to_gain would say at s once `burn` began there, without
    // beginning it.
    virtual double to_gain_of(const FlightState& s, const GuidedBurn& burn) const = 0;

protected:
    using SteeringLaw::SteeringLaw;
};

}  // namespace ascent
