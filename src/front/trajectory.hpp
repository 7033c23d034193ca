#pragma once
// The trajectory of one run for other programs: every table row at full
// precision with its kind and phase, the events between the rows and the
// result record, written as CSV or JSON when the run is over.

#include <vector>

#include "integrator/step_observer.hpp"
#include "io/text_out.hpp"
#include "phases/mission.hpp"

namespace ascent {

class Trajectory : public StepObserver {
public:
    Trajectory();
    void row(const FlightState& s, const RowFigures& f) override;
    // Takes the events of the run, those after the last row too.
    void finish(const FlightState& s);

    // A header row, then a row per table row; the texts of the events that
    // follow a row are in its last column, joined by "; ".
    void write_csv(TextOut& out) const;
    // {"rows": [...], "events": [...], "result": ...} on one line, without its
    // end; no result when null.
    void write_json(TextOut& out, const MissionResult* result) const;


private:
    struct Row {
        StepKind kind;
        const char* phase;
        double t, vx, h0, vy, r0, phi, m0, mf, F, dV;
        double a, vi, alpha, beta, theta, Pq, mach, mass, hp, ha;
    };
    void take_events(const FlightState& s);

    std::vector<Row> rows_;
    std::vector<MissionEvent> events_;
    std::vector<std::size_t> event_row_;  // the row each event follows; npos before the first
};

}  // namespace ascent
