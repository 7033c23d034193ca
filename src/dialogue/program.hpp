#pragma once
// The dialogue program: set-up, the run loop and closing, as one call that
// a test can make in-process with its own input, console and files.

#include <memory>
#include <new>
#include <string>

#include "io/charset.hpp"
#include "io/failure.hpp"
#include "io/signals.hpp"
#include "io/files.hpp"
#include "io/text_in.hpp"
#include "io/text_out.hpp"
#include "state/vehicle.hpp"

namespace ascent {

// Runs the whole dialogue; returns its exit status. A run-time error is
// reported on `err` as "Runtime error N: description". `vehicle_file`, the
// file `vehicle` was read from, is refused as the output file.
int run_program(std::unique_ptr<Source> input, std::unique_ptr<Sink> console, Sink& err, Files& files,
                const std::string& profile = "s1.dat", Charsets charsets = {},
                const Vehicle& vehicle = nominal_vehicle, const std::string& vehicle_file = {});

class ThrustProfile;
struct Vehicle;

// What is wrong with flying `profile` on the boosters of `v`, or "": a
// profile that burns more than a booster's load before the separation. The
// dialogue warns of it; the commands refuse it unless told to fly it.
std::string overdraw_problem(const ThrustProfile& profile, const Vehicle& v);
// Throws that problem as a run-time error (invalid data, 106) unless `allow`.
void refuse_overdraw(const ThrustProfile& profile, const Vehicle& v, bool allow);

// Whose words a run-time error is reported in: the dialogue keeps those it
// has always printed.
enum class Wording { dialogue, commands };

// The failure path every front end shares: the report line on `err`, its
// non-printable bytes escaped.
void report_runtime_error(Sink& err, const IoError& e, Wording wording = Wording::commands);

// The line of a command-line misuse and a usage line on `err`; returns 64.
int report_misuse(Sink& err, const std::string& command, const std::string& message);

// Runs `body` and returns its status. A run-time error flushes what was
// written (`flush`, which must not throw), is reported on `err` and ends
// with its number; a signal flushes and ends with 128 + its number.
template <class Body, class Flush>
int with_failure_path(Sink& err, Flush flush, Body body, Wording wording = Wording::commands) {
    try {
        const int status = body();
        // A signal that came while the files were closing still counts.
        check_interrupt();
        return status;
    } catch (const IoError& e) {
        flush();
        report_runtime_error(err, e, wording);
        return e.code();
    } catch (const Misuse& m) {
        flush();
        return report_misuse(err, m.command, m.message);
    } catch (const Interrupted& i) {
        flush();
        return i.status;
    } catch (const std::bad_alloc&) {
        // Every input is bounded; this is the last line of defence.
        flush();
        report_runtime_error(err, IoError(heap_overflow, "Heap overflow"));
        return heap_overflow;
    }
}

}  // namespace ascent
