/*
 * Runs a sweep of turn times and reports it as a table or a JSON line and, if asked, as a CSV. The
 * command and the host entry share one pipeline: it reads the thrust profile, opens the CSV, turns
 * the options into a goal, flies it, then writes the text and last the CSV. The command passes
 * hooks for progress and text and turns the result into an exit status; the host entry passes none
 * and hands back the result itself. Whether the goal has an orbit decides between the guided and
 * the unguided wording.
 */
#include <cmath>
#include <string>

#include "analysis/parallel.hpp"
#include "analysis/sweep.hpp"
#include "environment/thrust_profile.hpp"
#include "front/commands.hpp"
#include "front/host.hpp"
#include "front/program.hpp"
#include "state/vehicle.hpp"
#include "front/result_json.hpp"
#include "front/report.hpp"
#include "io/csv.hpp"
#include "io/signals.hpp"

namespace ascent {

namespace {

// Widths match the headings in write_sweep_text. A guided row drops the 15-wide maxa column, and a
// flight that did not reach its end gets 54 blanks, 14 + 13 + 12 + 15, so that the verdict stays
// in its column.
void row_line(TextOut& out, const SweepRow& row, bool guided) {
    const MissionResult& m = row.solve.best;
    out.real(row.turn_time_s, 9, 3);
    if (!guided) out.real(row.solve.maxa_deg, 15, 9);
    if (m.flown_to_end() && !m.closed_orbit)  // an escape has no apogee
        out.real(m.perigee_km, 14, 3).text(std::string(13, ' ')).real(m.sc_m_kg, 12, 0).real(m.cps_propellant_left_kg, 15, 0);
    else if (m.flown_to_end())
        out.real(m.perigee_km, 14, 3).real(m.apogee_km, 13, 3).real(m.sc_m_kg, 12, 0).real(m.cps_propellant_left_kg, 15, 0);
    else
        out.text(std::string(54, ' '));
    out.text("  ").text(row.verdict).end_line();
}

}  // namespace

const std::array<const char*, 11> sweep_csv_columns = {"turn_time_s", "maxa_deg", "verdict", "converged",
                                                       "iterations", "perigee_km", "apogee_km", "average_km",
                                                       "sc_m_kg", "cps_propellant_left_kg", "best"};

// The cells follow sweep_csv_columns by position, so each of the three branches on the flight's
// end must write five cells, empty ones included, or the best flag shifts out of its column.
void write_sweep_csv(TextOut& file, const SweepResult& r) {
    CsvWriter csv(file);
    for (const char* name : sweep_csv_columns) csv.field(name);
    csv.end_row();
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        const SweepRow& row = r.rows[i];
        const MissionResult& m = row.solve.best;
        csv.number(row.turn_time_s);
        // A maxa that is NaN becomes an empty field.
        if (std::isnan(row.solve.maxa_deg)) csv.empty(); else csv.number(row.solve.maxa_deg);
        csv.field(row.verdict);
        csv.field(row.solve.converged ? "true" : "false").number(static_cast<double>(row.solve.iterations.size()));
        if (m.flown_to_end() && !m.closed_orbit)
            csv.number(m.perigee_km).empty().empty().number(m.sc_m_kg).number(m.cps_propellant_left_kg);
        else if (m.flown_to_end())
            csv.number(m.perigee_km).number(m.apogee_km).number(m.average_km).number(m.sc_m_kg).number(m.cps_propellant_left_kg);
        else
            csv.empty().empty().empty().empty().empty();
        csv.field(r.best && *r.best == i ? "true" : "false");
        csv.end_row();
    }
}

SweepGoal sweep_goal(const SweepOptions& o, const CommandIo& io) {
    SweepGoal goal;
    goal.turn_times_s = turn_time_range(o.from_s, o.to_s, o.step_s);
    goal.solve.target_km = o.target_km;
    goal.solve.tolerance_m = o.tolerance_m;
    goal.min_perigee_km = o.min_perigee_km;
    goal.min_cps_left_kg = o.min_cps_left_kg;
    goal.orbit = o.guidance.target();
    // Zero or less leaves the number of jobs to default_jobs.
    goal.jobs = o.jobs > 0 ? o.jobs : default_jobs();
    goal.vehicle = io.vehicle;
    return goal;
}

