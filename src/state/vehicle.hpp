#pragma once
// The vehicle as flown and its flight plan: every figure of its stages, of
// the events and of the launch in one record, each with its unit, read by
// the phases. The shipped description (data/vehicle.toml, `ascent vehicle`)
// is these defaults; a vehicle file changes some of them. Figures that
// follow from others are computed from them below, not stored twice; the
// sizing model's own coefficients stay with the sizing.
//
// A dispersed run flies a copy whose figures are scaled by factors drawn
// for it. A figure is scaled where it is made, never inside a phase's
// expression: a factor of exactly 1 then leaves every result bit for bit.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "state/drag_curve.hpp"
#include "state/flight_state.hpp"
#include "state/wind_profile.hpp"

namespace ascent {

// Loads the vehicle may not exceed; each absent (infinite) unless a vehicle
// file sets it. A run that exceeds one is no success.
struct LoadLimits {
    double max_dynamic_pressure = HUGE_VAL;             // [Pa]
    double max_separation_dynamic_pressure = HUGE_VAL;  // [Pa] at booster separation
    double max_axial_acceleration = HUGE_VAL;           // [m/s^2] thrust acceleration
    double max_q_alpha = HUGE_VAL;                      // [Pa deg] dynamic pressure times the air-relative angle of attack
    // [deg/s] fastest the thrust may turn in its flight plane. No load: the
    // steering keeps to it, so that no run exceeds it.
    double max_attitude_rate = HUGE_VAL;
    bool any() const {
        return max_dynamic_pressure < HUGE_VAL || max_separation_dynamic_pressure < HUGE_VAL ||
               max_axial_acceleration < HUGE_VAL || max_q_alpha < HUGE_VAL;
    }
};

// How an event that falls inside a step is found. written: by the flight
// plan's brackets, to a tenth or a hundredth of a step, so a result that
// depends on the event's time moves in teeth as a figure changes; exact:
// the last bracket narrowed by a root of the event's condition.
enum class EventMethod : std::uint8_t { written, exact };

// A stage that may fly on less than its full thrust: throttled, or on the
// engines left after one fails.
enum class ThrottledStage : std::uint8_t { none, core, upper };

// One engine of a stage failing in flight, from mission time t on: the
// stage flies on the others. A question a command asks (--engine-out), not
// a figure of the vehicle file.
struct EngineOut {
    ThrottledStage stage = ThrottledStage::none;
    double t = 0;  // [s] mission time
};

struct Vehicle {
    // Launch site and target orbit.
    double latitude = 28.45;                      // [deg] launch site
    double inclination = 32.55;                   // [deg] target orbit
    double p_pad = 101325;                        // [Pa] air pressure on the pad, for the thrust loss
    double v_circ = 7784.245749961075;            // [m/s] circular speed of the 200 km target orbit
    double h_goal = 200000;                       // [m] average altitude the angle search aims at
    double ha_moon = 400242535;                   // [m] apogee altitude of the injection

    // Flight plan. Times after the event before, unless a mission time.
    double h_pitch = 110;                // [m] vertical rise before the pitch-over
    double kick_rate_deg = 0.8;          // [deg/s] pitch rate of the pitch-over
    double t_separation = 128.4;         // [s] mission time of booster separation
    double t_ullage_ignition = 0.58;     // [s] core cutoff to ullage motor ignition
    double t_core_separation = 0.18;     // [s] ullage ignition to core separation
    double t_coast = 3.4;                // [s] core separation to upper stage ignition
    double t_ullage_burnout = 0.29;      // [s] upper stage ignition to ullage motor burnout
    double t_ullage_jettison = 8.32;     // [s] upper stage ignition to ullage motor jettison
    double t_smf = 375;                  // [s] mission time of SMF jettison
    double t_las_delay = 5;              // [s] SMF to LAS jettison
    double t_upper_sep_coast = 2.9;      // [s] upper stage cutoff to separation
    double t_cps_coast = 1.8;            // [s] upper stage separation to CPS ignition
    double t_cps_sep_coast = 2.9;        // [s] CPS cutoff to the in-orbit report
    EventMethod events = EventMethod::written;  // the pitch-over and the injection's apogee
    EngineOut engine_out;                       // none unless a command asks for one
    // Speed at the 200 km apogee of a 37 x 200 km orbit; kept as written,
    // since the formula rounds it differently.
    double v_cut = 7735.265367060867;    // [m/s] upper stage cutoff

    // Boosters: two, each flying the thrust profile.
    // A burn rate k flies the profile k times faster, thrust k F(k t), so the
    // same propellant gives the same impulse; the thrust factor scales each
    // record's thrust at that flow, as a change of exhaust velocity does.
    double booster_burn_rate = 1;         // on the profile's clock
    double booster_thrust_factor = 1;     // on each record's thrust
    double c_booster = 2605.4;            // [m/s] effective exhaust velocity
    double booster_load = 632489;         // [kg] propellant of one booster
    double M_booster_dry = 96751;         // [kg] one booster without its propellant
    double Ae_booster = 11.792026961527469;  // [m^2] nozzle exit area of one
    double S_booster = 21.964536842764357;   // [m^2] cross-section of one
    double S_booster_hidden = 0.038;         // [m^2] of it behind the core

