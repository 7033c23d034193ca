#include <nlohmann/json.hpp>

#include "environment/atmosphere.hpp"
#include "environment/thrust_profile.hpp"
#include "front/commands.hpp"
#include "front/program.hpp"
#include "front/report.hpp"
#include "state/vehicle.hpp"
#include "front/result_json.hpp"
#include "front/session.hpp"
#include "front/trajectory.hpp"
#include "front/vehicle_file.hpp"
#include "analysis/resize.hpp"
#include "phases/mission.hpp"

namespace ascent {

namespace {

// The trajectory files, created before the flight so that a bad name is
// reported before anything is flown.
struct TrajectoryFiles {
    std::unique_ptr<TextOut> csv, json;

    // Refuses a name that is the program's own or taken twice, before any
    // file of the run is created or truncated.
    static void check(const FlyOptions& o, Files& files, const Session& session) {
        std::vector<std::string> taken{o.out};
        for (const std::string* name : {&o.csv, &o.trajectory_json, &o.resized}) {
            if (name->empty()) continue;
            session.refuse_own_file(*name);
            for (const std::string& other : taken)
                if (!other.empty() && files.same_file(*name, other))
                    throw IoError(access_denied, "File access denied: " + *name + " is written already as " + other);
            taken.push_back(*name);
        }
    }

    TrajectoryFiles(const FlyOptions& o, Files& files) {
        if (!o.csv.empty()) csv = std::make_unique<TextOut>(files.create(o.csv));
        if (!o.trajectory_json.empty()) json = std::make_unique<TextOut>(files.create(o.trajectory_json));
    }
    bool wanted() const { return csv || json; }

    void write(const Trajectory& t, const MissionResult* r) {
        if (csv && r != nullptr) {
            t.write_csv(*csv);
            csv->close();
        }
        if (json) {
            t.write_json(*json, r);
            json->end_line();
            json->close();
        }
    }
};

}  // namespace

int run_fly(const FlyOptions& o, CommandIo& io) {
    TextOut con(std::move(io.out));
    TextOut discard(std::make_unique<DiscardSink>(), 1024);
    Session session(io.files, con, o.profile, io.charsets);
    auto s = std::make_unique<FlightState>();
    std::unique_ptr<TrajectoryFiles> exports;
    Trajectory trajectory;
    bool csv_created = false, csv_whole = false;
    auto flush = [&] {
        session.flush_quietly();
        // What was flown until the failure or the signal: the JSON says so by
        // its null result; a CSV could not, and would be drawn as a whole
        // flight, so there is none.
        if (exports) {
            try {
                trajectory.finish(*s);
                exports->write(trajectory, nullptr);
            } catch (...) {
            }
            exports.reset();
        }
        if (csv_created && !csv_whole) io.files.remove_written(o.csv);
    };
    return with_failure_path(io.err, flush, [&] {
        const ThrustProfile profile = ThrustProfile::read(io.files, o.profile);
        check_turn_time(profile, o.turn_time_s, "fly");
        refuse_overdraw(profile, *io.vehicle, o.allow_overdraw);
        s->air = &standard_atmosphere();
        s->profile = &profile;
        s->vehicle = io.vehicle;
        TrajectoryFiles::check(o, io.files, session);
        session.open(o.out);
        exports = std::make_unique<TrajectoryFiles>(o, io.files);
        csv_created = exports->csv != nullptr;
        session.attach(*s);
        if (exports->wanted()) s->observer = &trajectory;
        // With --json the object takes standard output's place.
        if (o.json && !session.to_file()) s->out = &discard;
        s->track_maxima = true;
        session.write_header(*s);
        s->turn_time = o.turn_time_s;
        echo_answer(*s, turn_time_prompt, s->turn_time);
        FixedPilot pilot(o.maxa_deg, o.tli);
        const MissionResult r = fly_mission(*s, pilot);
        // The answer that ends a dialogue, so that the file is the dialogue's.
        echo_answer(*s, turn_time_prompt, -1);
        trajectory.finish(*s);
        auto written = std::move(exports);
        written->write(trajectory, &r);
        csv_whole = true;
        if (!o.resized.empty() && r.inserted) {
            TextOut v(io.files.create(o.resized));
            write_vehicle_file(v, resized(*s->vehicle, r.stage3, r.S4_Mp),
                               "The vehicle whose upper stage the sizing of a run at turn time " +
                                   shortest_text(o.turn_time_s) + " s, maxa " + shortest_text(o.maxa_deg) +
                                   " deg designed.");
            v.close();
        }
        if (o.json) con.text(result_json(r).dump()).end_line();
        session.close();
        if (!r.completed) {
            const std::string line = r.reason + "\r\n";
            io.err.write(line.data(), line.size());
            return 1;
        }
        return 0;
    });
}

}  // namespace ascent
