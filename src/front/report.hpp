#pragma once
// What the study commands (sweep, dispersions) share: a report on standard
// output with an optional CSV file beside it, and a progress line.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "front/commands.hpp"
#include "io/text_out.hpp"

namespace ascent {

struct ReportOutputs {
    TextOut out;
    std::unique_ptr<TextOut> csv;

    explicit ReportOutputs(std::unique_ptr<Sink> standard_output) : out(std::move(standard_output)) {}
    // Creates the CSV file unless `name` is empty, refusing the program's
    // own files.
    void open_csv(Files& files, const std::string& name, const std::string& profile);
    // On the failure path: writes out what is buffered, never throws.
    void flush_quietly() noexcept;
};

// "\r<what>: <done> of <total> <items>, <rate>/s, <time> left" on standard
// error, redrawn in place at most five times a second, when it is a terminal
// and not quiet; empty otherwise. Called from one thread.
std::function<void(std::size_t, std::size_t)> progress_line(CommandIo& io, const std::string& what,
                                                            const std::string& items);

}  // namespace ascent
