/*
 * Runs the flight phases in order on one shared FlightState and copies what they leave there into
 * a MissionResult. Later phases reuse the same state fields, so some figures are copied between
 * phases and the rest once the phases are over. A run that reached its end is then tested for
 * impossible figures, and that test may change how it ended. The verdict comes last because it
 * reads the finished result.
 */
#include "phases/mission.hpp"

#include <cmath>

#include "guidance/law_choice.hpp"
#include "integrator/helm.hpp"
#include "state/vehicle.hpp"
#include "io/failure.hpp"
#include "phases/phases.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace {

// Keeps the angle as answered, before the phase turns it into radians.
class AnswerLog : public Pilot {
public:
    AnswerLog(Pilot& pilot, MissionResult& r) : pilot_(pilot), r_(r) {}
    // The assignment yields the angle it stores, so the phase gets exactly the value kept in the
    // result.
    double maxa(FlightState& s) override { return r_.maxa_deg = pilot_.maxa(s); }
    bool go_for_tli(FlightState& s) override { return pilot_.go_for_tli(s); }
    MaxaSearch* maxa_search() override { return pilot_.maxa_search(); }

private:
    Pilot& pilot_;
    MissionResult& r_;
};

void record_insertion(const FlightState& s, MissionResult& r) {
    r.inserted = true;
    r.perigee_km = s.hp / 1000;
    r.apogee_km = s.ha / 1000;
    // The table's rule reads an eccentricity whose square rounds below 0
    // as 1; that square is never negative but by rounding, on an orbit all
    // but circular, and the record gives that orbit.
    bool circle = false;
    if (s.ecc == 1 && s.sma > 0) {
        const double r0 = s.h0 + Re;
        // The square of the eccentricity is 1 - h^2 / (a GM), with h = vx r0 the angular momentum.
        // Rounding can make it about -1e-16 on a circle, while a true eccentricity of 1 does not
        // come out negative.
        circle = 1 - (s.vx * r0) * (s.vx * r0) / (s.sma * GM) < 0;
    }
    r.average_km = s.record.havg / 1000;
    r.deviation_km = s.record.hdev / 1000;
    if (circle) {
        r.perigee_km = r.apogee_km = r.average_km = (s.sma - Re) / 1000;
        r.deviation_km = 0;
    }
    r.closed_orbit = s.sma > 0 && (s.ecc < 1 || circle);
    r.sc_m_kg = s.record.stage3.SC_M;
    r.cps_propellant_left_kg = s.m0;
    r.recommended_maxa_deg = degrees(s.record.maxa_rec);
    r.delta_v_mps = s.dV;
    r.stage3 = s.record.stage3;
    r.S4_Mp = s.record.S4_Mp;
}

void record_injection(const FlightState& s, MissionResult& r) {
    r.tli_perigee_km = s.hp / 1000;
    r.tli_apogee_km = s.ha / 1000;
    // Half the period of the ellipse, from perigee to apogee, in days. A semi-major axis of 192000
    // km around the Earth gives about 4.8.
    r.travel_time_days = pi * std::sqrt(s.sma * s.sma * s.sma / GM) / 86400;
    // The injection sets m0 to 0 before its burn, so m0 ends as minus the propellant burnt.
    r.tli_propellant_kg = -s.m0;
}

}  // namespace

Unsoundness unsoundness(const MissionResult& r, const Vehicle& v) {
    if (r.booster_residual_kg < 0) return {"booster", booster_overdraw_warning};
    if (r.cps_propellant_left_kg > v.m_cps + propellant_tolerance_kg) return {"cps", "Warning! CPS burnt a negative amount of propellant."};
    // A NaN passes the comparisons above, which are false for it, and is caught here.
    for (double x : {r.perigee_km, r.apogee_km, r.sc_m_kg, r.cps_propellant_left_kg, r.delta_v_mps, r.qmax_pa,
                     r.amax_mps2})
        if (!std::isfinite(x)) return {"cps", "Warning! Orbit figures are not finite."};
    // A fixed vehicle's spacecraft is given, and may be none.
    if (!(r.sc_m_kg > 0) && !(v.fixed && r.sc_m_kg == 0))
        return {"cps", "Warning! The sized stages leave no spacecraft mass."};
    return {};
}

