#pragma once
// SIGINT, SIGTERM and SIGHUP end the program cleanly: the handler only records the
// signal, and the program stops at the next row boundary or input read.

namespace ascent {

void install_interrupt_handlers();
// Throws Interrupted when a signal has arrived.
void check_interrupt();

}  // namespace ascent
