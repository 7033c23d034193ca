#pragma once
// The vehicle as flown: the figures of its stages in one place, each with
// its unit, read by the phases. The flight plan (event times, the pitch-over,
// the launch site) stays with the phase that flies it, the sizing model's
// coefficients with the sizing.
//
// A dispersed run flies a copy whose engine figures are scaled by factors
// drawn for it. A figure is scaled where it is made, never inside a phase's
// expression: a factor of exactly 1 then leaves every result bit for bit.

#include "state/flight_state.hpp"

namespace ascent {

struct Vehicle {
    // Boosters: two, each flying the thrust profile.
    // A burn rate k flies the profile k times faster, thrust k F(k t), so the
    // same propellant gives the same impulse; the thrust factor scales each
    // record's thrust at that flow, as a change of exhaust velocity does.
    double booster_burn_rate = 1;                    // on the profile's clock
    double booster_thrust_factor = 1;                // on each record's thrust
    double c_booster = 2605.4;                       // [m/s] effective exhaust velocity
    double booster_load = 632489;                    // [kg] propellant of one booster
    double Ae_boosters = 2 * pi * 15.01407504 / 4;   // [m^2] nozzle exit area of both
    double S_booster = pi * 27.96611689 / 4;         // [m^2] cross-section of one
    double S_booster_hidden = 0.038;                 // [m^2] of it behind the core

    // Core stage.
    double F_core = 13923822.24;         // [N] vacuum thrust
    double c_core = 4420.8;              // [m/s] effective exhaust velocity
    double Ae_core = 25.01056994818653;  // [m^2] nozzle exit area
    double core_load = 957652;           // [kg] propellant at ignition
    double M_core_dry = 135450;          // [kg] without its propellant
    double m_ramp = 1854;                // [kg] burnt in the shutdown ramp
    double S_core_extra = 3.087;         // [m^2] beside the body cross-section

    // Ullage motors, canted 30 deg, lit at core shutdown.
    double F_ullage = 115425;              // [N]
    double mf_ullage = 52.97157622739018;  // [kg/s] 205 kg in 3.87 s
    double m_ullage = 205;                 // [kg] propellant
    double M_ullage_cases = 191;           // [kg] jettisoned

    // Upper stage.
    double F_upper = 2615554;                // [N] full vacuum thrust
    double c_upper = 4393.4;                 // [m/s] effective exhaust velocity
    double Ae_upper = 2 * pi * 9.290304 / 4; // [m^2] nozzle exit area
    double m_startup = 771;                  // [kg] burnt in the thrust rise
    double t_ramp_upper = 2.590129203985083; // [s] linear rise that burns m_startup
    double m_main = 166048;                  // [kg] mainstage load
    double m_below_tank_ox = 376;            // [kg] oxidiser below the tanks
    double m_below_tank_fuel = 59;           // [kg] fuel below the tanks
    double m_fuel_bias = 656;                // [kg] fuel loaded beyond the mixture ratio
    double M_interstage = 4624;              // [kg] below the stage, not flown with it
    double M_smf = 1384;                     // [kg] jettisoned at SMF
    double M_las = 7643;                     // [kg] launch abort system
    double m_below_tank() const { return m_below_tank_ox + m_below_tank_fuel; }  // [kg]

    // CPS, the fourth stage, with the spacecraft.
    double F_cps = 440372;                    // [N] vacuum thrust
    double c_cps = 4535.6;                    // [m/s] effective exhaust velocity
    double t_cps_buildup = 0.3;               // [s] linear thrust rise
    double Ae_cps = pi * 4 * 4.60660369 / 4;  // [m^2] nozzle exit area
    double m_cps = 1528;                      // [kg] insertion propellant
    double M_tli_dropped = 1825;              // [kg] left behind at the injection

    // The stack above each interface: interface 4 carries the CPS stack, 3
    // adds the upper stage, 2 the core stage, 1 the boosters.
    double M_cps_stack = 152960;   // [kg]
    double M_upper = 191340;       // [kg]
    double M_core = 1093102;       // [kg]
    double M_boosters = 1458480;   // [kg]
    double S_body = pi * 70.677649 / 4;  // [m^2] cross-section of the 8.407 m body

    // The air it flies through.
    double drag_factor = 1;     // on the drag coefficient
    double density_factor = 1;  // on the air density

    // Closed-loop guidance to a target orbit (the linear-tangent law).
    double guidance_cycle = 1;         // [s] between two solutions of the steering
    double guidance_freeze = 6;        // [s] time to go below which the steering is held and only the cutoff tracked
    int guidance_iterations = 6;       // Newton iterations a cycle may take before it keeps its last solution
    double dv_cps_share = 48;          // [m/s] speed the upper stage leaves to the CPS insertion burn
    double alpha_max_air_deg = 20;     // [deg] largest angle of attack while the air is dense
    double q_alpha_limit = 100;        // [Pa] dynamic pressure above which the air counts as dense
    double target_tolerance_km = 5;    // [km] a miss on perigee or apogee beyond this is no reaching the target
};

// The figures as designed. FlightState points here unless told otherwise.
extern const Vehicle nominal_vehicle;

// Multipliers of one dispersed run, 1 for the nominal vehicle.
struct VehicleFactors {
    double booster_thrust = 1, booster_ve = 1, core_thrust = 1, core_ve = 1, upper_thrust = 1, upper_ve = 1, cps_thrust = 1,
           cps_ve = 1, drag = 1, density = 1;
};

// `v` with its figures scaled. The boosters' thrust factor is a burn rate and
// their exhaust velocity scales the thrust at the same flow, so that they
// burn their load either way. The startup rise of the upper stage keeps
// burning m_startup, so its time follows the flow.
Vehicle perturbed(const Vehicle& v, const VehicleFactors& k);

}  // namespace ascent
