#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/parallel.hpp"
#include "analysis/sweep.hpp"
#include "environment/thrust_profile.hpp"
#include "app/commands.hpp"
#include "app/library.hpp"
#include "app/failure_path.hpp"
#include "state/vehicle.hpp"
#include "formats/result_json.hpp"
#include "app/report.hpp"
#include "io/csv.hpp"
#include "io/shortest.hpp"
#include "io/signals.hpp"
#include "io/text_in.hpp"

namespace ascent {

namespace {

SweepLine line_of(const SweepRow& row) {
    const MissionResult& m = row.solve.best;
    SweepLine l;
    l.turn_time_s = row.turn_time_s;
    l.maxa_deg = row.solve.maxa_deg;
    l.verdict = row.verdict;
    l.converged = row.solve.converged;
    l.iterations = static_cast<double>(row.solve.iterations.size());
    l.flown_to_end = m.flown_to_end();
    l.closed_orbit = m.closed_orbit;
    l.perigee_km = m.perigee_km;
    l.apogee_km = m.apogee_km;
    l.average_km = m.average_km;
    l.sc_m_kg = m.sc_m_kg;
    l.cps_left_kg = m.cps_propellant_left_kg;
    return l;
}

std::vector<SweepLine> lines_of(const std::vector<SweepRow>& rows) {
    std::vector<SweepLine> lines;
    for (const SweepRow& row : rows) lines.push_back(line_of(row));
    return lines;
}

// The largest SC_M that qualifies, the first of equals, as best_row picks it.
std::optional<std::size_t> best_line(const std::vector<SweepLine>& lines) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].qualifies() && (!best || lines[i].sc_m_kg > lines[*best].sc_m_kg)) best = i;
    return best;
}

void write_csv_lines(TextOut& file, const std::vector<SweepLine>& lines, std::optional<std::size_t> best) {
    CsvWriter csv(file);
    for (const char* name : sweep_csv_columns) csv.field(name);
    csv.end_row();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SweepLine& l = lines[i];
        csv.number(l.turn_time_s);
        if (std::isnan(l.maxa_deg)) csv.empty(); else csv.number(l.maxa_deg);
        csv.field(l.verdict);
        csv.field(l.converged ? "true" : "false").number(l.iterations);
        if (l.flown_to_end && !l.closed_orbit)
            csv.number(l.perigee_km).empty().empty().number(l.sc_m_kg).number(l.cps_left_kg);
        else if (l.flown_to_end)
            csv.number(l.perigee_km).number(l.apogee_km).number(l.average_km).number(l.sc_m_kg).number(l.cps_left_kg);
        else
            csv.empty().empty().empty().empty().empty();
        csv.field(best && *best == i ? "true" : "false");
        csv.end_row();
    }
}

// --turn-time as the messages write it.
std::string range_text(const SweepOptions& o) {
    return shortest_text(o.from_s) + ":" + shortest_text(o.to_s) + ":" + shortest_text(o.step_s);
}

// The rows of the CSV that an interrupted sweep of the same steps left: the
// latest turn times, without a gap, up to the end of --turn-time or beyond
// it (the range its line names for the rest). Refused when they are not.
std::vector<SweepLine> read_resumed(Files& files, const SweepOptions& o, bool guided) {
    const std::string& name = o.resume;
    const std::unique_ptr<Source> in = files.open(name);
    CsvReader reader(*in, name);
    std::vector<std::string> f;
    if (!reader.next(f, sweep_csv_columns.size()) || !std::equal(f.begin(), f.end(), sweep_csv_columns.begin(), sweep_csv_columns.end()))
        throw data_error(name + " line 1: not the header of a sweep CSV");
    std::vector<SweepLine> lines;
    std::size_t last_step = 0;  // of the row before, counted from --turn-time's first
    while (reader.next(f, sweep_csv_columns.size())) {
        const long line = reader.line();
        auto bad = [&](const std::string& why) { return reader.error(line, why); };
        if (lines.size() == max_turn_times) throw bad("more than " + std::to_string(max_turn_times) + " turn times");
        if (f.size() != sweep_csv_columns.size()) throw bad("not as many fields as the header");
        auto number = [&](const std::string& text) {
            double x = 0;
            if (!parse_real(text, x)) throw bad("\"" + text + "\" is not a number");
            return x;
        };
        auto flag = [&](const std::string& text) {
            if (text != "true" && text != "false") throw bad("\"" + text + "\" is neither true nor false");
            return text == "true";
        };
        SweepLine l;
        l.turn_time_s = number(f[0]);
        if (f[1].empty() != guided)
            throw bad(guided ? "a row of the written law, not of --guidance orbit" : "a row of --guidance orbit, not of the written law");
        if (!guided) l.maxa_deg = number(f[1]);
        static const char* const verdicts[] = {"ok", "unreachable", "no convergence", "perigee below minimum", "CPS overdrawn",
                                               "limit broken", "escaping", "CPS left below minimum"};
        if (std::find(std::begin(verdicts), std::end(verdicts), f[2]) == std::end(verdicts))
            throw bad("\"" + f[2] + "\" is not a verdict of a sweep");
        l.verdict = f[2];
        l.converged = flag(f[3]);
        l.iterations = number(f[4]);
        l.flown_to_end = !f[5].empty();
        l.closed_orbit = !f[6].empty();
        const bool figures = l.flown_to_end && !f[8].empty() && !f[9].empty() && f[6].empty() == f[7].empty();
        if (!figures && !(f[5].empty() && f[6].empty() && f[7].empty() && f[8].empty() && f[9].empty()))
            throw bad("the figures of no run");
        if (l.flown_to_end) {
            l.perigee_km = number(f[5]);
            if (l.closed_orbit) l.apogee_km = number(f[6]), l.average_km = number(f[7]);
            l.sc_m_kg = number(f[8]);
            l.cps_left_kg = number(f[9]);
        }
        flag(f[10]);
        // Its place among the steps of --turn-time, as turn_time_range makes them.
        const std::vector<double> upto = turn_time_range(o.from_s, l.turn_time_s, o.step_s);
        if (upto.empty() || upto.back() != l.turn_time_s)
            throw bad("turn time " + f[0] + " s is not of --turn-time " + range_text(o));
        if (!lines.empty() && upto.size() != last_step + 2) throw bad("turn time " + f[0] + " s does not follow the row before it");
        last_step = upto.size() - 1;
        lines.push_back(l);
    }
    in->close();
    return lines;
}

