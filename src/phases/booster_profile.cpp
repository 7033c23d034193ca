/*
 * Turns the thrust profile's text into time and thrust pairs, one per call, skipping blank lines.
 * The line count and the last accepted time persist between calls, so a record can be checked
 * against its predecessor and an error can name the line read last.
 */
#include "phases/booster_profile.hpp"

#include <limits>

#include "frame/dialogue.hpp"
#include "frame/failure.hpp"

namespace ascent {

// The class declares name_ before in_, so the moved-in name is already in place when open() reads
// it.
BoosterProfile::BoosterProfile(Files& files, std::string name)
    : name_(std::move(name)), in_(files.open(name_)) {}

IoError BoosterProfile::invalid(const std::string& why) const {
    return IoError(invalid_numeric_format,
                   "Invalid numeric format: " + name_ + " line " + std::to_string(line_) + (why.empty() ? "" : ": " + why));
}

BoosterRecord BoosterProfile::next() {
    for (;;) {
        if (!in_.read_line(text_, std::numeric_limits<std::size_t>::max()))
            throw IoError(read_past_end, "Read past end of file: " + name_);
        ++line_;
        std::string_view rest(text_);
        std::string_view fields[2];
        int n = 0;
        // Text after the second field is ignored: "1.5 2000 note" gives 1.5 and 2000.
        while (n < 2) {
            std::size_t b = rest.find_first_not_of(" \t");
            if (b == std::string_view::npos) break;
            rest.remove_prefix(b);
            std::size_t e = rest.find_first_of(" \t");
            fields[n++] = rest.substr(0, e);
            // At the line's end e is npos, which substr accepts but remove_prefix does not.
            rest.remove_prefix(e == std::string_view::npos ? rest.size() : e);
        }
        if (n == 0) continue;
        BoosterRecord r{};
        if (n < 2 || !parse_real(fields[0], r.t) || !parse_real(fields[1], r.F))
            throw invalid();
        // A time that does not advance would divide by a zero interval.
        if (first_ ? !(r.t > 0) : !(r.t > t_prev_))
            throw invalid(first_ ? "the first record must come after ignition at time 0" : "record times must increase");
        first_ = false;
        t_prev_ = r.t;
        return r;
    }
}

}  // namespace ascent