    // Core stage.
    double F_core = 13923822.24;         // [N] vacuum thrust
    double c_core = 4420.8;              // [m/s] effective exhaust velocity
    double Ae_core = 25.01056994818653;  // [m^2] nozzle exit area
    double core_load = 957652;           // [kg] propellant at ignition
    double M_core_dry = 135450;          // [kg] without its propellant
    double m_ramp = 1854;                // [kg] burnt in the shutdown ramp
    double S_core_extra = 3.087;         // [m^2] beside the body cross-section
    double core_min_throttle = 1;        // share of full thrust it may throttle to; 1: it cannot
    double core_engines = std::numeric_limits<double>::quiet_NaN();  // count of its engines; NaN: not given

    // Ullage motors, lit at core shutdown, burning until t_ullage_burnout.
    double F_ullage = 115425;            // [N] vacuum thrust of all of them
    double ullage_cant = 30;             // [deg] of the thrust off the axis
    double m_ullage = 205;               // [kg] propellant
    double M_ullage_cases = 191;         // [kg] jettisoned

    // Upper stage. Its cutoff mass is the dry mass, the reserve, the ullage
    // gas, the propellant below the tanks and the fuel bias.
    double F_upper = 2615554;              // [N] full vacuum thrust
    double c_upper = 4393.4;               // [m/s] effective exhaust velocity
    double Ae_upper = 14.593175398007936;  // [m^2] nozzle exit area
    double m_startup = 771;                // [kg] burnt in the thrust rise
    double m_main = 166048;                // [kg] mainstage load
    double m_reserve = 452;                // [kg] propellant reserve
    double m_ullage_gas_ox = 852;          // [kg] oxidiser ullage gas
    double m_ullage_gas_fuel = 222;        // [kg] fuel ullage gas
    double m_below_tank_ox = 376;          // [kg] oxidiser below the tanks
    double m_below_tank_fuel = 59;         // [kg] fuel below the tanks
    double m_fuel_bias = 656;              // [kg] fuel loaded beyond the mixture ratio
    double M_upper_dry = 7857;             // [kg] without propellant and gases
    double M_interstage = 4624;            // [kg] below the stage, not flown with it
    double M_smf = 1384;                   // [kg] jettisoned at SMF
    double M_las = 7643;                   // [kg] launch abort system
    double upper_min_throttle = 1;         // share of full thrust it may throttle to; 1: it cannot
    double upper_engines = std::numeric_limits<double>::quiet_NaN();  // count of its engines; NaN: not given

    // CPS, the fourth stage, with the spacecraft.
    double F_cps = 440372;                   // [N] vacuum thrust
    double c_cps = 4535.6;                   // [m/s] effective exhaust velocity
    double t_cps_buildup = 0.3;              // [s] linear thrust rise
    double Ae_cps = 14.472072310503632;      // [m^2] nozzle exit area
    double m_cps = 1528;                     // [kg] insertion propellant
    double M_cps_interstage = 1751;          // [kg] below the CPS
    double M_tli_dropped = 1825;             // [kg] left behind at the injection
    // [kg] what the sizing loads beyond the insertion's burn: the guided
    // insertion of a sized vehicle spreads by 12.8 kg (one standard
    // deviation) under the default dispersions, and 99.6 % of its runs keep
    // within this (see the README).
    double m_cps_reserve = 30;

    // What the core stage carries: interstage, upper stage, CPS and
    // spacecraft. The sizing holds it fixed, so the spacecraft is what is
    // left of it.
    double S3_Mt = 344300;                   // [kg]
    // A fixed vehicle instead carries a spacecraft of this mass: the stack
    // above the core is the sum of its parts and the spacecraft (derived),
    // every stage burns the load its figures give and no more, and nothing
    // is sized.
    bool fixed = false;
    double M_sc = 0;                         // [kg] the spacecraft of a fixed vehicle
    double S_body = 55.5100957178495;        // [m^2] cross-section of the 8.407 m body

    // The drag coefficient against Mach.
    DragSegment drag[max_drag_segments] = {
        {0, 1, 0.4, 0, 1}, {1, 1.4, 0.8, 0, 1},      {1.4, 2, 0.8, 0.11, 0.6},
        {2, 3, 0.69, 0.1, 1}, {3, 5, 0.59, 0.02, 1}, {5, 5, 0.55, 0, 1}};
    std::size_t drag_segments = 6;

    // The air it flies through.
    double drag_factor = 1;     // on the drag coefficient
    double density_factor = 1;  // on the air density
    // The wind aloft, points in rising altitude; none unless a vehicle file
    // gives it.
    WindPoint wind[max_wind_points] = {};
    std::size_t wind_points = 0;
    bool has_wind() const { return wind_points != 0; }

