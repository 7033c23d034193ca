#pragma once
// Reader of the booster thrust profile: one record a line, time [s] and
// vacuum thrust of one booster [N], times strictly increasing.

#include <string>

#include "frame/failure.hpp"
#include "frame/files.hpp"
#include "frame/text_in.hpp"

namespace ascent {

struct BoosterRecord {
    double t;  // [s]
    double F;  // [N]
};

class BoosterProfile {
public:
    BoosterProfile(Files& files, std::string name);
    // The next record; blank lines are skipped. Throws IoError at the end
    // of the file (100) and for a record that is not two numbers or does not
    // follow the one before in time (106).
    BoosterRecord next();
    // The error for the record read last, naming its line.
    IoError invalid(const std::string& why = "") const;

private:
    std::string name_;
    TextIn in_;
    long line_ = 0;
    bool first_ = true;
    double t_prev_ = 0;
    std::string text_;
};

}  // namespace ascent
