/*
 * Flies the nominal payload once more after the search and records that flight in the CSV and JSON
 * files asked for. start makes the files, end passes on an answer that was not cut short, and
 * write hands the files to fly. Without a start that made files, write does nothing.
 */
#include "app/library.hpp"

namespace ascent {

PayloadFlight::PayloadFlight(const PayloadOptions& o, CommandIo& io) : o_(o), io_(io) {}

PayloadFlight::~PayloadFlight() = default;

void PayloadFlight::start() {
    if (o_.csv.empty() && o_.trajectory_json.empty()) return;
    TrajectoryFiles::check(io_.files, {"", o_.csv, o_.trajectory_json}, o_.profile, io_.vehicle_file);
    files_ = std::make_unique<TrajectoryFiles>(io_.files, o_.csv, o_.trajectory_json);
}

void PayloadFlight::end(const PayloadAnswer& a) {
    if (!a.cut) write(a.result, a.turn_time_s);
}

void PayloadFlight::write(const PayloadStudyResult& r, double turn_time_s) {
    if (!files_) return;
    // The flight of a payload the command does not promise would be taken
    // for the answer: the files stay as they were.
    if (!r.payload_kg || !r.nominal.found) {
        const char* why = r.nominal.found ? "no payload is delivered at the confidence" : "no spacecraft is delivered";
        for (const std::string* name : {&o_.csv, &o_.trajectory_json})
            if (!name->empty()) not_written(io_.err, "payload", *name, why);
        files_.reset();
        return;
    }
    FlyOptions fly;
    fly.turn_time_s = turn_time_s;
    fly.maxa_deg = r.nominal.at.run.maxa_deg;
    fly.guidance = o_.guidance;
    fly.min_perigee_km = o_.min_perigee_km;
    fly.profile = o_.profile;
    fly.allow_overdraw = o_.allow_overdraw;
    fly.csv = o_.csv;
    fly.trajectory_json = o_.trajectory_json;
    fly.table = false;
    // This copy must outlive the call to fly, since quiet holds its address.
    const Vehicle carrying = io_.vehicle->with_spacecraft(r.nominal.payload_kg);
    // What fly would print is discarded, while its errors still reach the command's own error
    // sink.
    CommandIo quiet{std::make_unique<DiscardSink>(), io_.err, io_.files, false, io_.charsets, &carrying, true, io_.vehicle_file};
    // Ownership moves to fly, so a second write finds files_ empty and returns.
    ascent::fly(fly, quiet, std::move(files_));
}

}  // namespace ascent