    // Closed-loop guidance to a target orbit (the linear-tangent law).
    double guidance_cycle = 1;         // [s] between two solutions of the steering
    double guidance_freeze = 6;        // [s] time to go below which the steering is held and only the cutoff tracked
    double guidance_iterations = 6;     // Newton iterations a cycle may take before it keeps its last solution
    double dv_cps_share = 48;          // [m/s] speed the upper stage leaves to the CPS insertion burn
    double alpha_max_air_deg = 20;     // [deg] largest angle of attack while the air is dense
    double q_alpha_limit = 100;        // [Pa] dynamic pressure above which the air counts as dense
    double target_tolerance_km = 5;    // [km] a miss on perigee or apogee beyond this is no reaching the target

    LoadLimits limits;

    // [s] linear rise of the upper stage that burns m_startup; derived, kept
    // here so that a dispersed run scales the time it was derived as.
    double t_ramp_upper = ramp_time(F_upper, c_upper, m_startup);

    static double ramp_time(double F, double c, double m) { return 2 * c * m / F; }
    // Derives the figures that follow from others, after any was changed.
    void derive() {
        t_ramp_upper = ramp_time(F_upper, c_upper, m_startup);
        derive_stack();
    }
    void derive_stack() {
        if (fixed) S3_Mt = M_upper() + M_cps_interstage + m_cps + M_sc;
    }
    // This vehicle carrying a spacecraft of `kg` as a fixed vehicle.
    Vehicle with_spacecraft(double kg) const {
        Vehicle v = *this;
        v.fixed = true;
        v.M_sc = kg;
        v.derive_stack();
        return v;
    }

    // [rad/s] the pitch-over's, no faster than the thrust may turn.
    double kick_rate() const { return std::fmin(kick_rate_deg, limits.max_attitude_rate) * pi / 180; }
    bool limits_attitude_rate() const { return limits.max_attitude_rate < HUGE_VAL; }
    // Whether the thrust of this vehicle may turn slower than its laws ask or
    // burn below full: only then do its trajectories carry the attitude and
    // the throttle, so that every other vehicle's keep the columns they had.
    bool limits_attitude_or_throttles() const {
        return limits_attitude_rate() || core_min_throttle < 1 || upper_min_throttle < 1;
    }
    double Ae_boosters() const { return 2 * Ae_booster; }          // [m^2]
    // [s] the ullage motors burn from their ignition to their burnout.
    double t_ullage_burn() const { return t_core_separation + t_coast + t_ullage_burnout; }
    double mf_ullage() const { return m_ullage / t_ullage_burn(); }  // [kg/s]
    double m_below_tank() const { return m_below_tank_ox + m_below_tank_fuel; }  // [kg]
    double m_ullage_gas() const { return m_ullage_gas_fuel + m_ullage_gas_ox; }  // [kg]
    // [kg] the upper stage at cutoff: what the sizing calls S3_Ms.
    double M_upper_cutoff() const {
        return M_upper_dry + m_reserve + m_ullage_gas() + m_below_tank() + m_fuel_bias;
    }

    // The stack above each interface: interface 4 carries the CPS stack, 3
    // adds the upper stage, 2 the core stage, 1 the boosters. [kg]
    double M_upper() const {
        return M_interstage + M_smf + M_las + m_ullage + M_ullage_cases + m_startup + m_main + M_upper_cutoff();
    }
    double M_cps_stack() const { return S3_Mt - M_upper(); }
    double M_core() const { return core_load + M_core_dry; }
    double M_boosters() const { return 2 * (booster_load + M_booster_dry); }
    // [kg] the spacecraft: the CPS stack less its interstage and propellant.
    double M_spacecraft() const { return M_cps_stack() - M_cps_interstage - m_cps; }
};

// The figures as designed. FlightState points here unless told otherwise.
extern const Vehicle nominal_vehicle;

// Steps one call of a step driver may take with a vehicle other than the
// nominal one: many times any nominal burn, few enough that a run on a
// vanishing thrust, from a file or drawn, ends.
inline constexpr double changed_vehicle_driver_steps = 100000;
// The bound for flying `v`: 0 (none) for the nominal vehicle.
inline double driver_steps_for(const Vehicle& v) { return &v == &nominal_vehicle ? 0 : changed_vehicle_driver_steps; }


// Multipliers of one dispersed run, 1 for the nominal vehicle.
struct VehicleFactors {
    double booster_thrust = 1, booster_ve = 1, core_thrust = 1, core_ve = 1, upper_thrust = 1, upper_ve = 1, cps_thrust = 1,
           cps_ve = 1, drag = 1, density = 1;
};

// `v` with the speeds of its wind profile times `k`.
Vehicle with_wind_scaled(const Vehicle& v, double k);

// `v` with its figures scaled. The boosters' thrust factor is a burn rate and
// their exhaust velocity scales the thrust at the same flow, so that they
// burn their load either way. The startup rise of the upper stage keeps
// burning m_startup, so its time follows the flow.
Vehicle perturbed(const Vehicle& v, const VehicleFactors& k);

}  // namespace ascent
