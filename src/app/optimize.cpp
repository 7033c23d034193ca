/*
 * Runs the search for a fixed vehicle's largest payload and turns the answer into JSON. optimize()
 * readies its output files before the search, then writes the flights of the start and of the
 * optimum, flies dispersed runs at the optimum if they are asked for, and last writes the
 * optimum's vehicle file. The vehicle found lives in the answer being built, and the later flights
 * and the study read it there by address. optimize_json() only reads the options and that answer,
 * so it belongs after optimize() with the same options.
 */
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "analysis/optimize.hpp"
#include "app/commands.hpp"
#include "app/failure_path.hpp"
#include "app/library.hpp"
#include "app/report.hpp"
#include "formats/result_json.hpp"
#include "formats/session.hpp"
#include "formats/vehicle_file.hpp"
#include "io/shortest.hpp"

namespace ascent {

using json = nlohmann::ordered_json;

namespace {

// Turns the names given into pointers to the figures they stand for. No names means the default
// figures; a name given twice is kept once, at its first place; an unknown one throws. The
// defaults are not added to a list that is given, so naming one figure frees that one alone beside
// the turn time.
std::vector<const FreeFigure*> freed(const OptimizeOptions& o) {
    std::vector<const FreeFigure*> free;
    if (o.free.empty())
        for (const FreeFigure& f : free_figures())
            if (f.by_default) free.push_back(&f);
    for (const std::string& name : o.free) {
        const FreeFigure* f = find_free_figure(name);
        if (f == nullptr) throw std::invalid_argument("--free: " + free_figure_fault(name));
        if (std::find(free.begin(), free.end(), f) == free.end()) free.push_back(f);
    }
    return free;
}

json kg_or_null(const std::optional<double>& kg) { return kg ? json_number(*kg) : json(nullptr); }

}  // namespace

OptimizeAnswer optimize(const OptimizeOptions& o, CommandIo& io) {
    const PayloadOptions& p = o.payload;
    OptimizeGoal goal;
    goal.free = freed(o);
    goal.payload = payload_goal(p, p.turn_time_s);
    goal.jobs = p.jobs > 0 ? p.jobs : default_jobs();
    const ThrustProfile profile = read_flown_profile(io.files, p.profile, p.turn_time_s, *io.vehicle, p.allow_overdraw, "optimize");
    // Every file refused before any is made.
    TrajectoryFiles::check(io.files, {"", o.out, p.csv, o.start_csv}, p.profile, io.vehicle_file);
    std::unique_ptr<TextOut> file;
    if (!o.out.empty()) {
        refuse_own_file(io.files, o.out, p.profile, io.vehicle_file);
        file = std::make_unique<TextOut>(io.files.create_whole(o.out));
    }
    // The flights of the start and of the optimum, each as payload writes
    // its nominal one, on its own vehicle.
    OptimizeAnswer a;
    // Both copies start with the csv of p; the start's is replaced by start_csv while the optimum
    // keeps it. The JSON trajectory is cleared in both, so neither flight writes one.
    PayloadOptions start_flight = p, best_flight = p;
    start_flight.csv = o.start_csv;
    best_flight.trajectory_json = start_flight.trajectory_json = "";
    CommandIo start_io{std::make_unique<DiscardSink>(), io.err, io.files, false, io.charsets, io.vehicle, true, io.vehicle_file};
    // This holds the address of a.r.vehicle before the search has filled it. It works because the
    // assignment to a.r below changes that object in place, so best_files.write must come after
    // the search.
    CommandIo best_io{std::make_unique<DiscardSink>(), io.err, io.files, false, io.charsets, &a.r.vehicle, true, io.vehicle_file};
    PayloadFlight start_files(start_flight, start_io), best_files(best_flight, best_io);
    start_files.start();
    best_files.start();
    a.r = optimize_payload(profile, *io.vehicle, goal);
    // Dresses one search as a study with only a nominal flight, the shape that write() takes.
    // payload_kg is left as constructed when nothing was found.
    auto flown = [](const PayloadSearch& s) {
        PayloadStudyResult r;
        r.nominal = s;
        if (s.found) r.payload_kg = s.payload_kg;
        return r;
    };
    start_files.write(flown(a.r.start), p.turn_time_s);
    best_files.write(flown(a.r.best), a.r.turn_time_s);
    if (p.runs > 0 && a.r.best.found) {
        DispersionStudy study = payload_dispersion(p, io, a.r.turn_time_s);
        // payload_dispersion is given io, whose vehicle is the start's, so the runs are pointed at
        // the optimum's here.
        study.vehicle = &a.r.vehicle;
        a.dispersed = payload_study(profile, study, payload_goal(p, a.r.turn_time_s), p.confidence, a.r.best,
                                    progress_line(io, "optimize", "runs"), progress_line(io, "optimize check", "runs"));
    }
    // A search that found nothing leaves the file as it was.
    if (file && a.r.best.found) {
        write_vehicle_file_read_back(*file, a.r.vehicle,
                                     "The vehicle that ascent optimize found at turn time " + shortest_text(a.r.turn_time_s) + " s.",
                                     o.out);
        file->close();
    }
    return a;
}

json optimize_json(const OptimizeOptions& o, const OptimizeAnswer& a) {
    const OptimizeResult& r = a.r;
    json j;
    if (const auto t = o.payload.guidance.target())
        j["target"] = {{"perigee_km", json_number(t->perigee_km)}, {"apogee_km", json_number(t->apogee_km)}};
    j["payload_kg"] = r.best.found ? json_number(r.best.payload_kg) : json(nullptr);
    j["start_payload_kg"] = r.start.found ? json_number(r.start.payload_kg) : json(nullptr);
    j["start_turn_time_s"] = json_number(o.payload.turn_time_s);
    j["turn_time_s"] = json_number(r.turn_time_s);
    json figures = json::object();
    for (const auto& [name, value] : r.figures) figures[name] = json_number(value);
    j["figures"] = figures;
    j["active_limits"] = r.active_limits;
    j["evaluations"] = r.evaluations;
    j["flights"] = r.flights;
    j["stop"] = r.stop;
    json slopes = json::array();
    for (const OptimizeSlope& s : r.slopes)
        slopes.push_back({{"name", s.name},
                          {"value", json_number(s.value)},
                          {"minus", json_number(s.minus)},
                          {"plus", json_number(s.plus)},
                          {"minus_payload_kg", kg_or_null(s.minus_kg)},
                          {"plus_payload_kg", kg_or_null(s.plus_kg)},
                          {"kg_per_unit", kg_or_null(s.per_unit_kg)},
                          {"one_sided", s.one_sided}});
    j["slopes"] = slopes;
    if (o.payload.runs > 0) {
        j["runs"] = o.payload.runs;
        j["seed"] = o.payload.seed;
        j["confidence"] = json_number(o.payload.confidence);
        // Null both when the study was not flown, because no optimum was found, and when it gave
        // no payload.
        j["dispersed_payload_kg"] = a.dispersed ? kg_or_null(a.dispersed->payload_kg) : json(nullptr);
    }
    return j;
}

}  // namespace ascent
