/*
 * Turns each unguided attitude into an acceleration along the local horizontal and vertical. Every
 * law forms an angle psi from the stage's phi and a path angle or pi / 2, then passes it to one of
 * two shared force balances, with air or without. The angle of attack in s.alpha links the laws:
 * the others write it when a row is recorded, and AttitudeHold steers by it. The free functions at
 * the end hand the steering to one of the helm's own law objects.
 */
#include "integrator/attitude.hpp"

#include <cmath>

#include "integrator/helm.hpp"
#include "integrator/lane_block.hpp"
#include "integrator/law_step.hpp"

namespace ascent {

namespace {

// The attitude psi of the thrust over the local horizontal, in the air; the
// drag along the air's velocity.
inline Acceleration in_air(const Stage& x, const Forces& f, double psi) {
    // The terms in vx and vy over r arise because the local horizontal turns as the vehicle moves
    // round the Earth. The vector kernel repeats these sums in the same order of operations;
    // regrouping them here alone would let rounding part the two.
    return {(std::cos(psi) * f.Fn - std::cos(f.theta_air) * f.D) / f.Mt - x.vy * x.vx / f.r,
            (std::sin(psi) * f.Fn - std::sin(f.theta_air) * f.D) / f.Mt + x.vx * x.vx / f.r - GM / (f.r * f.r)};
}

// The attitude psi of the thrust over the local horizontal, in vacuum.
inline Acceleration in_vacuum(const Stage& x, const Forces& f, double psi) {
    // Takes the stage's F itself, not Fn, which the air laws use with the pressure loss taken off.
    const double A = x.F / f.Mt;
    return {std::cos(psi) * A - x.vy * x.vx / f.r, x.vx * x.vx / f.r + std::sin(psi) * A - GM / (f.r * f.r)};
}

}  // namespace

void GravityTurn::step(FlightState& s) { fly_step(s, *this); }
void AttitudeHold::step(FlightState& s) { fly_step(s, *this); }
void VacuumAttitude::step(FlightState& s) { fly_step(s, *this); }
void VerticalRise::step(FlightState& s) { fly_step(s, *this); }

Acceleration VerticalRise::thrust(FlightState&, const Stage& x, const Forces& f, double) {
    return in_air(x, f, x.phi + pi / 2);
}

void VerticalRise::record(FlightState& s, const Forces& f, double, bool) { s.alpha = pi / 2 - f.beta; }

double VerticalRise::elevation(const FlightState& s, double, double) const { return s.phi + pi / 2; }

Acceleration GravityTurn::thrust(FlightState&, const Stage& x, const Forces& f, double) {
    return in_air(x, f, x.phi + f.theta);
}

// Leaves phi out, since AttitudeHold adds it again: with theta 1.2 and beta 0.5, alpha is 0.7, and
// a hold taken over at that row starts at 0.7 + 0.5 + phi, the same attitude.
void GravityTurn::record(FlightState& s, const Forces& f, double, bool) { s.alpha = f.theta - f.beta; }

double GravityTurn::elevation(const FlightState& s, double, double theta) const { return s.phi + theta; }

Acceleration AttitudeHold::thrust(FlightState& s, const Stage& x, const Forces& f, double) {
    // Alpha stays fixed through the step while beta and phi are the stage's, so the thrust still
    // turns with the inertial path.
    return in_air(x, f, s.alpha + f.beta + x.phi);
}

double AttitudeHold::elevation(const FlightState& s, double beta, double) const { return s.alpha + beta + s.phi; }

Acceleration VacuumAttitude::thrust(FlightState&, const Stage& x, const Forces& f, double) {
    return in_vacuum(x, f, x.phi + f.beta);
}

void VacuumAttitude::record(FlightState& s, const Forces&, double, bool) { s.alpha = 0; }

double VacuumAttitude::elevation(const FlightState& s, double beta, double) const { return s.phi + beta; }

// LaneLaw has no value for the vertical rise, so VerticalRise leaves this method to its base.
bool GravityTurn::lane_law(const FlightState&, LaneLaw& kind) const {
    kind = LaneLaw::gravity_turn;
    return true;
}

bool AttitudeHold::lane_law(const FlightState&, LaneLaw& kind) const {
    kind = LaneLaw::hold;
    return true;
}

bool VacuumAttitude::lane_law(const FlightState&, LaneLaw& kind) const {
    kind = LaneLaw::vacuum;
    return true;
}

// Each aim must give the same angle as its law's thrust, so that thrust_at of it yields the same
// acceleration.
double GravityTurn::aim(FlightState&, const Stage& x, const Forces& f, double) { return x.phi + f.theta; }
double AttitudeHold::aim(FlightState& s, const Stage& x, const Forces& f, double) { return s.alpha + f.beta + x.phi; }
double VacuumAttitude::aim(FlightState&, const Stage& x, const Forces& f, double) { return x.phi + f.beta; }

Acceleration GravityTurn::thrust_at(const Stage& x, const Forces& f, double psi) const { return in_air(x, f, psi); }
Acceleration AttitudeHold::thrust_at(const Stage& x, const Forces& f, double psi) const { return in_air(x, f, psi); }
Acceleration VacuumAttitude::thrust_at(const Stage& x, const Forces& f, double psi) const { return in_vacuum(x, f, psi); }
double VerticalRise::aim(FlightState&, const Stage& x, const Forces&, double) { return x.phi + pi / 2; }
Acceleration VerticalRise::thrust_at(const Stage& x, const Forces& f, double psi) const { return in_air(x, f, psi); }

// Asking again for the law already steering changes nothing, as steer returns at once.
void follow_path(FlightState& s) { s.helm->steer(s, s.helm->gravity_turn); }
void rise_vertically(FlightState& s) { s.helm->steer(s, s.helm->vertical); }
void hold_attitude(FlightState& s) { s.helm->steer(s, s.helm->hold); }
void fly_in_vacuum(FlightState& s) { s.helm->steer(s, s.helm->vacuum); }

}  // namespace ascent
