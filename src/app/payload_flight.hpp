#pragma once
// payload's trajectory, fly's --csv and --trajectory-json: the flight of
// the nominal payload found, so that the answer comes with its picture.

#include <memory>

#include "analysis/payload.hpp"
#include "app/commands.hpp"
#include "formats/trajectory.hpp"

namespace ascent {

class PayloadFlight {
public:
    // Refuses and creates the files before the search, as every output of a
    // command is made before anything is flown; none when none is asked.
    PayloadFlight(const PayloadOptions& o, CommandIo& io);
    ~PayloadFlight();
    // Flies the nominal payload of `r`, found at `turn_time_s`, into the
    // files; when no payload is delivered, leaves them as they were and
    // says so on standard error.
    void write(const PayloadStudyResult& r, double turn_time_s);

private:
    const PayloadOptions& o_;
    CommandIo& io_;
    std::unique_ptr<TrajectoryFiles> files_;
};

}  // namespace ascent
