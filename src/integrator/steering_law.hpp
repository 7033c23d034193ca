#pragma once
// What the step asks of the law that steers it. At every Runge-Kutta stage
// the step works out the forces the law needs and asks it for the
// accelerations; at every row the law updates the row's angle of attack.
// The step knows no law by name: the phases hand the run's helm (helm.hpp)
// the law that steers from then on, and a law keeps its own figures.

#include <cstdint>

#include "state/flight_state.hpp"

namespace ascent {

struct LaneBlock;
enum class LaneLaw : std::uint8_t;

// Quantities of the air-relative motion and the forces at one state. The
// steering flies by the path over the turning surface (vxs, theta), which
// knows no wind; drag, q and the angle of attack against the air go by the
// air's velocity (vxa, Va, theta_air), which has it. Without a wind the two
// are the same.
struct Forces {
    double r;          // [m]
    double Mt;         // [kg]
    double beta;       // [rad]
    double vxa;        // [m/s] horizontal, against the air
    double Va;         // [m/s] against the air
    double theta;      // [rad] of the path over the turning surface
    double Fn;         // [N]
    double D;          // [N]
    double vxs;        // [m/s] horizontal, over the turning surface
    double theta_air;  // [rad] of the path against the air; set with theta where a law flies by it
};

// The arguments of one Runge-Kutta stage.
struct Stage {
    int i;     // 1 to 4; the first flies the state the last row saw
    double t;  // [s]
    double vx, vy, phi, F;  // [m/s], [m/s], [rad], [N]
};

struct Acceleration {
    double ax, ay;  // [m/s^2] horizontal and vertical
};

class SteeringLaw {
public:
    // What the step works out of the air for the law.
    struct Needs {
        bool air = true;            // false: flown in vacuum, without pressure, drag or air-relative motion
        bool stage_theta = false;   // the air-relative path angle at every stage
        bool row_theta = false;     // the air-relative path angle at every row, read or not
    };

    virtual ~SteeringLaw() = default;
    const Needs& needs() const { return needs_; }
    // One Runge-Kutta step of s and its row under this law. A final law
    // overrides it with fly_step(s, *this) (integrator/law_step.hpp), which
    // calls its stages directly.
    virtual void step(FlightState& s);
    // The accelerations at a stage. f holds what needs() asks for (in
    // vacuum: r, Mt and beta alone); Pq [Pa] is the stage's dynamic pressure.
    virtual Acceleration thrust(FlightState& s, const Stage& x, const Forces& f, double Pq) = 0;
    // At the row after the state update: sets s.alpha. `read`: someone reads
    // the row (theta is worked out then).
    virtual void record(FlightState& s, const Forces& f, double Pq, bool read) = 0;
    // [rad] The elevation of the thrust at the row, as the step flies it.
    virtual double elevation(const FlightState& s, double beta, double theta) const = 0;
    // Another law takes over from this one.
    virtual void leave(FlightState&) {}

    // For a rate limit that flies the law (rate_limit.hpp): [rad] the
    // elevation above the local horizontal the law asks for at a stage, as
    // thrust() would fly it, and the accelerations with the thrust at psi.
    // A law that says neither abandons a run whose vehicle limits the rate.
    virtual double aim(FlightState& s, const Stage& x, const Forces& f, double Pq);
    virtual Acceleration thrust_at(const Stage& x, const Forces& f, double psi) const;

    // Flying in a vector step's lanes (lane_block.hpp): whether the next
    // step of s can, and as which law there; else it flies one by one.
    virtual bool lane_law(const FlightState&, LaneLaw&) const { return false; }
    // The law's own figures into lane `lane` of b.
    virtual void to_lane(const FlightState&, LaneBlock&, int) const {}
    // record(), for a row the vector step has worked out in lane `lane` of b.
    virtual void record_lane(FlightState& s, const LaneBlock&, int, const Forces& f, double Pq, bool read) {
        record(s, f, Pq, read);
    }

protected:
    explicit SteeringLaw(Needs needs) : needs_(needs) {}
    void set_needs(const Needs& needs) { needs_ = needs; }

private:
    Needs needs_;
};

}  // namespace ascent
