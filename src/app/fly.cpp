#include <nlohmann/json.hpp>

#include <cmath>

#include "environment/atmosphere.hpp"
#include "environment/thrust_profile.hpp"
#include "app/commands.hpp"
#include "app/library.hpp"
#include "app/failure_path.hpp"
#include "app/report.hpp"
#include "state/vehicle.hpp"
#include "formats/result_json.hpp"
#include "formats/session.hpp"
#include "formats/trajectory.hpp"
#include "formats/vehicle_file.hpp"
#include "analysis/resize.hpp"
#include "phases/mission.hpp"
#include "io/shortest.hpp"

namespace ascent {

void target_line(TextOut& out, const MissionResult& r) {
    const OrbitTarget& t = *r.target;
    auto orbit = [&](double p, double a) -> TextOut& { return out.real(p, 1, 1).text(" x ").real(a, 1, 1).text(" km"); };
    if (r.target_reached) {
        out.text("Target reached: ");
        orbit(t.perigee_km, t.apogee_km).text(", the orbit is ");
        orbit(r.perigee_km, r.apogee_km).text(".").end_line();
        return;
    }
    if (r.target_orbit_met) {
        // There, but on a CPS burnt beyond its load, over a limit or below orbit.
        out.text("Not counted: the orbit ");
        orbit(r.perigee_km, r.apogee_km).text(" meets the target ");
        orbit(t.perigee_km, t.apogee_km).text(", but the run does not count.").end_line();
        return;
    }
    out.text("Unreachable: the target ");
    orbit(t.perigee_km, t.apogee_km).text(" is not reached; the orbit reached is ");
    if (r.inserted && !r.closed_orbit)
        out.text("none: the speed is at or above escape, perigee ").real(r.perigee_km, 1, 1).text(" km.").end_line();
    else if (r.inserted)
        orbit(r.perigee_km, r.apogee_km).text(r.sc_m_kg > 0 ? "." : ", with no spacecraft mass left.").end_line();
    else if (std::isfinite(r.final_perigee_km) && std::isfinite(r.final_apogee_km))
        orbit(r.final_perigee_km, r.final_apogee_km).text(" where the run was abandoned.").end_line();
    else
        out.text("none: the run was abandoned off any orbit.").end_line();
}

bool fly_counts(const MissionResult& r) {
    return r.verdict.kind == VerdictKind::in_orbit || r.verdict.kind == VerdictKind::on_target;
}

namespace {

// One run of fly. Without the table and without --out no table is
// formatted and no const_n.pas written.
class FlyRun {
public:
    // `exports`, when given, are the trajectory files opened already.
    FlyRun(const FlyOptions& o, CommandIo& io, Trajectory& trajectory, std::unique_ptr<TrajectoryFiles> exports)
        : o_(o), io_(io), trajectory_(trajectory), con_(std::move(io.out)),
          discard_(std::make_unique<DiscardSink>(), 1024), session_(io.files, con_, o.profile, io.charsets, io.vehicle_file),
          exports_(std::move(exports)) {}

    MissionResult fly() {
        const ThrustProfile profile = read_flown_profile(io_.files, o_.profile, o_.turn_time_s, *io_.vehicle, o_.allow_overdraw, "fly");
        s_->air = &standard_atmosphere();
        s_->profile = &profile;
        s_->vehicle = io_.vehicle;
        s_->max_driver_steps = driver_steps_for(*io_.vehicle);
        if (!exports_) {
            TrajectoryFiles::check(io_.files, {o_.out, o_.csv, o_.trajectory_json, o_.resized}, o_.profile, io_.vehicle_file);
            session_.open(o_.out);
            exports_ = std::make_unique<TrajectoryFiles>(io_.files, o_.csv, o_.trajectory_json);
        } else {
            session_.open(o_.out);
        }
        session_.attach();
        DialogueText& text = session_.text();
        // With --json the object takes standard output's place.
        if ((o_.json || !o_.table) && !session_.to_file()) text.out = &discard_;
        // With --out the files are the dialogue's, byte for byte.
        text.plain_constants = o_.out.empty();
        const bool texted = o_.table || session_.to_file();
        if (texted) reports_.add(text);
        if (exports_->wanted() || o_.keep_trajectory) reports_.add(trajectory_);
        s_->reports = &reports_;
        s_->track_maxima = true;
        if (texted) text.header();
        s_->turn_time = o_.turn_time_s;
        echo_answer(*s_, turn_time_prompt, s_->turn_time);
        FixedPilot pilot(o_.maxa_deg, o_.tli, o_.guidance.target());
        MissionResult r = fly_mission(*s_, pilot, o_.min_perigee_km);
        if (r.target) target_line(*text.out, r);
        // The answer that ends a dialogue, so that the file is the dialogue's.
        echo_answer(*s_, turn_time_prompt, -1);
        auto written = std::move(exports_);
        written->write(trajectory_, &r);
        // The sizing of a run that does not count designs no stage to fly:
        // an old file stays as it was.
        if (!o_.resized.empty() && fly_counts(r)) {
            TextOut v(io_.files.create_whole(o_.resized));
            write_vehicle_file_read_back(v, resized(*s_->vehicle, r.stage3, r.S4_Mp),
                                         "The vehicle whose upper stage the sizing of a run at turn time " +
                                             shortest_text(o_.turn_time_s) + " s, maxa " + shortest_text(o_.maxa_deg) +
                                             " deg designed.",
                                         o_.resized);
            v.close();
        }
        if (o_.json) con_.text(result_json(r).dump()).end_line();
        session_.close();
        return r;
    }

    // On the failure path. What was flown until the failure or the signal:
    // the JSON says so by its null result; a CSV could not, and would be
    // drawn as a whole flight, so there is none (an old one stays as it
    // was). A JSON file whose writing fails is not left either.
    void flush() noexcept {
        session_.flush_quietly();
        if (exports_) {
            try {
                exports_->write(trajectory_, nullptr);
            } catch (...) {
            }
            exports_.reset();
        }
    }

private:
    const FlyOptions& o_;
    CommandIo& io_;
    Trajectory& trajectory_;
    TextOut con_;
    TextOut discard_;
    Session session_;
    ReportFanout reports_;
    std::unique_ptr<TrajectoryFiles> exports_;
    std::unique_ptr<FlightState> s_ = std::make_unique<FlightState>();
};

}  // namespace

FlyResult fly(const FlyOptions& o, CommandIo& io, std::unique_ptr<TrajectoryFiles> opened) {
    FlyResult r;
    r.trajectory = std::make_unique<Trajectory>();
    FlyRun run(o, io, *r.trajectory, std::move(opened));
    try {
        r.mission = run.fly();
    } catch (...) {
        run.flush();
        throw;
    }
    if (!o.keep_trajectory) r.trajectory.reset();
    return r;
}

}  // namespace ascent
