#pragma once
// SIGINT, SIGTERM and SIGHUP end the program cleanly: the handler only records the
// signal, and the program stops at the next row boundary or input read.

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

}  // namespace ascent
