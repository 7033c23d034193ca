#pragma once
// The failure path every front end shares, the dialogue's too: a run-time
// error, a misuse or a signal ends the program the same way whoever ran it.

#include <new>
#include <string>

#include "io/failure.hpp"
#include "io/signals.hpp"
#include "io/text_out.hpp"

namespace ascent {

// Whose words a run-time error is reported in: the dialogue keeps those it
// has always printed.
enum class Wording { dialogue, commands };

// The report line on `err`, its non-printable bytes escaped.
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