void echo_answer(FlightState& s, std::string_view prompt, double value) {
    if (s.reports != nullptr) s.reports->answer(s, prompt, value);
}

void event(FlightState& s, EventKind e, double figure) {
    // Kept whether or not anyone subscribes, so a run without reports still returns its events.
    s.record.events.push_back({e, s.t});
    if (s.reports != nullptr) s.reports->event(s, e, figure);
}

namespace {

bool orbit_meets_target(const MissionResult& r, const Vehicle& v) {
    const double tol = v.target_tolerance_km;
    return r.target && r.inserted && r.closed_orbit && std::fabs(r.perigee_km - r.target->perigee_km) <= tol &&
           std::fabs(r.apogee_km - r.target->apogee_km) <= tol;
}

}  // namespace

Verdict judge(const MissionResult& r, const Vehicle& v, double min_perigee_km) {
    Verdict d;
    // An overdrawn booster arrives here as an unsound run. It is taken out first so that the
    // verdict carries its figures: a residual of -250 kg gives a value of 250.
    if (r.end == RunEnd::unsound && r.booster_residual_kg < 0) {
        d.kind = VerdictKind::overdrawn;
        d.what = "booster";
        d.value = -r.booster_residual_kg;
        d.limit = v.booster_load;
        d.reason = r.reason;
        return d;
    }
    // An abandoned run may still hold default zeros in its orbit fields, so it must return before
    // they are judged.
    if (r.end != RunEnd::flown) {
        d.kind = r.end == RunEnd::unsound ? VerdictKind::unsound : VerdictKind::abandoned;
        d.reason = r.reason;
        return d;
    }
    if (r.cps_propellant_left_kg < -propellant_tolerance_kg) {
        d.kind = VerdictKind::overdrawn;
        d.what = "cps";
        d.value = -r.cps_propellant_left_kg;
        d.limit = v.m_cps;
        return d;
    }
    const LoadLimits& l = v.limits;
    struct Load {
        const char* key;
        double value, limit, t;
    } loads[] = {{"max_dynamic_pressure", r.qmax_pa, l.max_dynamic_pressure, r.t_qmax_s},
                 {"max_separation_dynamic_pressure", r.q_separation_pa, l.max_separation_dynamic_pressure,
                  v.t_separation},
                 {"max_axial_acceleration", r.amax_mps2, l.max_axial_acceleration, r.t_amax_s},
                 {"max_q_alpha", r.q_alpha_max_pa_deg, l.max_q_alpha, r.t_q_alpha_max_s}};
    // The first broken limit in table order is named, not the earliest in the flight. A value
    // equal to its limit passes, and so does a NaN.
    for (const Load& x : loads)
        if (x.value > x.limit) {
            d.kind = VerdictKind::limit_broken;
            d.what = x.key;
            d.value = x.value;
            d.limit = x.limit;
            d.t_s = x.t;
            return d;
        }
    if (!r.closed_orbit) {
        d.kind = VerdictKind::escaping;
        return d;
    }
    // Written as a negation so that a NaN perigee counts as suborbital.
    if (!(r.perigee_km >= min_perigee_km)) {
        d.kind = VerdictKind::suborbital;
        d.value = r.perigee_km;
        d.limit = min_perigee_km;
        return d;
    }
    if (!r.target) {
        d.kind = VerdictKind::in_orbit;
        return d;
    }
    d.kind = orbit_meets_target(r, v) ? VerdictKind::on_target : VerdictKind::off_target;
    return d;
}

bool delivered(const MissionResult& r, const Vehicle& v) {
    const bool success = r.verdict.kind == VerdictKind::in_orbit || r.verdict.kind == VerdictKind::on_target;
    // With a reserve of 100 kg, 100 kg left delivers and 99 kg does not.
    return success && r.cps_propellant_left_kg - v.m_cps_reserve >= -propellant_tolerance_kg;
}

