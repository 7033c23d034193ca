/*
 * Reports a payload study as text or JSON while payload() runs it. PayloadText can show the
 * nominal line as soon as found() brings it; summary() then adds the dispersed payload and, for a
 * study cut short, where it stopped. The flag shown_ links the two calls, so that the nominal line
 * is not printed twice. summary() also closes the output, which leaves run_payload only the exit
 * status to choose.
 */
#include <cstdint>

#include <nlohmann/json.hpp>

#include "analysis/payload.hpp"
#include "app/commands.hpp"
#include "app/failure_path.hpp"
#include "app/library.hpp"
#include "app/report.hpp"
#include "cli/run.hpp"

namespace ascent {

using json = nlohmann::ordered_json;

namespace {

void nominal_line(TextOut& out, const PayloadOptions& o, double turn_time_s, const PayloadSearch& nominal) {
    const auto target = o.guidance.target();
    out.text("Nominal payload: ");
    if (!nominal.found)
        out.text("none; the vehicle delivers no spacecraft ");
    else
        out.text("SC_M = ").real(nominal.payload_kg, 1, 0).text(" kg ");
    // Without a perigee and apogee target the search aims at an average altitude, so that is what
    // the line names.
    if (target)
        out.text("to ").real(target->perigee_km, 1, 1).text(" x ").real(target->apogee_km, 1, 1).text(" km");
    else
        out.text("to an average altitude of ").real(o.target_km, 1, 3).text(" km");
    out.text(" at turn time ").shortest(turn_time_s).text(" s");
    // The orbit and the propellant left come from the flight at the payload found, so they are
    // shown only when there is one.
    if (nominal.found) {
        const MissionResult& m = nominal.at.run;
        out.text(" (perigee ").real(m.perigee_km, 1, 1).text(" km, apogee ").real(m.apogee_km, 1, 1).text(" km, CPS left ")
            .real(m.cps_propellant_left_kg, 1, 0).text(" kg)");
    }
    out.text(".").end_line();
}

// The lines after the nominal one: the payload at the confidence and the reserve.
void dispersed_lines(TextOut& out, const PayloadOptions& o, const PayloadStudyResult& r) {
    // Without dispersed runs there is no payload at a confidence and no reserve to report.
    if (o.runs == 0) return;
    out.text("Payload at ").real(r.confidence * 100, 1, 3).text(" % of ").integer(static_cast<std::int64_t>(o.runs), 1)
        .text(" dispersed runs (seed ").integer(static_cast<std::int64_t>(o.seed), 1).text("): ");
    if (!r.payload_kg) {
        out.text("none; fewer runs than that deliver any spacecraft.").end_line();
        return;
    }
    out.text("SC_M = ").real(*r.payload_kg, 1, 0).text(" kg.").end_line();
    if (r.nominal.found)
        out.text("Flight performance reserve: ").real(r.reserve_payload_kg, 1, 0).text(" kg of spacecraft, or ")
            .real(r.reserve_propellant_kg, 1, 0).text(" kg of propellant the nominal flight keeps (upper stage and CPS).").end_line();
}

// The last line of an interrupted study: where it stopped, and what the
// lines above it hold.
void interruption_line(TextOut& out, const PayloadOptions& o, const PayloadCut& cut) {
    out.text("Interrupted at turn time ").shortest(cut.turn_time_s).text(" s in ");
    if (cut.nominal_flown)
        out.text("the ").integer(static_cast<std::int64_t>(o.runs), 1).text(" dispersed runs: ");
    else
        out.text("the nominal search: ");
    // With a single turn time there is no best to choose, so the line tells only whether the
    // nominal search was completed before the cut.
    if (cut.asked == 1) {
        if (cut.nominal_flown)
            out.text("the nominal payload above is whole; no payload at ").real(o.confidence * 100, 1, 3).text(" % is found.");
        else
            out.text("no payload is found.");
    } else if (cut.finished > 0) {
        // A cut in the third of five turn times reads "the best of the 2 turn times before it, of
        // the 5".
        out.text("the lines above are those of the best of the ").integer(static_cast<std::int64_t>(cut.finished), 1)
            .text(" turn times before it, of the ").integer(static_cast<std::int64_t>(cut.asked), 1).text(" of --turn-time best.");
    } else {
        // No turn time was completed, but the first may have got past its nominal search; that
        // payload is then the one printed above, and its turn time is named.
        out.text("no turn time of the ").integer(static_cast<std::int64_t>(cut.asked), 1).text(" of --turn-time best finished");
        if (cut.nominal_flown) out.text("; the nominal payload above is that of ").shortest(cut.turn_time_s).text(" s");
        out.text(".");
    }
    out.end_line();
}

// The command line's subscriber: each nominal payload shown once found,
// then the lines of the answer, or its JSON.
class PayloadText : public PayloadReports {
public:
    PayloadText(const PayloadOptions& o, TextOut& out) : o_(o), out_(out) {}
    void found(double t, const PayloadSearch& nominal) override {
        // JSON must stay one object, and with the best turn time asked for a nominal payload may
        // belong to a candidate that loses, so both wait for summary().
        if (o_.json || o_.best_turn_time) return;
        nominal_line(out_, o_, t, nominal);
        // Flushed at once so that the line can be read while the dispersed runs are still going.
        out_.flush();
        shown_ = true;
    }
    void summary(const PayloadAnswer& a) override {
        // False only when the cut came before any turn time finished and during the nominal
        // search: the text is then the interruption line alone.
        const bool nominal_known = !a.cut || a.cut->finished > 0 || a.cut->nominal_flown;
        if (o_.json) {
            // The interruption first, as a study's summary has it.
            json j = a.cut ? json{{"interrupted", payload_cut_json(*a.cut)}} : json::object();
            // An ordered_json keeps the order of insertion and update() adds new keys at the end,
            // so "interrupted" stays in front.
            j.update(payload_result_json(o_, a.turn_time_s, a.result));
            out_.text(j.dump()).end_line();
        } else {
            if (nominal_known && !shown_) nominal_line(out_, o_, a.turn_time_s, a.result.nominal);
            // A cut with no turn time finished leaves no complete set of dispersed runs, so their
            // lines are left out even if the nominal one is printed.
            if (!a.cut || a.cut->finished > 0) dispersed_lines(out_, o_, a.result);
            if (a.cut) interruption_line(out_, o_, *a.cut);
        }
        out_.close();
    }

private:
    const PayloadOptions& o_;
    TextOut& out_;
    bool shown_ = false;
};

}  // namespace

int run_payload(const PayloadOptions& o, CommandIo& io) {
    TextOut out(std::move(io.out));
    PayloadFlight flight(o, io);
    return with_failure_path(io.err, [&] { out.flush_quietly(); }, [&] {
        PayloadText text(o, out);
        const PayloadAnswer a = payload(o, io, {{&flight, &text}, true});
        // An interruption decides the status first, even when the best of the finished turn times
        // has a payload.
        if (a.cut) return a.cut->status;
        // With dispersed runs asked for, a nominal payload alone is not enough for status 0 if the
        // result has no payload_kg.
        return a.result.payload_kg ? 0 : 1;
    });
}

}  // namespace ascent
