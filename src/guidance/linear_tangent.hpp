#pragma once
// Closed-loop guidance to a target orbit: an iterative linear-tangent law of
// the powered-explicit family. The tangent of the thrust's elevation above
// the local horizontal is linear in time, tan(chi) = A + B t; every cycle
// solves A, B and the time to go T from the state, the target's radius,
// radial speed and horizontal speed, and the thrust and exhaust velocity of
// the burns ahead, on a model of them in vacuum:
//
//   angular momentum  r vh + integral of r(t) a(t) cos(chi) = rT vhT
//   radial speed      vr + integral of a(t) sin(chi) - g T = vrT
//   radius            r + vr T + integral of (T - t) a(t) sin(chi) - G T^2 = rT
//
// with a(t) = c / (tau - t) the rocket's thrust acceleration, r(t) linear
// from now to the target, and gravity less the centrifugal term linear in
// time from its value now to its value at the target (g and G its first
// and second mean). Gauss-Legendre quadrature gives the integrals and
// their derivatives, Newton's method the solution. Under a rate limit on
// the attitude the thrust first turns from the attitude flown at the limit
// until it meets tan(chi) = A + B t, and the integrals follow it there.

#include "guidance/steering.hpp"

namespace ascent {

// Six-point Gauss-Legendre rule on [-1, 1]: exact for polynomials of
// degree 11, and the integrands are smooth within a segment.
inline constexpr double gauss_node[6] = {-0.932469514203152, -0.6612093864662645, -0.2386191860831969,
                                         0.2386191860831969, 0.6612093864662645,  0.932469514203152};
inline constexpr double gauss_weight[6] = {0.1713244923791704, 0.3607615730481386, 0.467913934572691,
                                           0.467913934572691,  0.3607615730481386, 0.1713244923791704};

struct OrbitTarget {
    double perigee_km = 0;
    double apogee_km = 0;
    bool operator==(const OrbitTarget&) const = default;
};

// [km] how near the law flies a vehicle that can reach its target: a
// nominal payload's perigee and apogee are within this of the target's.
inline constexpr double guidance_accuracy_km = 0.1;

// Where the target orbit is entered: its perigee, at zero radial speed.
struct Insertion {
    double r;   // [m]
    double vr;  // [m/s]
    double vh;  // [m/s]
};
Insertion insertion_of(const OrbitTarget& t);

struct TangentProblem {
    double r0 = 0, vr0 = 0, vh0 = 0;  // [m], [m/s] now
    Insertion target{};
    ThrustSegment segment[GuidedBurn::max_segments];  // from now on; the last one open
    int segments = 1;
    // Under a rate limit the thrust turns from the attitude flown now at the
    // limit until it meets the law's elevation; 0: it flies the law from now.
    double slew_rate = 0;  // [rad/s]
    double slew_from = 0;  // [rad]
};

struct TangentSolution {
    double A = 0;  // tan(chi) now
    double B = 0;  // [1/s]
    double T = 0;  // [s] time to go
};

// Newton's method from x, at most `iterations` steps; x is left at the
// solution when it converges, untouched when not.
bool solve_tangent(const TangentProblem& p, TangentSolution& x, int iterations);

// What the run's record says of the guidance.
struct GuidanceRecord {
    long cycles = 0;       // solutions asked for
    long unconverged = 0;  // of them, kept the last solution instead
    double first_unconverged_t = 0;  // [s]
    const char* first_unconverged_phase = "";  // the state's phase name: no allocation in a step
};

// The thrust flies tan(elevation) = tan0 + tan_rate (t - t_tan), held in
// dense air within the vehicle's angle of attack limit of the air-relative
// path; after every step of its burns a guidance cycle when one is due.
class LinearTangentLaw final : public Steering {
public:
    explicit LinearTangentLaw(const OrbitTarget& target) : Steering({true, false, true}), target_(target) {}
    bool uses_maxa() const override { return false; }
    void begin(FlightState& s, const GuidedBurn& burn) override;
    double to_gain(const FlightState& s) const override;
    double to_gain_of(const FlightState& s, const GuidedBurn& burn) const override;
    const GuidanceRecord& record() const { return record_; }

    void step(FlightState& s) override;
    Acceleration thrust(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    void record(FlightState& s, const Forces& f, double Pq, bool read) override;
    double elevation(const FlightState& s, double beta, double theta) const override;
    bool lane_law(const FlightState& s, LaneLaw& kind) const override;
    void to_lane(const FlightState& s, LaneBlock& b, int lane) const override;
    double aim(FlightState& s, const Stage& x, const Forces& f, double Pq) override;
    Acceleration thrust_at(const Stage& x, const Forces& f, double psi) const override { return guided_thrust(x, f, psi); }
    // In lanes, the cycle of the row at s before the row's record: whether
    // a solution is due, and of which problem from which guess; the pool
    // solves the due ones of many runs at once and hands each back by take().
    bool lane_cycle(FlightState& s, TangentProblem& p, TangentSolution& guess, int& iterations);
    void take_lane(FlightState& s, bool converged, const TangentSolution& solution);

private:
    Insertion aim_of(const Vehicle& v, const GuidedBurn& burn) const;
    bool along_velocity_to(const GuidedBurn& burn) const;
    static double gain(const FlightState& s, bool prograde, double sma, const Insertion& aim);
    TangentProblem problem(const FlightState& s) const;
    static void regime(const TangentProblem& p, bool by_itself, const TangentSolution& guess, TangentProblem& q,
                       TangentSolution& x);
    static bool fits(const TangentProblem& p, bool by_itself, const TangentSolution& x);
    void take(FlightState& s, bool converged, const TangentSolution& solution);
    void cycle(FlightState& s);
    bool due(FlightState& s, TangentSolution& guess, int& iterations);
    void solve(FlightState& s, TangentSolution guess, int iterations);
    void along_velocity(const FlightState& s);

    OrbitTarget target_;
    // The last burn to an elliptical target: along the velocity near its
    // perigee until the orbit has the target's energy, as an impulse at
    // perigee would; the law's insertion at perigee radius would push a
    // vehicle that coasted past it back down.
    bool prograde_ = false;
    double sma_ = 0;  // [m] of the target
    GuidedBurn burn_;
    Insertion aim_{};            // of this burn: the target, less the CPS's share before the CPS
    double t_begin_ = 0;         // [s]
    TangentSolution x_;          // solved at t_solved_
    double t_solved_ = 0;        // [s]
    bool solved_ = false;
    // The steering flown: tan(elevation) = tan0_ + tan_rate_ (t - t_tan_)
    double tan0_ = 0;
    double tan_rate_ = 0;  // [1/s]
    double t_tan_ = 0;     // [s]
    GuidanceRecord record_;
    bool cycled_ = false;  // this row's cycle was run in lanes
    // A cycle handed to the lanes in the regime its guess lies in.
    struct Pending {
        bool regime = false;
        bool by_itself = false;
        TangentSolution guess;
        int iterations = 0;
    } pending_;
};

}  // namespace ascent
