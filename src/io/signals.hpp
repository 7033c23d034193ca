#pragma once
// SIGINT, SIGTERM and SIGHUP end the program cleanly: the handler only records the
// signal, and the program stops at the next row boundary or input read.

#include <atomic>

namespace ascent {

void install_interrupt_handlers();
// Throws Interrupted when a signal has arrived.
void check_interrupt();
// For a host that takes the signals itself (the Python interpreter): makes
// every check_interrupt throw as if `sig` had arrived, and forgets it once
// the work it stopped is over.
void interrupt_now(int sig);
// Forgets a signal that was seen and acted on, so that the next one is
// seen again: a study stopped by one signal writes what it has, and a
// second signal stops that too.
void clear_interrupt();

// A stop of one piece of work rather than of the process, for a host that
// runs several at once (the Python module's threads): while a scope is
// open on a thread, check_interrupt there also throws once `flag` holds a
// signal number. The threads a piece of work starts open a scope of the
// same flag (parallel_for does), so that the stop reaches all of them and
// no other work.
class StopScope {
public:
    explicit StopScope(const std::atomic<int>* flag);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;
    // The flag of the innermost scope open on this thread, or null.
    static const std::atomic<int>* current();

private:
    const std::atomic<int>* outer_;
};

}  // namespace ascent