// The turn times to fly: those of --turn-time before the resumed rows,
// which must follow them without a gap and reach its end.
std::vector<double> turn_times_before(const SweepOptions& o, const std::vector<SweepLine>& kept) {
    std::vector<double> range = turn_time_range(o.from_s, o.to_s, o.step_s);
    if (kept.empty()) return range;
    const std::size_t first = turn_time_range(o.from_s, kept.front().turn_time_s, o.step_s).size() - 1;
    if (range.size() < first)
        throw data_error(o.resume + " line 2: turn time " + shortest_text(kept.front().turn_time_s) + " s does not follow --turn-time " +
                         range_text(o) + ", which ends at " + shortest_text(range.back()) + " s");
    if (range.size() > first + kept.size())
        throw data_error(o.resume + ": its last turn time, " + shortest_text(kept.back().turn_time_s) + " s, is before --turn-time " +
                         range_text(o) + " ends");
    range.resize(first);
    return range;
}

}  // namespace

const std::array<const char*, 11> sweep_csv_columns = {"turn_time_s", "maxa_deg", "verdict", "converged",
                                                       "iterations", "perigee_km", "apogee_km", "average_km",
                                                       "sc_m_kg", "cps_propellant_left_kg", "best"};

// An interrupted sweep marks no best: the turn times it did not finish may
// hold a better one, and the CSV of its rest beside it would have two.
void write_sweep_csv(TextOut& file, const SweepResult& r) {
    write_csv_lines(file, lines_of(r.rows), r.interrupted != 0 ? std::nullopt : r.best);
}

SweepGoal sweep_goal(const SweepOptions& o, const CommandIo& io) {
    SweepGoal goal;
    goal.turn_times_s = turn_time_range(o.from_s, o.to_s, o.step_s);
    goal.solve.target_km = o.target_km;
    goal.solve.tolerance_m = o.tolerance_m;
    goal.min_perigee_km = o.min_perigee_km;
    goal.min_cps_left_kg = o.min_cps_left_kg;
    goal.orbit = o.guidance.target();
    goal.jobs = o.jobs > 0 ? o.jobs : default_jobs();
    goal.vehicle = io.vehicle;
    return goal;
}

void SweepCsv::start() {
    if (o_.csv.empty()) return;
    refuse_own_file(io_.files, o_.csv, o_.profile, io_.vehicle_file);
    csv_ = std::make_unique<TextOut>(io_.files.create_whole(o_.csv));
}

void SweepCsv::end(const SweepAnswer& s) {
    if (!csv_) return;
    write_csv_lines(*csv_, s.lines, s.flown.interrupted != 0 ? std::nullopt : s.best);
    csv_->close();
}

void SweepCsv::flush_quietly() noexcept {
    if (csv_) csv_->flush_quietly();
}

// Read the profile and the CSV it resumes, fly the turn times, then tell
// the summary and the end.
SweepAnswer sweep(const SweepOptions& o, CommandIo& io, const SweepSubscribers& to) {
    const ThrustProfile profile = read_flown_profile(io.files, o.profile, o.to_s, *io.vehicle, o.allow_overdraw, "sweep");
    SweepGoal goal = sweep_goal(o, io);
    // Read whole before the CSV is created, which may be the same file.
    const std::vector<SweepLine> resumed = o.resume.empty() ? std::vector<SweepLine>{} : read_resumed(io.files, o, goal.orbit.has_value());
    if (!o.resume.empty()) goal.turn_times_s = turn_times_before(o, resumed);
    for (SweepReports* r : to.reports) r->start();
    if (!to.reports.empty())
        goal.progress = [&](std::size_t finished, std::size_t total) {
            for (SweepReports* r : to.reports) r->progress(finished, total);
        };
    goal.keep_on_signal = to.keep_on_signal;
    SweepAnswer s;
    s.flown = sweep_turn_times(profile, goal);
    // Acted on: a second signal stops the writing of what is kept.
    if (s.flown.interrupted != 0) clear_interrupt();
    // What was kept of the turn times flown ends where the resumed ones begin.
    s.lines = lines_of(s.flown.rows);
    s.lines.insert(s.lines.end(), resumed.begin(), resumed.end());
    s.best = best_line(s.lines);
    s.asked = s.flown.turn_times_asked + resumed.size();
    for (SweepReports* r : to.reports) r->summary(s, goal);
    for (SweepReports* r : to.reports) r->end(s);
    return s;
}

}  // namespace ascent
