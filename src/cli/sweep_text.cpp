/*
 * Prints a sweep over turn times as a table with its best row, or as one JSON line, and sets the
 * exit status from the outcome. run_sweep hands sweep two subscribers, the CSV writer and
 * SweepText; SweepText passes progress on to the progress line and prints everything else when the
 * summary arrives. A sweep towards an orbit is called guided here, and its table and best line
 * leave out maxa.
 */
#include <cmath>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/failure_path.hpp"
#include "app/library.hpp"
#include "app/report.hpp"
#include "cli/run.hpp"
#include "formats/result_json.hpp"
#include "io/shortest.hpp"

namespace ascent {

namespace {

void row_line(TextOut& out, const SweepLine& l, bool guided) {
    out.real(l.turn_time_s, 9, 3);
    if (!guided) out.real(l.maxa_deg, 15, 9);
    // An orbit that is not closed has no apogee to show, so 13 blanks hold that column and the
    // masses stay in line.
    if (l.flown_to_end && !l.closed_orbit)
        out.real(l.perigee_km, 14, 3).text(std::string(13, ' ')).real(l.sc_m_kg, 12, 0).real(l.cps_left_kg, 15, 0);
    else if (l.flown_to_end)
        out.real(l.perigee_km, 14, 3).real(l.apogee_km, 13, 3).real(l.sc_m_kg, 12, 0).real(l.cps_left_kg, 15, 0);
    else
        out.text(std::string(54, ' '));
    out.text("  ").text(l.verdict).end_line();
}

// What `ascent sweep` prints of a sweep: its table and best, or its JSON line.
void write_sweep_text(TextOut& out, const SweepOptions& o, const SweepGoal& goal, const SweepAnswer& s) {
    const bool guided = goal.orbit.has_value();
    const SweepResult& r = s.flown;
    if (o.json) {
        nlohmann::ordered_json j = sweep_json(r);
        if (r.interrupted != 0)
            j["interrupted"] = {{"turn_times_finished", r.rows.size()}, {"turn_times_asked", r.turn_times_asked}};
        out.text(j.dump()).end_line();
    } else {
        if (r.interrupted != 0) {
            out.text("Interrupted after ").text(std::to_string(s.lines.size())).text(" of ").text(std::to_string(s.asked))
                .text(" turn times: the table and the CSV hold the latest that finished without a gap");
            // The table holds the latest turn times, so those still to fly are the first ones.
            // With 10 asked and 7 in the table, left is 3 and the suggested range ends at
            // turn_times_s[2]. The test for zero also keeps left - 1 from wrapping round.
            const std::size_t left = s.asked - s.lines.size();
            if (left > 0)
                out.text("; --turn-time ").shortest(o.from_s).text(":").shortest(goal.turn_times_s[left - 1]).text(":")
                    .shortest(o.step_s).text(" flies the rest");
            out.text(".").end_line();
        }
        out.text(guided ? " turn (s)  perigee (km)  apogee (km)   SC_M (kg)  CPS left (kg)  verdict"
                        : " turn (s)     maxa (deg)  perigee (km)  apogee (km)   SC_M (kg)  CPS left (kg)  verdict")
            .end_line();
        for (const SweepLine& l : s.lines) row_line(out, l, guided);
        if (s.best) {
            // The best is kept as an index into the lines, not as a copy of one.
            const SweepLine& b = s.lines[*s.best];
            out.text("Best: turn time ").shortest(b.turn_time_s);
            if (guided)
                out.text(" s to ").shortest(goal.orbit->perigee_km).text(" x ").shortest(goal.orbit->apogee_km).text(" km");
            else
                out.text(" s, maxa = ").shortest(b.maxa_deg).text(" deg");
            out.text(", SC_M = ").real(b.sc_m_kg, 1, 0).text(" kg, perigee ").real(b.perigee_km, 1, 1).text(" km.").end_line();
        } else if (guided) {
            out.text("Best: none; no turn time reaches ").shortest(goal.orbit->perigee_km).text(" x ")
                .shortest(goal.orbit->apogee_km).text(" km with a perigee of at least ").real(o.min_perigee_km, 1, 1)
                .text(" km.").end_line();
        } else {
            out.text("Best: none; no turn time converged with a perigee of at least ").real(o.min_perigee_km, 1, 1)
                .text(" km");
            // A minimum that is not finite sets no bound worth quoting, so the sentence leaves it
            // out.
            if (std::isfinite(o.min_cps_left_kg))
                out.text(" and at least ").real(o.min_cps_left_kg, 1, 0).text(" kg left in the CPS");
            out.text(".").end_line();
        }
    }
}

// The command line's subscriber: the progress line and the table or the JSON.
class SweepText : public SweepReports {
public:
    SweepText(const SweepOptions& o, CommandIo& io, TextOut& out)
        : o_(o), out_(out), progress_(progress_line(io, "sweep", "turn times")) {}
    void progress(std::size_t finished, std::size_t total) override {
        // Calling an empty std::function throws, hence the test.
        if (progress_) progress_(finished, total);
    }
    void summary(const SweepAnswer& s, const SweepGoal& goal) override { write_sweep_text(out_, o_, goal, s); }

private:
    const SweepOptions& o_;
    TextOut& out_;
    std::function<void(std::size_t, std::size_t)> progress_;
};

}  // namespace

int run_sweep(const SweepOptions& o, CommandIo& io) {
    TextOut out(std::move(io.out));
    SweepCsv csv(o, io);
    return with_failure_path(io.err, [&] {
        csv.flush_quietly();
        out.flush_quietly();
    }, [&] {
        SweepText text(o, io, out);
        const SweepAnswer s = sweep(o, io, {{&csv, &text}, true});
        out.close();
        // Tested before the best: an interrupted sweep returns its interrupted value as the status
        // even when it found a best row.
        if (s.flown.interrupted != 0) return s.flown.interrupted;
        return s.best ? 0 : 1;
    });
}

}  // namespace ascent
