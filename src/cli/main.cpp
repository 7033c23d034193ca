#include <csignal>

#include "dialogue/program.hpp"
#include "io/charset.hpp"
#include "io/files.hpp"
#include "io/signals.hpp"

#ifdef ASCENT_COMMANDS
#include "cli/command_line.hpp"
#else
#include <cstring>
#endif

int main(int argc, [[maybe_unused]] char** argv) {
    using namespace ascent;
    install_interrupt_handlers();
    // A closed pipe is reported as a write error instead of killing us silently.
    std::signal(SIGPIPE, SIG_IGN);
    DiskFiles files;
    auto err = descriptor_sink(2, "standard error");
    // The plain dialogue needs no command line: start it at once.
    if (argc <= 1)
        return run_program(descriptor_source(0, "standard input"), descriptor_sink(1, "standard output"), *err, files,
                           "s1.dat", choose_charsets("", 1));
#ifdef ASCENT_COMMANDS
    return run_command_line(argc, argv, files, *err);
#else
    const char* line = "ascent: built with the dialogue only; its commands and options need CLI11 and nlohmann-json "
                       "(Debian: libcli11-dev, nlohmann-json3-dev)\n";
    err->write(line, std::strlen(line));
    return 64;
#endif
}
