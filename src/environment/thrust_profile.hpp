#pragma once
// The booster thrust profile: one record a line, time [s] and vacuum thrust
// of one booster [N], times strictly increasing. Read once, then shared
// read-only by every run that flies it.

#include <cstddef>
#include <string>
#include <vector>

#include "io/failure.hpp"
#include "io/files.hpp"

namespace ascent {

struct BoosterRecord {
    double t;  // [s]
    double F;  // [N]
};

class ThrustProfile {
public:
    // No line of a real profile comes near these; they bound what a hostile
    // file can make the reader hold.
    static constexpr std::size_t max_line = 4096;      // characters
    static constexpr std::size_t max_records = 100000;
    static constexpr long max_lines = 1000000;  // blank ones too
    static constexpr double max_thrust = 1e10;  // [N] of a record, some 250 times the largest booster's

    // Reads the file whole. Failing to open or read it throws IoError at
    // once; a bad record ends the list, and its error is thrown only when a
    // run asks for that record, as if the file were read as the flight goes.
    static ThrustProfile read(Files& files, const std::string& name);

    // Record i, counted from 0. Past the last good record, throws the error
    // that ended the list: 100 at the end of the file, 106 for a record that
    // is not two numbers or does not follow the one before in time.
    const BoosterRecord& record(std::size_t i) const {
        if (i < records_.size()) return records_[i];
        throw end_;
    }
    // The time of the last record when the file ends after it; 0 when it
    // holds none or a bad record ends the list, whose error says more.
    double end_time() const { return records_.empty() || end_.code() != read_past_end ? 0 : records_.back().t; }
    // [N] The thrust at time tau [s] of the profile's own clock, linear
    // between the records and from zero at ignition; zero after the last
    // record of a file read to its end, which the booster has burnt out by.
    // Past a bad record, throws its error as record() does.
    double thrust_at(double tau) const;
    // [N s] The impulse of one booster from ignition to time t [s], the
    // records taken as thrust() flies them.
    double impulse_until(double t) const;
    // The error for record i, naming its line.
    IoError invalid(std::size_t i, const std::string& why = "") const;
    const std::string& name() const { return name_; }

private:
    explicit ThrustProfile(std::string name);
    IoError invalid_line(long line, const std::string& why) const;

    std::string name_;
    std::vector<BoosterRecord> records_;
    std::vector<long> lines_;  // the line of each record
    IoError end_;
};

}  // namespace ascent
