#include <nlohmann/json.hpp>

#include "environment/atmosphere.hpp"
#include "environment/thrust_profile.hpp"
#include "front/commands.hpp"
#include "front/program.hpp"
#include "front/result_json.hpp"
#include "front/session.hpp"
#include "phases/mission.hpp"

namespace ascent {

int run_fly(const FlyOptions& o, CommandIo& io) {
    TextOut con(std::move(io.out));
    TextOut discard(std::make_unique<DiscardSink>(), 1024);
    Session session(io.files, con, o.profile, io.charsets);
    auto s = std::make_unique<FlightState>();
    try {
        const ThrustProfile profile = ThrustProfile::read(io.files, o.profile);
        s->air = &standard_atmosphere();
        s->profile = &profile;
        session.open(o.out);
        session.attach(*s);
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
        if (o.json) con.text(result_json(r).dump()).end_line();
        session.close();
        if (!r.completed) {
            const std::string line = r.reason + "\r\n";
            io.err.write(line.data(), line.size());
            return 1;
        }
        return 0;
    } catch (const IoError& e) {
        session.flush_quietly();
        report_runtime_error(io.err, e);
        return e.code();
    } catch (const Interrupted& i) {
        session.flush_quietly();
        return i.status;
    }
}

}  // namespace ascent
