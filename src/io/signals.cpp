#include "io/signals.hpp"

#include <csignal>

#include "io/failure.hpp"

namespace ascent {

namespace {
// The one process-wide variable: a signal handler can reach nothing else.
volatile std::sig_atomic_t caught_signal = 0;

extern "C" void on_signal(int sig) { caught_signal = sig; }
}  // namespace

void install_interrupt_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked read must return and see the signal
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void check_interrupt() {
    if (caught_signal != 0) throw Interrupted{128 + caught_signal};
}

}  // namespace ascent
