#pragma once
// The thrust of a vehicle that limits how fast it turns: whichever law
// steers, the rate limit flies it. Each Runge-Kutta stage at time t of a
// step from t0 flies the elevation the law asks for, held within
// rate |t - t0| of the attitude flown at the step's start, so that a step
// is one law, a function of time, and the row's attitude is where it took
// the thrust. A step back retraces the attitude of the step it undoes.
// The law's angle of attack is moved by as much as the limit moved its
// thrust: a law that reads the angle flown (the attitude held, the written
// law's gain, the guidance's speed to gain) reads the one flown, and
// closed-loop guidance solves each cycle for the law it flies once the
// thrust has turned to it from the attitude flown (linear_tangent.hpp).

#include "integrator/steering_law.hpp"

namespace ascent {

class RateLimit final : public SteeringLaw {
public:
    RateLimit() : SteeringLaw({}) {}
    // `law` steers from the next step on, through the limit.
    void fly(SteeringLaw& law);

    void step(FlightState& s) override;
    Acceleration thrust(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    void record(FlightState& s, const Forces& f, double Pq, bool read) override;
    double elevation(const FlightState& s, double beta, double theta) const override;
    double aim(FlightState& s, const Stage& x, const Forces& f, double Pq) override { return law_->aim(s, x, f, Pq); }
    Acceleration thrust_at(const Stage& x, const Forces& f, double psi) const override {
        return law_->thrust_at(x, f, psi);
    }

private:
    // [rad] the elevation flown at t when the law asks for psi.
    double limited(double psi, double t) const;

    SteeringLaw* law_ = nullptr;
    // Of the step under way.
    double rate_ = 0;   // [rad/s]
    double t0_ = 0;     // [s] its start
    double from_ = 0;   // [rad] the attitude flown at t0
    bool back_ = false;
    double back_rate_ = 0;  // [rad/s] the attitude a step back turns at
};

}  // namespace ascent
