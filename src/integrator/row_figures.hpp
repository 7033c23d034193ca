#pragma once
// The kinds of table row and the figures of a row that a report of it
// carries beside the state (integrator/reports.hpp).

#include "state/flight_state.hpp"

namespace ascent {

// pad: the two rows before liftoff; whole: a step of the full second the
// table advances by; partial: any shorter forward step (the end of a span,
// the bracketing of an event, the first step from liftoff, a profile
// interval under a second); back: a step backwards, which retraces the
// step before it.
enum class StepKind { pad, whole, partial, back };

inline constexpr double whole_step = 1.0;  // [s]

inline StepKind kind_of_step(double dt) {
    if (dt < 0) return StepKind::back;
    return dt >= whole_step - 1e-9 ? StepKind::whole : StepKind::partial;
}

inline const char* kind_name(StepKind k) {
    switch (k) {
        case StepKind::pad:
            return "pad";
        case StepKind::whole:
            return "whole";
        case StepKind::partial:
            return "partial";
        case StepKind::back:
            break;
    }
    return "back";
}

// The figures of a row that the state alone does not hold; the angles in
// radians, as the state has them.
struct RowFigures {
    StepKind kind;
    double a;      // [m/s^2] thrust acceleration
    double vi;     // [m/s] inertial speed as the row shows it
    double alpha;  // [rad]
    double beta;   // [rad]
    double theta;  // [rad]
    double Pq;     // [Pa]
    double alpha_air;  // [rad] against the air-relative path theta
    double elevation = 0;  // [rad] of the thrust above the local horizontal, as flown
};

}  // namespace ascent
