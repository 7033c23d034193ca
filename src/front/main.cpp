#include <csignal>

#include "io/files.hpp"
#include "front/program.hpp"
#include "io/signals.hpp"

int main() {
    using namespace ascent;
    install_interrupt_handlers();
    // A closed pipe is reported as a write error instead of killing us silently.
    std::signal(SIGPIPE, SIG_IGN);
    DiskFiles files;
    auto err = descriptor_sink(2, "standard error");
    return run_program(descriptor_source(0, "standard input"), descriptor_sink(1, "standard output"), *err, files);
}
