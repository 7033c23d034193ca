/*
 * Flies a solve through the application layer and prints its answer as text or as one JSON line,
 * then turns convergence into the exit status, 0 or 1. An answer that holds an orbit goes to
 * orbit_answer, which prints one sentence; otherwise run_solve prints a table of the iterations
 * and a closing sentence picked by the verdict. Both routes write to the same TextOut and close it
 * before returning. The work runs inside with_failure_path, which is also handed a way to flush
 * that output.
 */
#include <string>

#include "app/commands.hpp"
#include "app/failure_path.hpp"
#include "app/library.hpp"
#include "app/report.hpp"
#include "cli/run.hpp"
#include "formats/result_json.hpp"
#include "io/shortest.hpp"

namespace ascent {

namespace {

void heading(TextOut& out) {
    out.text(" run     maxa (deg)  perigee (km)  apogee (km)  average (km)   SC_M (kg)  CPS left (kg)").end_line();
}

void iteration_line(TextOut& out, int n, const MissionResult& m) {
    out.integer(n, 4).real(m.maxa_deg, 15, 9);
    // An abandoned run keeps its number and maxa, but its reason takes the place of the five orbit
    // and mass columns.
    if (!m.flown_to_end()) {
        out.text("  abandoned: ").text(m.reason).end_line();
        return;
    }
    out.real(m.perigee_km, 14, 3)
        .real(m.apogee_km, 13, 3)
        .real(m.average_km, 14, 4)
        .real(m.sc_m_kg, 12, 0)
        .real(m.cps_propellant_left_kg, 15, 0)
        .end_line();
}

// What to try when the written law does not reach the orbit, on standard
// error so that standard output keeps its one line: another turn time, or
// the closed-loop guidance that steers the same vehicle to any orbit.
void orbit_hint(CommandIo& io, const SolveOptions& o) {
    // Both suggested commands share these options, so each repeats the solve as it was asked. With
    // profile s1.dat and no vehicle file, only the turn time and the orbit are named.
    std::string same = " --turn-time " + shortest_text(o.turn_time_s) + " --orbit " + o.orbit_text;
    if (o.profile != "s1.dat") same += " --profile " + o.profile;
    if (!io.vehicle_file.empty()) same += " --vehicle " + io.vehicle_file;
    const std::string line = "ascent solve: try another --turn-time, or closed-loop guidance: ascent fly" + same +
                             " flies this vehicle to the orbit, ascent payload" + same + " finds the most it delivers there\r\n";
    // The two characters of the line end come off before printable sees the line and go back on
    // after, so only the text itself, file names included, passes through it.
    const std::string shown = printable(line.substr(0, line.size() - 2)) + "\r\n";
    io.err.write(shown.data(), shown.size());
}

// The caller must have checked that a.orbit holds a value, as it is dereferenced at once.
int orbit_answer(const SolveOptions& o, CommandIo& io, const SolveAnswer& a, TextOut& out) {
    const OrbitSolve& s = *a.orbit;
    const OrbitSolveResult& r = s.r;
    const OrbitSolveGoal& g = s.goal;
    const MissionResult& m = r.best;
    if (o.json) {
        out.text(solve_answer_json(a, o).dump()).end_line();
    } else if (r.converged) {
        out.text("Converged: turn time ").shortest(r.turn_time_s).text(" s, maxa = ").shortest(r.maxa_deg)
            .text(" deg give ").real(m.perigee_km, 1, 3).text(" x ").real(m.apogee_km, 1, 3).text(" km (SC_M = ")
            .real(m.sc_m_kg, 1, 0).text(" kg, CPS left ").real(m.cps_propellant_left_kg, 1, 0).text(" kg).").end_line();
    } else {
        out.text("Not converged (").text(r.verdict).text("): ").real(g.target.perigee_km, 1, 1).text(" x ")
            .real(g.target.apogee_km, 1, 1).text(" km is not reached from turn time ").shortest(o.turn_time_s).text(" s");
        if (m.inserted) out.text("; the last run reached ").real(m.perigee_km, 1, 3).text(" x ").real(m.apogee_km, 1, 3).text(" km");
        out.text(".").end_line();
    }
    out.close();
    // Written after the output is closed, so the answer is out before the hint; a JSON answer gets
    // none.
    if (!r.converged && !o.json) orbit_hint(io, o);
    return r.converged ? 0 : 1;
}

}  // namespace

int run_solve(const SolveOptions& o, CommandIo& io) {
    // From here on the output belongs to out, not io. It is declared outside the work below so
    // that the flush can still reach it.
    TextOut out(std::move(io.out));
    return with_failure_path(io.err, [&] { out.flush_quietly(); }, [&] {
        const SolveAnswer a = solve(o, io);
        if (a.orbit) return orbit_answer(o, io, a, out);
        const SolveResult& r = a.maxa;
        if (o.json) {
            out.text(solve_json(r, o.turn_time_s).dump()).end_line();
        } else {
            heading(out);
            int n = 0;
            for (const MissionResult& m : r.iterations) iteration_line(out, ++n, m);
            // The verdicts are compared as exact strings, so one that is renamed or added
            // elsewhere falls through to the last branch and reads "Not converged".
            if (r.converged) {
                out.text("Converged: maxa = ").shortest(r.maxa_deg).text(" deg gives an average altitude of ")
                    .real(r.best.average_km, 1, 4).text(" km at turn time ").shortest(o.turn_time_s).text(" s (perigee ")
                    .real(r.best.perigee_km, 1, 1).text(" km, apogee ").real(r.best.apogee_km, 1, 1)
                    .text(" km, SC_M = ").real(r.best.sc_m_kg, 1, 0).text(" kg); checked by one more run.").end_line();
            } else if (r.verdict == "not in orbit") {
                out.text("Not in orbit: maxa = ").shortest(r.maxa_deg).text(" deg gives an average altitude of ")
                    .real(r.best.average_km, 1, 4).text(" km at turn time ").shortest(o.turn_time_s).text(" s, but the perigee is ")
                    .real(r.best.perigee_km, 1, 1).text(" km, below the ").real(o.min_perigee_km, 1, 1)
                    .text(" km that counts as orbit (apogee ").real(r.best.apogee_km, 1, 1).text(" km).").end_line();
            } else if (r.verdict == "CPS overdrawn" || r.verdict == "limit broken" || r.verdict == "escaping") {
                out.text("No answer: maxa = ").shortest(r.maxa_deg).text(" deg gives an average altitude of ")
                    .real(r.best.average_km, 1, 4).text(" km at turn time ").shortest(o.turn_time_s).text(" s; ")
                    .text(verdict_text(r.best.verdict)).end_line();
            } else {
                out.text(r.verdict == "unreachable" ? "Unreachable: " : "Not converged: ")
                    .real(o.target_km, 1, 3).text(" km average altitude is not reached at turn time ").shortest(o.turn_time_s)
                    .text(" s");
                // The best run may itself have been abandoned, and then there is no average
                // altitude to quote.
                if (r.best.flown_to_end())
                    out.text("; the closest average is ").real(r.best.average_km, 1, 4).text(" km at maxa = ").shortest(r.maxa_deg)
                        .text(" deg.");
                else
                    out.text("; no run reached orbit.");
                out.end_line();
            }
        }
        out.close();
        return r.converged ? 0 : 1;
    });
}

}  // namespace ascent
