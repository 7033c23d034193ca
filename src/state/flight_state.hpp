#pragma once
// The one record every part of the simulator works on. Arrays indexed by
// stage interface or Runge-Kutta stage run from 1 to 4; element 0 is unused
// so that the code reads like the formulas.

#include <cstdint>
#include <string>
#include <vector>

#include "state/events.hpp"

namespace ascent {

struct Atmosphere;
class ThrustProfile;
class MissionReports;
class Steering;
class Helm;
class LaneHost;
struct Vehicle;
extern const Vehicle nominal_vehicle;

inline constexpr double Re = 6378165.0;            // [m] radius of the model Earth
inline constexpr double GM = 398600500000000.0;    // [m^3/s^2] gravitational parameter
inline constexpr double pi = 3.14159265358979323846;

// An angle in degrees as the table prints it: (angle * 180) / pi, since a
// folded 180 / pi rounds differently on ties.
inline double degrees(double rad) { return rad * 180 / pi; }

// Upper stage figures sized anew by every run.
struct StageThreeRecord {
    double S3_Mt = 0;    // [kg] interstage, third stage and payload mass
    double S3_Mi = 0;    // [kg] updated interstage mass
    double S3_Mx = 0;    // [kg] S3_Mt less S3_Mi
    double S3_Mpt = 0;   // [kg] total propellant load
    double S3_Mpr = 0;   // [kg] propellant reserve
    double S3_Mp2 = 0;   // [kg] mainstage propellant used
    double S3_Ms = 0;    // [kg] cutoff mass
    double S3_Md = 0;    // [kg] dry mass
    double S3_Mup = 0;   // [kg] total ullage motor propellant
    double S3_Mus = 0;   // [kg] total ullage motor empty mass
    double S3_Fu = 0;    // [N]  total ullage motor vacuum thrust
    double SC_M = 0;     // [kg] spacecraft mass
    double S4_Mi = 0;    // [kg] updated fourth-stage interstage mass
    double S3_Mugo = 0;  // [kg] oxidiser ullage gas
    double S3_Mugf = 0;  // [kg] fuel ullage gas
    double S3_Mug = 0;   // [kg] total ullage gas
    double S3_Mru = 0;   // [kg] reserve and unusable propellant
    double S3_L = 0;     // [m]  tank wall length
    double S3_Vo = 0;    // [m^3] oxidiser volume
    double S3_Vf = 0;    // [m^3] fuel volume
    double S3_Mpu = 0;   // [kg] usable propellant
    double S3_G = 0;     // [m]  shell cut length
};

// What a run records for its summary and its result: the stack, the loads
// and their maxima, the liftoff, the sizing, the orbit's average and the
// events. The maxima of dynamic pressure and acceleration outlive a run in
// a dialogue, whose summary gives the largest of all its runs so far.
struct RunRecord {
    // Stack above each stage interface
    double Mst[5] = {};  // [kg]
    double Cst[5] = {};  // [m^2]
    double Fmax[5] = {};   // [N] largest force at interface i
    double tFmax[5] = {};  // [s]
    double amax = 0;       // [m/s^2]
    double t_amax = 0;     // [s]
    double qmax = 0;       // [Pa]
    double t_qmax = 0;     // [s]
    double q_separation = 0;   // [Pa] of the row at booster separation
    double q_alpha_max = 0;    // [Pa deg] largest q times |air-relative angle of attack|
    double t_q_alpha_max = 0;  // [s]
    double a_liftoff = 0, F_liftoff = 0, M_liftoff = 0;  // [m/s^2], [N], [kg]