MissionResult fly_mission(FlightState& s, Pilot& pilot, double min_perigee_km) {
    MissionResult r;
    r.turn_time_s = s.turn_time;
    Helm helm;
    // Asked of the pilot itself: AnswerLog does not forward orbit_target and would answer none.
    r.target = pilot.orbit_target();
    LawChoice laws(r.target);
    s.steering = &laws.law();
    // The helm and the laws live for this call only.
    struct Release {
        // Declared after the laws and the helm, so it is destroyed before them and clears the
        // pointers on every way out, including exceptions not caught below. It takes the outer
        // helm before s.helm is replaced.
        FlightState& s;
        Helm* outer;
        ~Release() {
            s.steering = nullptr;
            s.helm = outer;
        }
    } release{s, s.helm};
    s.helm = &helm;
    AnswerLog answers(pilot, r);
    s.record.events.clear();
    // Tracked only when something will read it; a limit of HUGE_VAL counts as no limit.
    s.track_q_alpha =
        s.reports != nullptr || s.q_alpha_asked || s.vehicle->limits.max_q_alpha < HUGE_VAL || s.vehicle->has_wind();
    MaxaSearch fresh;
    MaxaSearch& search = pilot.maxa_search() != nullptr ? *pilot.maxa_search() : fresh;
    // The q-alpha maximum starts afresh for each run, while qmax and amax are not reset here.
    s.record.q_alpha_max = 0;
    s.record.t_q_alpha_max = 0;
    s.record.q_separation = std::nan("");  // until the boosters separate
    try {
        booster_phase(s);
        core_stage_phase(s, answers);
        upper_stage_phase(s);
        // Read before the CPS phase, after which m0 holds the CPS propellant.
        r.upper_propellant_left_kg = s.m0;
        cps_phase(s, search, r.target);
        // Must precede the injection, which changes the orbit, m0 and dV that this copies.
        record_insertion(s, r);
        const double dV_insertion = s.dV;
        r.tli_flown = trans_lunar_injection(s, answers);
        if (r.tli_flown) {
            record_injection(s, r);
            // dV runs on through the injection, so 9300 m/s at insertion and 12450 at the end give
            // 3150.
            r.tli_delta_v_mps = s.dV - dV_insertion;
        }
        r.end = RunEnd::flown;
    } catch (const RunAbandoned& e) {
        // r.end keeps its default, abandoned. A run abandoned during the injection still has its
        // insertion figures.
        if (s.reports != nullptr) s.reports->abandoned(s, e.what());
        r.reason = e.what();
        r.abandoned_in = s.phase;
    }
    r.qmax_pa = s.record.qmax;
    r.t_qmax_s = s.record.t_qmax;
    r.amax_mps2 = s.record.amax;
    r.t_amax_s = s.record.t_amax;
    for (int i = 1; i <= 4; ++i) {
        r.Fmax_n[i] = s.record.Fmax[i];
        r.tFmax_s[i] = s.record.tFmax[i];
    }
    r.liftoff_thrust_n = s.record.F_liftoff;
    r.liftoff_accel_mps2 = s.record.a_liftoff;
    r.liftoff_mass_kg = s.record.M_liftoff;
    r.booster_residual_kg = s.record.booster_residual;
    r.q_separation_pa = s.record.q_separation;
    r.q_alpha_max_pa_deg = s.record.q_alpha_max;
    r.t_q_alpha_max_s = s.record.t_q_alpha_max;
    r.q_alpha_tracked = s.track_q_alpha;
    r.end_s = s.t;
    r.events = s.record.events;
    // Only a flown run is tested, so an abandoned one keeps its own reason and phase.
    if (r.end == RunEnd::flown) {
        const Unsoundness u = unsoundness(r, *s.vehicle);
        if (u.reason != nullptr) {
            r.end = RunEnd::unsound;
            r.reason = u.reason;
            r.abandoned_in = u.phase;
        }
    }
    if (const GuidanceRecord* guidance = laws.record()) {
        r.guidance = *guidance;
        r.final_perigee_km = s.hp / 1000;
        r.final_apogee_km = s.ha / 1000;
    }
    r.verdict = judge(r, *s.vehicle, min_perigee_km);
    r.target_reached = r.verdict.kind == VerdictKind::on_target;
    // Differs from target_reached when the orbit fits but the verdict names something else, such
    // as a broken limit.
    r.target_orbit_met = orbit_meets_target(r, *s.vehicle);
    return r;
}

}  // namespace ascent
