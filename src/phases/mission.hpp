#pragma once
// The mission engine: one run flown from given answers, handed back as a
// result record. Every front end (the dialogue, the commands) calls this.

#include <optional>
#include <string>
#include <vector>

#include "phases/pilot.hpp"
#include "phases/verdict.hpp"
#include "state/flight_state.hpp"

namespace ascent {

struct MissionResult {
    double turn_time_s = 0;
    double maxa_deg = 0;  // as answered
    // What the run came to: whether it counts as a success, and why not.
    Verdict verdict;
    RunOutcome outcome() const { return verdict.outcome(); }
    // How the flight ended: flown to its end, abandoned (ended early) or
    // unsound (flown to its end, but on figures no vehicle can have);
    // `reason` says why for the last two. Whether it counts is the verdict's.
    RunEnd end = RunEnd::abandoned;
    // Flown to its end and physically sound, in or out of orbit: what a
    // search steps by.
    bool flown_to_end() const { return end == RunEnd::flown; }
    std::string reason;   // the "Error! ..." line of an abandoned run, the "Warning! ..." of an unsound one
    std::string abandoned_in;  // the phase it was abandoned in, or found unsound in
    double end_s = 0;     // [s] mission time at which the run ended

    // After the orbit insertion; valid when `inserted`.
    bool inserted = false;
    double perigee_km = 0, apogee_km = 0, average_km = 0, deviation_km = 0;
    bool closed_orbit = false;  // an ellipse: semi-major axis above 0, eccentricity below 1
    double sc_m_kg = 0;
    double cps_propellant_left_kg = 0;
    double upper_propellant_left_kg = 0;  // [kg] of the mainstage load at the upper stage's cutoff
    double recommended_maxa_deg = 0;
    double delta_v_mps = 0;  // [m/s] of the whole ascent
    StageThreeRecord stage3;
    double S4_Mp = 0;  // [kg]

    // Maxima of the run (all runs of the program in a dialogue).
    double qmax_pa = 0, t_qmax_s = 0, amax_mps2 = 0, t_amax_s = 0;
    double q_separation_pa = 0;  // at booster separation; NaN when the run ended before it
    // The largest q times |air-relative angle of attack|; valid when tracked
    // (a command with a trajectory, or a vehicle that limits it).
    double q_alpha_max_pa_deg = 0, t_q_alpha_max_s = 0;
    bool q_alpha_tracked = false;
    double Fmax_n[5] = {}, tFmax_s[5] = {};  // interface 1 to 4
    double liftoff_thrust_n = 0, liftoff_accel_mps2 = 0, liftoff_mass_kg = 0;
    double booster_residual_kg = 0;  // valid once the boosters separated

    // The injection; valid when `tli_flown`.
    bool tli_flown = false;
    double tli_perigee_km = 0, tli_apogee_km = 0, travel_time_days = 0;
    double tli_propellant_kg = 0, tli_delta_v_mps = 0;

    std::vector<MissionEvent> events;

    // Closed-loop guidance, when flown: its target, whether the orbit met it
    // (the verdict on_target), the osculating orbit where the run ended, and
    // how its cycles went.
    std::optional<OrbitTarget> target;
    bool target_reached = false;
    // The orbit of the in-orbit report within the tolerance of the target,
    // whether or not the run counts (an overdrawn CPS, a broken limit).
    bool target_orbit_met = false;
    double final_perigee_km = 0, final_apogee_km = 0;
    GuidanceRecord guidance;
};

// The "Warning! ..." line of a booster that burnt more than its load.
inline constexpr const char* booster_overdraw_warning = "Warning! Boosters burnt more propellant than they carry.";

// Flies one run on `s`, whose subscriber (s.reports; none: nothing is
// formatted), profile and atmosphere are set and whose turn time is
// s.turn_time. A run that cannot finish is abandoned: its line is reported
// and the result says why. IoError and Interrupted pass through.
// The verdict is judged with `min_perigee_km` as the lowest perigee of an orbit.
MissionResult fly_mission(FlightState& s, Pilot& pilot, double min_perigee_km = default_min_perigee_km);

// The verdict of a run flown on `v`: the first of unsound, abandoned,
// overdrawn, limit broken, escaping, suborbital, then on or off target
// under guidance, else in orbit.
Verdict judge(const MissionResult& r, const Vehicle& v, double min_perigee_km);

// [kg] propellant is compared within this: a load burnt down to its
// reserve ends a few 1e-15 kg either side of it.
inline constexpr double propellant_tolerance_kg = 1e-6;

// Whether r delivers its spacecraft: a success (in orbit; under guidance,
// on target) with the CPS at its reserve or above.
bool delivered(const MissionResult& r, const Vehicle& v);

// The first reason why a run flown to its end on `v` is not physically
// sound, with the phase it shows in; none (both null) for a sound run.
struct Unsoundness {
    const char* phase = nullptr;
    const char* reason = nullptr;  // the "Warning! ..." line
};
Unsoundness unsoundness(const MissionResult& r, const Vehicle& v);

}  // namespace ascent