    StageThreeRecord stage3;
    double havg = 0;  // [m] average orbit altitude
    double hdev = 0;  // [m] half the apogee-perigee difference
    double dV_prev = 0;  // [m/s] dV at the end of the previous burn
    double S4_Mp = 0;    // [kg] CPS insertion propellant used
    double booster_residual = 0;  // [kg] left in one booster at separation; negative: burnt beyond its load
    double maxa_rec = 0;   // [rad] recommended by the maximum-angle search
    std::vector<MissionEvent> events;  // of the run being flown
};

// A stage burning at a share of its full thrust and flow, the exhaust
// velocity unchanged: throttled to hold the load limits, or on the engines
// left after one fails. Off, every step is the plain one.
struct ThrustShare {
    bool on = false;
    bool hold = false;            // the phase has set the share of the steps to come
    double F_full = 0;            // [N] vacuum thrust of the stage, every engine at full
    double c = 0;                 // [m/s] its exhaust velocity
    double min_throttle = 1;      // lowest throttle it may burn at
    double running = 1;           // share of its engines burning
    double running_after = 1;     // once one has failed
    double t_out = 1e300;         // [s] mission time of the failure; past it or none: 1e300
    EventKind out_event = EventKind::core_engine_out;  // the failure's, in the run's events
    double applied = 1;           // the share s.F and s.mf carry now
};

struct FlightState {
    // What never changes during a run, shared read-only between workers
    const Atmosphere* air = nullptr;
    const ThrustProfile* profile = nullptr;
    const Vehicle* vehicle = &nominal_vehicle;

    // Time and step control
    double t = 0;        // [s] mission time since ignition
    double dt = 0;       // [s] next step; negative integrates backwards
    double tleft = 0;    // [s] span still to fly in the step drivers
    double htarget = 0;  // [m] altitude step_to_altitude must exceed
    // Steps one call of a step driver may take before the run is abandoned;
    // 0: as many as its span or burn bound asks. Runs of perturbed vehicles
    // set it, since a tiny drawn thrust stretches every bound without end.
    double max_driver_steps = 0;

    // Integrated state
    double vx = 0;   // [m/s] horizontal inertial velocity
    double h0 = 0;   // [m] altitude above Re
    double vy = 0;   // [m/s] vertical velocity, up positive
    double r0 = 0;   // [m] ground range along the rotating surface
    double phi = 0;  // [rad] pitch-over attitude offset
    double m0 = 0;   // [kg] burning mass of the segment
    double mf = 0;   // [kg/s] rate of m0, negative while burning
    double F = 0;    // [N] vacuum thrust
    double dV = 0;   // [m/s] vacuum zero-gravity velocity gain of the run

    // Segment parameters
    double dFdt = 0;        // [N/s]
    double dmfdt = 0;       // [kg/s^2]
    double pitch_rate = 0;  // [rad/s]
    double Ae = 0;          // [m^2] nozzle exit area of the burning engines
    double Sref = 0;        // [m^2] aerodynamic reference area
    double Vr = 0;          // [m/s] surface speed of the rotating Earth
    double Me = 0;          // [kg] mass carried besides m0
    double throttle = 1;    // share of full thrust the throttling stage burns at; 1: full
    ThrustShare share;      // of the stage burning, when it throttles or loses an engine

    // Steering
    Helm* helm = nullptr;          // the step's: the law steering it and what it keeps between steps
    LaneHost* lane = nullptr;      // flies the steps in a vector step's lanes; none: the step flies them
    Steering* steering = nullptr;  // the law of the guided burns, chosen by the mission
    double maxa = 0;               // [rad] largest |alpha| the written law may command
    double alpha = 0;              // [rad] angle of attack of the last row; in a run nobody reads, a law may leave it until a step flies on it
    // Kept by the rate limit of a vehicle that sets one (integrator/rate_limit.hpp).
    double attitude = pi / 2;      // [rad] elevation of the thrust above the local horizontal flown at the last row
    double attitude_rate = 0;      // [rad/s] it turned at over the last forward step, which a step back retraces

    // Figures of the last step
    double a = 0;    // [m/s^2] thrust acceleration
    double vi = 0;   // [m/s] inertial speed
    double sma = 0;  // [m] semi-major axis
    double ecc = 0;  // eccentricity
    double hp = 0;   // [m] perigee altitude
    double ha = 0;   // [m] apogee altitude

    // Loads, recorded in `record`
    std::int16_t nstage = 0;
    bool track_maxima = false;  // the dialogue tracks them only with an output file
    double q = 0;          // [Pa] dynamic pressure of the last row
    // q alpha is tracked: the vehicle limits it or has a wind, the run's
    // caller asks for it, or a row is read anyway.
    bool track_q_alpha = false;
    bool q_alpha_asked = false;

    // The run and who hears of it
    double turn_time = 0;       // [s]
    MissionReports* reports = nullptr;  // told of every report when set; nobody: nothing is formatted
    const char* phase = "";  // of the step being flown

    RunRecord record;  // of the run being flown
};

}  // namespace ascent
