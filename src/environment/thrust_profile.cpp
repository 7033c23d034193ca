/*
 * Loads a table of times and thrusts and answers from it the thrust at a time and the impulse up
 * to a time. Reading stops at the first line that cannot be taken and keeps its error in end_, so
 * the good records before it stay usable and the error surfaces when a query goes past them.
 * Between records the thrust is a straight line, the first one rising from zero at time 0. The
 * line numbers are stored in step with the records, so an error about a record can name its line.
 */
#include "environment/thrust_profile.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "io/text_in.hpp"

namespace ascent {

namespace {

// A relative name that is not found says where it was looked for: run from
// another folder, "s1.dat" alone does not tell.
IoError located(const IoError& e, const Files& files, const std::string& name) {
    if (e.code() != file_not_found && e.code() != path_not_found) return e;
    // An absolute name already tells where the file was looked for.
    if (!name.empty() && name.front() == '/') return e;
    const std::string folder = files.folder();
    if (folder.empty()) return e;
    return IoError(e.code(), std::string(e.what()) + " (in " + folder + ")");
}

}  // namespace

// Starts out with the plain end of file as the ending; read replaces it when a line is bad. name_
// is declared before end_, so it is ready when the message uses it.
ThrustProfile::ThrustProfile(std::string name)
    : name_(std::move(name)), end_(read_past_end, "Read past end of file: " + name_) {}

IoError ThrustProfile::invalid_line(long line, const std::string& why) const {
    const std::string where = name_ + " line " + std::to_string(line);
    return IoError(invalid_numeric_format, "Invalid numeric format: " + where + (why.empty() ? "" : ": " + why),
                   "Invalid data: " + where + ": " + (why.empty() ? "not a time and a thrust" : why));
}

// i must be a record that was kept; at() throws std::out_of_range for another.
IoError ThrustProfile::invalid(std::size_t i, const std::string& why) const { return invalid_line(lines_.at(i), why); }

// Looks for the first record later than tau and interpolates from the one before. With 10 N at 1 s
// and 30 N at 3 s, tau = 2 gives 10 + 20 * 1 / 2 = 20 N, and tau = 0.5 gives 5 N.
double ThrustProfile::thrust_at(double tau) const {
    const auto after = std::upper_bound(records_.begin(), records_.end(), tau,
                                        [](double t, const BoosterRecord& r) { return t < r.t; });
    if (after == records_.end()) {
        // No record is later than the last one, yet its own time has a known thrust, even if a bad
        // line follows.
        if (!records_.empty() && tau == records_.back().t) return records_.back().F;
        if (end_.code() != read_past_end) throw end_;
        return 0;
    }
    const BoosterRecord before = after == records_.begin() ? BoosterRecord{0, 0} : *(after - 1);
    if (tau == before.t) return before.F;
    return before.F + (after->F - before.F) * (tau - before.t) / (after->t - before.t);
}

// Adds trapezoids up to t. With 10 N at 1 s and 30 N at 3 s, t = 2 gives 5 + (10 + 20) * 0.5 * 1 =
// 20 N s. The loop has no end test of its own: when t lies after the last record, record() throws
// end_, even where thrust_at would give zero.
double ThrustProfile::impulse_until(double t) const {
    double I = 0;
    BoosterRecord prev{0, 0};
    for (std::size_t i = 0;; ++i) {
        const BoosterRecord& r = record(i);
        if (r.t >= t) {
            // The part of this record's interval flown before t.
            const double F_t = prev.F + (r.F - prev.F) * (t - prev.t) / (r.t - prev.t);
            return I + (prev.F + F_t) * 0.5 * (t - prev.t);
        }
        I += (prev.F + r.F) * 0.5 * (r.t - prev.t);
        prev = r;
    }
}

ThrustProfile ThrustProfile::read(Files& files, const std::string& name) {
    ThrustProfile p(name);
    std::unique_ptr<Source> source;
    try {
        source = files.open(name);
    } catch (const IoError& e) {
        throw located(e, files, name);
    }
    TextIn in(std::move(source));
    std::string text;
    long line = 0;
    double t_prev = 0;
    for (;;) {
        text.clear();
        int c = in.get();
        if (c < 0) break;
        if (++line > max_lines) {
            p.end_ = p.invalid_line(line, "more than " + std::to_string(max_lines) + " lines");
            break;
        }
        // Takes at most one character over the limit, enough to know the line is too long without
        // holding all of it. A last line without a line end is accepted too.
        while (c >= 0 && c != '\n' && text.size() <= max_line) {
            text.push_back(static_cast<char>(c));
            c = in.get();
        }
        if (text.size() > max_line) {
            p.end_ = p.invalid_line(line, "longer than " + std::to_string(max_line) + " characters");
            break;
        }
        std::string_view fields[2];
        const std::size_t n = blank_fields(text, fields, 2);
        if (n == 0) continue;
        BoosterRecord r{};
        if (n < 2 || !parse_real(fields[0], r.t) || !parse_real(fields[1], r.F)) {
            p.end_ = p.invalid_line(line, "");
            break;
        }
        // A time that does not advance would divide by a zero interval.
        const bool first = p.records_.empty();
        if (first ? !(r.t > 0) : !(r.t > t_prev)) {
            p.end_ = p.invalid_line(line, first ? "the first record must come after ignition at time 0"
                                                : "record times must increase");
            break;
        }
        // A negative thrust would fly a booster that pulls the vehicle down,
        // one beyond any engine only overflows the figures made of it.
        if (!(r.F >= 0) || r.F > max_thrust) {
            p.end_ = p.invalid_line(line, r.F < 0 ? "a thrust below 0 N" : "a thrust beyond 1e10 N, more than any engine gives");
            break;
        }
        // Tested only once a further good record has turned up, so a file with exactly the maximum
        // still reads to its end.
        if (p.records_.size() == max_records) {
            p.end_ = p.invalid_line(line, "more than " + std::to_string(max_records) + " records");
            break;
        }
        t_prev = r.t;
        p.records_.push_back(r);
        p.lines_.push_back(line);
    }
    in.close();
    // Only for a file read to its end; a bad line keeps the message that names it.
    if (p.end_.code() == read_past_end && !p.records_.empty()) {
        char last[32];
        // to_chars writes the shortest text that reads back as the same number, such as 120, and
        // adds no terminating zero, hence the pair of pointers.
        const std::string at(last, std::to_chars(last, last + sizeof last, p.records_.back().t).ptr);
        p.end_ = IoError(read_past_end, p.end_.what(),
                         std::string(p.end_.what()) + ": the flight needs thrust after its last record at " + at + " s");
    }
    return p;
}

}  // namespace ascent
