#include <cmath>
#include <memory>
#include <string>

#include "environment/atmosphere.hpp"
#include "environment/thrust_profile.hpp"
#include "integrator/attitude.hpp"
#include "integrator/helm.hpp"
#include "integrator/drivers.hpp"
#include "integrator/event_step.hpp"
#include "integrator/step.hpp"
#include "integrator/throttle.hpp"
#include "integrator/reports.hpp"
#include "io/failure.hpp"
#include "io/shortest.hpp"
#include "phases/mission.hpp"
#include "phases/phases.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace {

constexpr double sidereal_day = 86164.09;     // [s]

// What lives for one call of the phase.
struct Booster {
    FlightState& s;
    const Vehicle& v;
    std::size_t next = 0;             // the profile record to read next
    double tb = 0, Fb = 0;            // [s], [N] last record read
    double tb_prev = 0, Fb_prev = 0;  // the record before
    double mb_used = 0;               // [kg] propellant burnt by one booster
    double loss0 = 0;                 // [N] pressure thrust loss at sea level
    double turn_end = -1;             // [s] of "End turn.", once flown

    void next_booster_record() {
        tb_prev = tb;
        Fb_prev = Fb;
        const BoosterRecord& r = s.profile->record(next++);
        tb = r.t;
        Fb = thrust(r);
        s.dt = tb - tb_prev;
        if (s.dt > 1 && s.reports != nullptr) s.reports->warning(s, "Error! Booster time increments must be at most 1 second");
        s.dFdt = 2 * (Fb - Fb_prev) / s.dt;
        s.dmfdt = -s.dFdt / v.c_booster;
        mb_used = mb_used + (Fb + Fb_prev) * 0.5 * s.dt / v.c_booster;
    }

    // [N] of one booster at record r's time.
    double thrust(const BoosterRecord& r) const {
        if (v.booster_burn_rate == 1) return r.F * v.booster_thrust_factor;
        return s.profile->thrust_at(r.t * v.booster_burn_rate) * v.booster_burn_rate * v.booster_thrust_factor;
    }

    void step_records() {
        next_booster_record();
        s.tleft = s.tleft - s.dt;
        if (s.tleft > 0)
            fly_steps(s, [this](FlightState& x) {
                next_booster_record();
                x.tleft = x.tleft - x.dt;
                return x.tleft > 0;
            });
        const double rec = s.dt;
        s.dt = s.dt + s.tleft;
        step(s);
        s.dt = rec - s.dt;
    }

    void pad_row(double a) {
        if (s.reports != nullptr) s.reports->row(s, {StepKind::pad, a, s.Vr, pi / 2, 0, pi / 2, 0, 0, pi / 2});
    }
};

}  // namespace

double booster_propellant_burnt(const ThrustProfile& profile, const Vehicle& v) {
    try {
        return profile.impulse_until(v.t_separation) * v.booster_thrust_factor / v.c_booster;
    } catch (const IoError&) {
        return std::nan("");
    }
}

PadForce pad_force(const FlightState& s, double loss0) {
    const double g_pad = s.air->g_pad;
    return {-g_pad * s.dmfdt / 2, -g_pad * s.mf + s.dFdt, s.F - loss0 - (s.Me + s.m0) * g_pad};
}

double PadForce::root() const { return (std::sqrt(B * B - 4 * A * C) - B) / (2 * A); }

