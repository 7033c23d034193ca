/*
 * Prints the answer of a payload optimization, as one JSON line or as text, and takes the exit
 * status from it. run_optimize moves io.out into its own TextOut, lets optimize() finish, and
 * writes only then. The text goes from the start to the optimum, then to its figures, active
 * limits, slopes and dispersed payload; without an optimum it ends after the second line.
 */
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "analysis/optimize.hpp"
#include "state/vehicle_figures.hpp"
#include "app/commands.hpp"
#include "app/failure_path.hpp"
#include "app/library.hpp"
#include "app/report.hpp"
#include "cli/run.hpp"

namespace ascent {

namespace {

const char* unit_of(const std::string& name) {
    // The turn time gets its unit here, without a lookup among the vehicle figures.
    if (name == "turn_time") return "s";
    const VehicleFigure* f = find_figure(name);
    // A name that is not found gives an empty unit, never a null pointer, as the result goes
    // straight into text().
    return f != nullptr ? f->unit : "";
}

void optimize_text(TextOut& out, const OptimizeOptions& o, const OptimizeAnswer& a) {
    const OptimizeResult& r = a.r;
    // Must hold a value whenever r.best.found is true, as the optimum line dereferences it.
    const auto target = o.payload.guidance.target();
    out.text("Start: ");
    if (r.start.found) out.text("SC_M = ").real(r.start.payload_kg, 1, 0).text(" kg");
    else out.text("no spacecraft delivered");
    out.text(" at turn time ").shortest(o.payload.turn_time_s).text(" s.").end_line();
    out.text("Optimum: ");
    if (!r.best.found) {
        out.text("none; the vehicle delivers no spacecraft.").end_line();
        return;
    }
    out.text("SC_M = ").real(r.best.payload_kg, 1, 0).text(" kg to ").real(target->perigee_km, 1, 1).text(" x ")
        .real(target->apogee_km, 1, 1).text(" km at turn time ").shortest(r.turn_time_s).text(" s (")
        .integer(r.evaluations, 1).text(" evaluations, ").integer(r.flights, 1).text(" flights; ").text(r.stop).text(").")
        .end_line();
    for (const auto& [name, value] : r.figures)
        out.text("  ").text(name).text(" = ").shortest(value).text(" ").text(unit_of(name)).end_line();
    out.text("Active limits: ");
    if (r.active_limits.empty()) out.text("none");
    // Two limits a and b read "a, b.": the separator goes before each name but the first.
    for (std::size_t i = 0; i < r.active_limits.size(); ++i) out.text(i > 0 ? ", " : "").text(r.active_limits[i]);
    out.text(".").end_line();
    if (!r.slopes.empty()) {
        out.text("Payload slope at the optimum (central difference over 1 % of each figure, 0.1 s of the turn time):").end_line();
        for (const OptimizeSlope& s : r.slopes) {
            out.text("  ").text(s.name).text(": ");
            // The slope and the payloads at its two ends are optional separately: one that is
            // missing prints "none" and the others still show.
            if (s.per_unit_kg) out.real(*s.per_unit_kg, 1, 3).text(" kg/").text(unit_of(s.name));
            else out.text("none");
            if (s.one_sided) out.text(", one-sided: an end delivers nothing");
            out.text(" (").shortest(s.minus).text(": ");
            if (s.minus_kg) out.real(*s.minus_kg, 1, 0).text(" kg"); else out.text("none");
            out.text(", ").shortest(s.plus).text(": ");
            if (s.plus_kg) out.real(*s.plus_kg, 1, 0).text(" kg"); else out.text("none");
            out.text(")").end_line();
        }
    }
    if (o.payload.runs > 0) {
        out.text("Payload at ").real(o.payload.confidence * 100, 1, 3).text(" % of ")
            .integer(static_cast<std::int64_t>(o.payload.runs), 1).text(" dispersed runs (seed ")
            .integer(static_cast<std::int64_t>(o.payload.seed), 1).text("): ");
        // No dispersed result at all and a result without a payload both print "none".
        if (a.dispersed && a.dispersed->payload_kg) out.text("SC_M = ").real(*a.dispersed->payload_kg, 1, 0).text(" kg.");
        else out.text("none; fewer runs than that deliver any spacecraft.");
        out.end_line();
    }
}

}  // namespace

int run_optimize(const OptimizeOptions& o, CommandIo& io) {
    TextOut out(std::move(io.out));
    return with_failure_path(io.err, [&] { out.flush_quietly(); }, [&] {
        const OptimizeAnswer a = optimize(o, io);
        if (o.payload.json) out.text(optimize_json(o, a).dump()).end_line();
        else optimize_text(out, o, a);
        out.close();
        // Finding an optimum alone decides the status; a dispersed payload of "none" does not turn
        // it into 1.
        return a.r.best.found ? 0 : 1;
    });
}

}  // namespace ascent
