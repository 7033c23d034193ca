#include "io/signals.hpp"

#include <atomic>
#include <csignal>

#include "io/failure.hpp"

namespace ascent {

namespace {
// The one process-wide variable: a signal handler can reach nothing else.
// Atomic, as every worker thread of a sweep or a study reads it.
std::atomic<int> caught_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

extern "C" void on_signal(int sig) { caught_signal.store(sig, std::memory_order_relaxed); }

// The stop a thread works under, set and restored by StopScope alone.
thread_local const std::atomic<int>* scope_flag = nullptr;
}  // namespace

void install_interrupt_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked read must return and see the signal
    // A closed terminal ends the program as SIGTERM does, its files flushed.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    // A file grown past the size limit fails its write (EFBIG), reported as
    // every write error is, instead of killing the program unflushed.
    std::signal(SIGXFSZ, SIG_IGN);
}

void check_interrupt() {
    const int sig = caught_signal.load(std::memory_order_relaxed);
    if (sig != 0) throw Interrupted{128 + sig};
    if (scope_flag != nullptr) {
        const int stop = scope_flag->load(std::memory_order_relaxed);
        if (stop != 0) throw Interrupted{128 + stop};
    }
}

StopScope::StopScope(const std::atomic<int>* flag) : outer_(scope_flag) { scope_flag = flag; }

StopScope::~StopScope() { scope_flag = outer_; }

const std::atomic<int>* StopScope::current() { return scope_flag; }

void interrupt_now(int sig) { caught_signal.store(sig, std::memory_order_relaxed); }

void clear_interrupt() { caught_signal.store(0, std::memory_order_relaxed); }

}  // namespace ascent
