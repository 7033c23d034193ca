#include <nlohmann/json.hpp>

#include <cmath>

#include "analysis/resize.hpp"
#include "environment/thrust_profile.hpp"
#include "app/commands.hpp"
#include "app/library.hpp"
#include "app/failure_path.hpp"
#include "app/report.hpp"
#include "formats/result_json.hpp"
#include "formats/vehicle_file.hpp"
#include "io/shortest.hpp"

namespace ascent {

nlohmann::ordered_json size_json(const SizeResult& r, double turn_time_s) {
    nlohmann::ordered_json j;
    j["turn_time_s"] = turn_time_s;
    j["converged"] = r.converged;
    j["verdict"] = r.verdict;
    nlohmann::ordered_json its = nlohmann::ordered_json::array();
    int n = 0;
    for (const SizeIteration& it : r.iterations)
        its.push_back({{"iteration", ++n},
                       {"maxa_deg", std::isnan(it.maxa_deg) ? nlohmann::ordered_json() : nlohmann::ordered_json(it.maxa_deg)},
                       {"perigee_km", json_number(it.run.perigee_km)},
                       {"apogee_km", json_number(it.run.apogee_km)},
                       {"sc_m_kg", json_number(it.run.sc_m_kg)},
                       {"s4_mp_kg", json_number(it.run.S4_Mp)},
                       {"cps_propellant_left_kg", json_number(it.run.cps_propellant_left_kg)},
                       {"change_kg", n == 1 ? nlohmann::ordered_json() : json_number(it.change_kg)}});
    j["iterations"] = its;
    return j;
}

void write_sized_vehicle(TextOut& file, const SizeResult& r, double turn_time_s, const std::string& name) {
    write_vehicle_file_read_back(file, r.vehicle,
                                 "The vehicle that ascent size resized at turn time " + shortest_text(turn_time_s) + " s.", name);
    file.close();
}

void SizedVehicleFile::start() {
    if (o_.out.empty()) return;
    refuse_own_file(io_.files, o_.out, o_.profile, io_.vehicle_file);
    file_ = std::make_unique<TextOut>(io_.files.create_whole(o_.out));
}

// A sizing that did not settle leaves the file as it was: the vehicle it
// ended on is none the loop designed, and a script would fly it as if it
// were.
void SizedVehicleFile::end(const SizeResult& r) {
    if (file_ && r.converged) write_sized_vehicle(*file_, r, o_.turn_time_s, o_.out);
}

// Read the profile, tell the start (refusals come before anything is
// flown, as with every output of a command), size, then tell the summary
// and the end.
SizeResult size(const SizeOptions& o, CommandIo& io, const SizeSubscribers& to) {
    const ThrustProfile profile = read_flown_profile(io.files, o.profile, o.turn_time_s, *io.vehicle, o.allow_overdraw, "size");
    for (SizeReports* r : to.reports) r->start();
    SizeResult r = size_vehicle(profile, *io.vehicle, solve_goal(o), o.guidance.target());
    for (SizeReports* s : to.reports) s->summary(r);
    for (SizeReports* s : to.reports) s->end(r);
    return r;
}

}  // namespace ascent
