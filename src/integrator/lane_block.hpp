#pragma once
// Up to eight runs' steps side by side, a run a lane: what the vector step
// (lane_kernel.hpp) reads and writes. Plain figures and nothing inline, so
// that the kernels built for each vector unit share it without sharing code.
//
// The kernel flies every lane through the formulas of the scalar step
// (law_step.hpp) and of the vector part of its record (step_record.cpp), in
// the same order, with the deterministic elementary functions of the vector
// library: a lane's result depends on its own figures alone, whatever the
// width, the other lanes or the vector unit.

#include <cstdint>

#include "state/drag_curve.hpp"

namespace ascent {

struct Atmosphere;

inline constexpr int max_lanes = 8;

// The law all lanes of a block fly.
enum class LaneLaw : std::uint8_t { gravity_turn, hold, vacuum, written, tangent };

// How a lane's step ended: flown, or why the run is abandoned.
enum class LaneEnd : std::uint8_t { flown, not_finite, hit_ground, thrust_reversed };

struct LaneBlock {
    using Lanes = double[max_lanes];

    int width = max_lanes;  // a pool's lanes, 1 to max_lanes; flown in vectors of 1, 2, 4 or 8
    int lanes = 0;          // in use, from lane 0; the kernel fills those its vectors fly beyond as copies of lane 0
    LaneLaw law = LaneLaw::gravity_turn;
    const Atmosphere* air = nullptr;  // every lane's

    // The state, flown in place: t + dt after the kernel.
    Lanes t, dt, vx, h0, vy, r0, phi, m0, mf, F, dV;
    // The segment and the vehicle
    Lanes dFdt, dmfdt, pitch_rate, Ae, Sref, Vr, Me, density_factor, drag_factor;
    const DragSegment* drag[max_lanes];
    int drag_segments[max_lanes];
    // Whether someone reads the row (the step record's `read`)
    bool read[max_lanes];

    // The steering: alpha [rad] held (hold) or of the last row (written's gain);
    // the written law's maxa [rad], gain and exponent; the tangent law's
    // tan(elevation) = tan0 + tan_rate (t - t_tan) and its air limits.
    Lanes alpha, maxa, kguid, kexp;
    Lanes tan0, tan_rate, t_tan, q_alpha_limit, alpha_max_air_deg;
    // The written law's |vy|^kexp of the last row, keyed on its arguments'
    // bits; after the kernel, of this row.
    Lanes power_kexp, power_vy, power;

    // The results of the last row that the first stage asks for again,
    // keyed on the exact bits of their arguments (helm.hpp's StepRepeats);
    // after the kernel, of this row.
    Lanes rep_h0, rep_pressure, rep_density, rep_sound_speed;
    Lanes rep_beta_vx, rep_beta_vy, rep_beta;
    Lanes rep_theta_vxa, rep_theta_vy, rep_theta;

    // Out: the row after the update, as step_record works it out before the
    // law's record: the row's forces, its dynamic pressure Pq [Pa], Dq [N/m^2]
    // the drag over the reference area, the thrust acceleration a [m/s^2],
    // the inertial speed vi and the osculating orbit.
    Lanes r, Mt, beta, vxa, Va, theta, Fn, D;
    Lanes Pq, Dq, a, vi, sma, ecc, hp, ha;
    // The written law's angle of attack at the row, when the lane is read.
    Lanes written_angle;
    LaneEnd end[max_lanes];
};

}  // namespace ascent
