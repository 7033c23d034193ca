/*
 * Flies one mission and tells on io.err what kept it from counting or from delivering its
 * spacecraft. fly() does the flight; the code here then goes through the result in turn: the
 * verdict, the missed target, the delivery, and the resized vehicle left unwritten. One run can
 * give several of these lines, and the status is 0 only for a run that counts.
 */
#include <memory>
#include <string>

#include "app/commands.hpp"
#include "app/failure_path.hpp"
#include "app/library.hpp"
#include "app/report.hpp"
#include "cli/run.hpp"
#include "io/files.hpp"
#include "phases/mission.hpp"
#include "phases/verdict.hpp"

namespace ascent {

int run_fly(const FlyOptions& o, CommandIo& io) {
    // fly flushes what was written before a failure leaves it.
    return with_failure_path(io.err, [] {}, [&] {
        const MissionResult r = fly(o, io).mission;
        const bool success = fly_counts(r);
        // An off-target end gets no verdict line; the target line below speaks for it when a
        // target was set.
        if (!success && r.verdict.kind != VerdictKind::off_target) {
            const std::string line = verdict_text(r.verdict) + "\r\n";
            io.err.write(line.data(), line.size());
        }
        if (r.target && !r.target_reached) {
            auto line = std::make_shared<std::string>();
            TextOut err(std::make_unique<StringSink>(line), 256);
            target_line(err, r);
            // Closed before the string is read, so that all of the text has reached it.
            err.close();
            io.err.write(line->data(), line->size());
        }
        // A fixed vehicle's spacecraft is delivered as payload counts it:
        // with the CPS at its reserve or above.
        const Vehicle& v = *io.vehicle;
        // With a reserve of 500 kg and 480 kg left, a run that counts still returns 1.
        if (success && v.fixed && !delivered(r, v)) {
            auto line = std::make_shared<std::string>();
            TextOut err(std::make_unique<StringSink>(line), 256);
            err.text("Not delivered: the CPS ends with ").real(r.cps_propellant_left_kg, 1, 1).text(" kg, below its ")
                .real(v.m_cps_reserve, 1, 1).text(" kg reserve.").end_line();
            err.close();
            io.err.write(line->data(), line->size());
            return 1;
        }
        if (!success && !o.resized.empty()) not_written(io.err, "fly", o.resized, "the run does not count");
        return success ? 0 : 1;
    });
}

}  // namespace ascent
