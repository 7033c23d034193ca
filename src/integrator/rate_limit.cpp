#include "integrator/rate_limit.hpp"

#include <cmath>

#include "integrator/law_step.hpp"
#include "state/vehicle.hpp"

namespace ascent {

void RateLimit::fly(SteeringLaw& law) {
    law_ = &law;
    // The law's row needs theta for its elevation there, read or not.
    Needs needs = law.needs();
    needs.row_theta = true;
    set_needs(needs);
}

void RateLimit::step(FlightState& s) {
    rate_ = s.vehicle->limits.max_attitude_rate * pi / 180;
    t0_ = s.t;
    from_ = s.attitude;
    back_ = s.dt < 0;
    back_rate_ = s.attitude_rate;
    fly_step(s, *this);
}

double RateLimit::limited(double psi, double t) const {
    if (back_) return from_ + back_rate_ * (t - t0_);
    const double reach = rate_ * (t - t0_);
    // Compared, not fmin: a law's NaN reaches the state and ends the run.
    if (psi < from_ - reach) return from_ - reach;
    if (psi > from_ + reach) return from_ + reach;
    return psi;
}

Acceleration RateLimit::thrust(FlightState& s, const Stage& x, const Forces& f, double Pq) {
    return law_->thrust_at(x, f, limited(law_->aim(s, x, f, Pq), x.t));
}

void RateLimit::record(FlightState& s, const Forces& f, double Pq, bool) {
    // Where the step's law takes the thrust at the row, before the row's
    // record may change the law (a guidance cycle): the next step turns
    // from there, so that the thrust does not jump at a row either.
    const Stage row{4, s.t, s.vx, s.vy, s.phi, s.F};
    const double flown = limited(law_->aim(s, row, f, Pq), s.t);
    if (!back_ && s.t != t0_) s.attitude_rate = (flown - from_) / (s.t - t0_);
    // Before the law's record: guidance solves from the attitude flown.
    s.attitude = flown;
    // The angle now: the limit's row moves it at once.
    law_->record(s, f, Pq, true);
    s.alpha = s.alpha + (flown - law_->elevation(s, f.beta, f.theta));
}

double RateLimit::elevation(const FlightState& s, double, double) const { return s.attitude; }

}  // namespace ascent
