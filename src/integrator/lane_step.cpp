/*
 * Moves a run's flight state between its own FlightState and one lane of a LaneBlock, and keeps
 * the thread's current lane host. A run that passes lane_law_of is copied in by gather_lane; once
 * the block has been flown, finish_lane copies the results back, throws if the step ended the run,
 * and otherwise completes the row. The lane index must be the same on both sides.
 */
#include "integrator/lane_step.hpp"

#include "integrator/helm.hpp"
#include "integrator/law_step.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace {

// Each thread has its own, null until a LaneScope sets it.
thread_local LaneHost* current_host = nullptr;

}  // namespace

LaneHost* lane_host() { return current_host; }

// Keeps the host it replaces, so scopes nest; they must end in reverse order, on the thread that
// opened them.
LaneScope::LaneScope(LaneHost* host) : outer_(current_host) { current_host = host; }
LaneScope::~LaneScope() { current_host = outer_; }

// The lanes' kernel knows no wind and burns every stage at full share: a
// run with either flies step by step.
bool lane_law_of(const FlightState& s, LaneLaw& law) {
    // The law is asked last, so share or wind rules the lane out without calling it.
    return !s.share.on && !s.vehicle->has_wind() && s.helm->law().lane_law(s, law);
}

void gather_lane(const FlightState& s, LaneBlock& b, int l) {
    b.t[l] = s.t;
    b.dt[l] = s.dt;
    b.vx[l] = s.vx;
    b.h0[l] = s.h0;
    b.vy[l] = s.vy;
    b.r0[l] = s.r0;
    b.phi[l] = s.phi;
    b.m0[l] = s.m0;
    b.mf[l] = s.mf;
    b.F[l] = s.F;
    b.dV[l] = s.dV;
    b.dFdt[l] = s.dFdt;
    b.dmfdt[l] = s.dmfdt;
    b.pitch_rate[l] = s.pitch_rate;
    b.Ae[l] = s.Ae;
    b.Sref[l] = s.Sref;
    b.Vr[l] = s.Vr;
    b.Me[l] = s.Me;
    const Vehicle& v = *s.vehicle;
    b.density_factor[l] = v.density_factor;
    b.drag_factor[l] = v.drag_factor;
    b.drag[l] = v.drag;
    b.drag_segments[l] = static_cast<int>(v.drag_segments);
    b.read[l] = s.reports != nullptr || s.track_q_alpha;
    b.alpha[l] = s.alpha;
    b.maxa[l] = s.maxa;
    // Figures kept with the inputs they came from: a first stage whose inputs match bit for bit
    // reuses them.
    const StepRepeats& rep = s.helm->repeats;
    b.rep_h0[l] = rep.h0;
    b.rep_pressure[l] = rep.pressure;
    b.rep_density[l] = rep.density;
    b.rep_sound_speed[l] = rep.sound_speed;
    b.rep_beta_vx[l] = rep.beta_vx;
    b.rep_beta_vy[l] = rep.beta_vy;
    b.rep_beta[l] = rep.beta;
    b.rep_theta_vxa[l] = rep.theta_vxa;
    b.rep_theta_vy[l] = rep.theta_vy;
    b.rep_theta[l] = rep.theta;
    s.helm->law().to_lane(s, b, l);
}

// Just the ten figures a step integrates; dt, the rates and the vehicle's figures stay as s has
// them.
void take_lane_state(FlightState& s, const LaneBlock& b, int l) {
    s.t = b.t[l];
    s.vx = b.vx[l];
    s.h0 = b.h0[l];
    s.vy = b.vy[l];
    s.r0 = b.r0[l];
    s.phi = b.phi[l];
    s.m0 = b.m0[l];
    s.mf = b.mf[l];
    s.F = b.F[l];
    s.dV = b.dV[l];
}

void finish_lane(FlightState& s, const LaneBlock& b, int l) {
    // Before the switch, so that a run abandoned here holds the state after the step, as
    // fly_step_in leaves it.
    take_lane_state(s, b, l);
    switch (b.end[l]) {
        case LaneEnd::flown:
            break;
        case LaneEnd::not_finite:
            throw RunAbandoned(step_detail::not_finite);
        case LaneEnd::hit_ground:
            throw RunAbandoned(step_detail::hit_ground);
        case LaneEnd::thrust_reversed:
            throw RunAbandoned(step_detail::thrust_reversed);
    }
    // Reached by a flown lane alone; an abandoned one keeps its old repeats and gets no row.
    StepRepeats& rep = s.helm->repeats;
    rep.h0 = b.rep_h0[l];
    rep.pressure = b.rep_pressure[l];
    rep.density = b.rep_density[l];
    rep.sound_speed = b.rep_sound_speed[l];
    rep.beta_vx = b.rep_beta_vx[l];
    rep.beta_vy = b.rep_beta_vy[l];
    rep.beta = b.rep_beta[l];
    rep.theta_vxa = b.rep_theta_vxa[l];
    rep.theta_vy = b.rep_theta_vy[l];
    rep.theta = b.rep_theta[l];
    lane_record(s, b, l);
}

}  // namespace ascent
