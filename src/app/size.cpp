#include <nlohmann/json.hpp>

#include <cmath>

#include "analysis/resize.hpp"
#include "environment/thrust_profile.hpp"
#include "app/commands.hpp"
#include "app/host.hpp"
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

namespace {

// What `ascent size` prints of a sizing: its iterations and verdict, or the JSON line.
void write_size_text(TextOut& out, const SizeOptions& o, const SizeResult& r) {
    if (o.json) {
        out.text(size_json(r, o.turn_time_s).dump()).end_line();
    } else {
        // Closed-loop guidance flies no angle: its column is left out.
        const bool guided = o.guidance.target().has_value();
        out.text(guided ? " iter  perigee (km)  apogee (km)   SC_M (kg)  change (kg)"
                        : " iter     maxa (deg)  perigee (km)  apogee (km)   SC_M (kg)  change (kg)")
            .end_line();
        int n = 0;
        for (const SizeIteration& it : r.iterations) {
            out.integer(++n, 5);
            if (!guided) out.real(it.maxa_deg, 15, 9);
            out.real(it.run.perigee_km, 14, 3).real(it.run.apogee_km, 13, 3).real(it.run.sc_m_kg, 12, 0);
            if (n == 1) out.text("            -"); else out.real(it.change_kg, 13, 0);
            out.end_line();
        }
        if (r.converged) {
            out.text("Converged: SC_M = ").real(r.iterations.back().run.sc_m_kg, 1, 0).text(" kg after ")
                .integer(static_cast<std::int64_t>(r.iterations.size()), 1).text(" iterations at turn time ")
                .shortest(o.turn_time_s).text(" s.").end_line();
        } else {
            out.text("Not converged: the sizing loop ").text(r.verdict == "no convergence" ? "did not settle in "
                                                                                         : r.verdict);
            if (r.verdict == "no convergence")
                out.integer(max_size_iterations, 1).text(" iterations");
            else if (r.verdict == "leaves orbit")
                out.text(": no angle reaches the target in orbit");
            else if (r.verdict == "off target")
                out.text(": a guided run does not reach the target");
            out.text(".").end_line();
        }
    }
}

// The command line's subscriber: the iterations and the verdict, or the JSON.
class SizeText : public SizeReports {
public:
    SizeText(const SizeOptions& o, TextOut& out) : o_(o), out_(out) {}
    void summary(const SizeResult& r) override { write_size_text(out_, o_, r); }

private:
    const SizeOptions& o_;
    TextOut& out_;
};

}  // namespace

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

int run_size(const SizeOptions& o, CommandIo& io) {
    TextOut out(std::move(io.out));
    SizedVehicleFile file(o, io);
    // On a failure the vehicle file is left as it was: only the text is flushed.
    return with_failure_path(io.err, [&] { out.flush_quietly(); }, [&] {
        SizeText text(o, out);
        const SizeResult r = size(o, io, {{&file, &text}});
        out.close();
        if (!r.converged && !o.out.empty()) not_written(io.err, "size", o.out, "the sizing did not converge");
        return r.converged ? 0 : 1;
    });
}

}  // namespace ascent