namespace {

// The phase up to the end of the turn; `b` goes on to the separation.
void booster_turn(FlightState& s, Booster& b) {
    s.phase = "booster";
    const Vehicle& v = *s.vehicle;
    const double g_pad = s.air->g_pad;

    s.nstage = 4;
    s.record.Mst[4] = v.M_cps_stack();
    s.record.Mst[3] = s.record.Mst[4] + v.M_upper();
    s.record.Mst[2] = s.record.Mst[3] + v.M_core();
    s.record.Mst[1] = s.record.Mst[2] + v.M_boosters();
    s.record.M_liftoff = s.record.Mst[1];
    s.record.Cst[4] = v.S_body;
    s.record.Cst[3] = v.S_body;
    s.record.Cst[2] = v.S_body + v.S_core_extra;
    s.record.Cst[1] = (v.S_booster - v.S_booster_hidden) * 2 + s.record.Cst[2];
    for (int i = 1; i <= s.nstage; ++i) {
        s.record.Fmax[i] = g_pad * s.record.Mst[i];
        s.record.tFmax[i] = 0;
    }
    s.Sref = s.record.Cst[1];
    s.Ae = v.Ae_boosters() + v.Ae_core;
    b.loss0 = s.Ae * v.p_pad;
    s.m0 = v.core_load + 2 * v.booster_load;
    s.Me = s.record.Mst[1] - s.m0;
    s.t = 0;

    // The part of the orbital speed that the Earth's rotation supplies.
    const double lat = v.latitude * pi / 180;
    const double inc = v.inclination * pi / 180;
    s.Vr = std::cos(lat) * 2 * pi * Re / sidereal_day;
    const double k = std::cos(lat) / std::cos(inc);
    const double az_east = pi / 2 - std::atan(1 / std::sqrt(k * k - 1));
    const double v_rel = std::sqrt(s.Vr * s.Vr + v.v_circ * v.v_circ - 2 * s.Vr * v.v_circ * std::cos(az_east));
    s.Vr = v.v_circ - v_rel;

    s.vx = s.Vr;
    s.h0 = 0;
    s.vy = 0;
    s.r0 = 0;
    s.phi = 0;
    s.attitude = pi / 2;
    s.attitude_rate = 0;
    s.dmfdt = 0;
    s.dFdt = 0;
    s.dV = 0;
    s.F = v.F_core;
    s.mf = -s.F / v.c_core;
    share_stage(s, ThrottledStage::core);
    // An engine out from ignition burns on the others from the pad.
    if (s.share.on) engine_out_due(s);
    b.pad_row(g_pad);

    const BoosterRecord& first = s.profile->record(b.next++);
    b.tb = first.t;
    b.Fb = b.thrust(first);
    s.dt = b.tb;
    s.dFdt = 2 * b.Fb / s.dt;
    s.dmfdt = -s.dFdt / v.c_booster;
    b.mb_used = b.Fb * 0.5 * s.dt / v.c_booster;

    const PadForce pad = pad_force(s, b.loss0);
    // A core engine that lifts the vehicle at ignition leaves no pad phase:
    // the vehicle is at fault, not the profile. No figure of the run in the
    // words: a study counts its runs by them.
    if (pad.C >= 0)
        throw data_error("the vehicle lifts off at ignition, before the first record of " + s.profile->name() +
                         ": its core thrust less the pad loss is more than its weight");
    s.t = pad.root();
    // Outside the first interval the pad rows and all that follows are meaningless.
    if (!(s.t > 0 && s.t <= b.tb)) {
        // A fixed vehicle's spacecraft is a question asked of it, not a fault
        // of the profile: a run that cannot lift it ends as a run.
        if (v.fixed)
            throw RunAbandoned("Error! The vehicle with its " + shortest_text(v.M_sc) +
                               " kg spacecraft is too heavy to lift off on " + s.profile->name() + ".");
        throw s.profile->invalid(0, "the first record is too weak to lift off");
    }
    const double t2 = s.t * s.t;  // the square first: (dmfdt * t) * t rounds differently
    s.m0 = s.m0 + s.mf * s.t + s.dmfdt * t2 / 2;
    s.F = s.F + s.dFdt * s.t;
    s.mf = s.mf + s.dmfdt * s.t;
    b.pad_row((s.F - b.loss0) / (s.Me + s.m0));

    s.dt = s.dt - s.t;
    s.pitch_rate = 0;
    if (v.has_wind())
        rise_vertically(s);
    else
        follow_path(s);
    step(s);
    s.record.F_liftoff = s.F - b.loss0;
    s.record.a_liftoff = s.record.F_liftoff / (s.Me + s.m0);

    // Vertical rise, one record a step.
    b.next_booster_record();
    fly_steps(s, [&](FlightState& x) {
        if (x.h0 > v.h_pitch) return false;
        b.next_booster_record();
        return true;
    });

    // Bracket the pitch-over altitude to a hundredth of the record interval.
    s.dt = -s.dt;
    step(s);
    s.tleft = -s.dt;
    s.dt = -s.dt / 10;
    s.htarget = v.h_pitch;
    step_to_altitude(s);
    s.dt = -s.dt / 10;
    step_to_altitude(s);
    if (v.events == EventMethod::exact) {
        // The rest of the way to the altitude itself, within that hundredth.
        s.dt = event_step(s, -s.dt, [](const FlightState& x) { return x.h0 - x.vehicle->h_pitch; });
        if (s.dt > 0) {
            step(s);
            s.tleft = s.tleft - s.dt;
        }
    }

    event(s, EventKind::pitch_over);
    follow_path(s);
    s.pitch_rate = -v.kick_rate();
    s.dt = s.tleft;
    step(s);
    s.tleft = 1 - s.dt;
    b.next_booster_record();
    s.dt = s.tleft;
    step(s);
    s.pitch_rate = 0;
    s.dt = 1 - s.dt;
    step(s);

    s.tleft = s.turn_time - s.dt;
    b.step_records();

    s.pitch_rate = v.kick_rate();
    step(s);
    s.tleft = 1 - s.dt;
    b.next_booster_record();
    s.dt = s.tleft;
    step(s);
    s.phi = 0;
    event(s, EventKind::end_turn);
    b.turn_end = s.t;
    s.pitch_rate = 0;
    s.dt = 1 - s.dt;
    step(s);
}

// From the end of the turn to the separation.
void booster_to_separation(FlightState& s, Booster& b) {
    const Vehicle& v = *s.vehicle;
    s.tleft = v.t_separation - s.t;
    b.step_records();

    // Give back the propellant of the unflown part of the last record.
    b.mb_used = b.mb_used - (b.Fb - s.dt * 0.5 * (b.Fb - b.Fb_prev) / (b.tb - b.tb_prev)) * s.dt / v.c_booster;
    const double residual = v.booster_load - b.mb_used;
    s.record.booster_residual = residual;
    s.record.q_separation = s.q;
    s.m0 = s.m0 - 2 * residual;
    event(s, EventKind::booster_separation, residual);
    if (residual < 0 && s.reports != nullptr) s.reports->warning(s, booster_overdraw_warning);
}

}  // namespace

void booster_phase(FlightState& s) {
    Booster b{s, *s.vehicle};
    booster_turn(s, b);
    booster_to_separation(s, b);
}

bool turn_fits_profile(const ThrustProfile& profile, const Vehicle& v, double turn_time_s) {
    auto s = std::make_unique<FlightState>();
    s->air = &standard_atmosphere();
    s->profile = &profile;
    s->vehicle = &v;
    s->max_driver_steps = driver_steps_for(v);
    s->turn_time = turn_time_s;
    Helm helm;
    s->helm = &helm;
    Booster b{*s, v};
    try {
        booster_turn(*s, b);
        // Ended before the separation, the phase reads on to the first
        // record at or after it: the profile's last one holds it.
        if (b.turn_end < v.t_separation && profile.end_time() > v.t_separation) return true;
        booster_to_separation(*s, b);
    } catch (const IoError& e) {
        if (e.code() != read_past_end) return true;
        // A turn that ends after the separation reads the record after it.
        if (b.turn_end < 0 || b.turn_end >= v.t_separation) return false;
        throw;
    } catch (const RunAbandoned&) {
    }
    // Any other fault is the flight's to report, in its place.
    return true;
}

}  // namespace ascent