namespace {

// What `ascent sweep` prints of a sweep: its table and best, or its JSON line.
void write_sweep_text(TextOut& out, const SweepOptions& o, const SweepGoal& goal, const SweepResult& r) {
    const bool guided = goal.orbit.has_value();
    if (o.json) {
        nlohmann::ordered_json j = sweep_json(r);
        if (r.interrupted != 0)
            j["interrupted"] = {{"turn_times_finished", r.rows.size()}, {"turn_times_asked", r.turn_times_asked}};
        out.text(j.dump()).end_line();
    } else {
        if (r.interrupted != 0) {
            out.text("Interrupted after ").text(std::to_string(r.rows.size())).text(" of ")
                .text(std::to_string(r.turn_times_asked))
                .text(" turn times: the table and the CSV hold the latest that finished without a gap");
            // The rows kept are the latest turn times, so those left are the first of the list: 10
            // asked and 4 kept leave 6, and the range offered ends at turn_times_s[5]. With none
            // left no range is offered, which also keeps the index from going below 0.
            const std::size_t left = r.turn_times_asked - r.rows.size();
            if (left > 0)
                out.text("; --turn-time ").shortest(o.from_s).text(":").shortest(goal.turn_times_s[left - 1]).text(":")
                    .shortest(o.step_s).text(" flies the rest");
            out.text(".").end_line();
        }
        out.text(guided ? " turn (s)  perigee (km)  apogee (km)   SC_M (kg)  CPS left (kg)  verdict"
                        : " turn (s)     maxa (deg)  perigee (km)  apogee (km)   SC_M (kg)  CPS left (kg)  verdict")
            .end_line();
        for (const SweepRow& row : r.rows) row_line(out, row, guided);
        if (r.best) {
            const SweepRow& b = r.rows[*r.best];
            out.text("Best: turn time ").shortest(b.turn_time_s);
            if (guided)
                out.text(" s to ").shortest(goal.orbit->perigee_km).text(" x ").shortest(goal.orbit->apogee_km).text(" km");
            else
                out.text(" s, maxa = ").shortest(b.solve.maxa_deg).text(" deg");
            out.text(", SC_M = ").real(b.solve.best.sc_m_kg, 1, 0).text(" kg, perigee ")
                .real(b.solve.best.perigee_km, 1, 1).text(" km.").end_line();
        } else if (guided) {
            out.text("Best: none; no turn time reaches ").shortest(goal.orbit->perigee_km).text(" x ")
                .shortest(goal.orbit->apogee_km).text(" km with a perigee of at least ").real(o.min_perigee_km, 1, 1)
                .text(" km.").end_line();
        } else {
            out.text("Best: none; no turn time converged with a perigee of at least ").real(o.min_perigee_km, 1, 1)
                .text(" km");
            if (std::isfinite(o.min_cps_left_kg))
                out.text(" and at least ").real(o.min_cps_left_kg, 1, 0).text(" kg left in the CPS");
            out.text(".").end_line();
        }
    }
}

// The sweep as the hooks ask: read the profile, fly the turn times, write
// the text and the CSV whole.
SweepResult sweep_pipeline(const SweepOptions& o, CommandIo& io, ReportOutputs& report, const PipelineHooks& hooks) {
    // One profile serves the whole sweep, so it is read with to_s, the end of the range, and not
    // with a single turn time.
    const ThrustProfile profile = read_flown_profile(io.files, o.profile, o.to_s, *io.vehicle, o.allow_overdraw, "sweep");
    // Opened before any turn time is flown, so that a failure to open it costs no flying.
    report.open_csv(io.files, o.csv, o.profile, io.vehicle_file);
    SweepGoal goal = sweep_goal(o, io);
    goal.progress = hooks.progress;
    goal.keep_on_signal = hooks.keep_on_signal;
    SweepResult r = sweep_turn_times(profile, goal);
    // Acted on: a second signal stops the writing of what is kept.
    if (r.interrupted != 0) clear_interrupt();
    if (hooks.text) write_sweep_text(*hooks.text, o, goal, r);
    if (report.csv) {
        write_sweep_csv(*report.csv, r);
        report.csv->close();
    }
    return r;
}

}  // namespace

// The exit status is the interrupt's own value if there was one, else 0 with a best row and 1
// without. An interrupted sweep has by then written the rows it kept.
int run_sweep(const SweepOptions& o, CommandIo& io) {
    ReportOutputs report(std::move(io.out));
    return with_failure_path(io.err, [&] { report.flush_quietly(); }, [&] {
        const SweepResult r = sweep_pipeline(o, io, report, {progress_line(io, "sweep", "turn times"), true, &report.out});
        // Closed inside the guarded call and before the status is chosen, so that an exception
        // from it cannot end in a status of 0.
        report.out.close();
        if (r.interrupted != 0) return r.interrupted;
        return r.best ? 0 : 1;
    });
}

// With a DiscardSink and empty hooks nothing is printed, but the CSV is still written when the
// options ask for one.
SweepResult sweep_for_host(const SweepOptions& o, CommandIo& io) {
    ReportOutputs report(std::make_unique<DiscardSink>());
    return sweep_pipeline(o, io, report, {});
}

}  // namespace ascent
