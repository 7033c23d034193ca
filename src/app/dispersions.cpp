/*
 * Turns the options of a dispersion study into a checked study, flies its runs, and writes their
 * statistics as a text table or as JSON. Data goes from the options through dispersion_study into
 * fly_study, which fills a StudyRuns; the subscribers are told of it in a fixed order, start
 * first, then the rows kept, then summary, then end. StudyCsv is a receiver of those calls and
 * remembers how many rows it has written, so each call adds only the new ones. A signal cuts the
 * study back to the runs before the first unfinished one, so what is reported has no gaps. Studies
 * already written as CSV are merged by reading the files one after another into one StudyMerge.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "analysis/dispersion.hpp"
#include "analysis/parallel.hpp"
#include "environment/thrust_profile.hpp"
#include "app/commands.hpp"
#include "app/library.hpp"
#include "formats/result_json.hpp"
#include "app/failure_path.hpp"
#include "state/vehicle.hpp"
#include "app/report.hpp"
#include "io/signals.hpp"

namespace ascent {

namespace {

using json = nlohmann::ordered_json;

// A figure without values keeps the same keys with nulls, so a reader of the JSON finds one shape
// whatever the study gave.
json stats_json(const FigureStats& s) {
    if (s.n == 0) return {{"runs", 0}, {"mean", nullptr}, {"sd", nullptr}, {"p1", nullptr}, {"p50", nullptr}, {"p99", nullptr}};
    return {{"runs", s.n},        {"mean", json_number(s.mean)}, {"sd", json_number(s.sd)},
            {"p1", json_number(s.p1)}, {"p50", json_number(s.p50)},   {"p99", json_number(s.p99)}};
}

// Null for an empty denominator, since no runs is not the same as a fraction of 0; 985 of 1000
// gives 0.985. The casts come before the division, which would otherwise be one of integers.
json fraction(std::size_t n, std::size_t of) {
    return of > 0 ? json_number(static_cast<double>(n) / static_cast<double>(of)) : json(nullptr);
}

// For the text report, which prints 0 where fraction() gives null; 985 of 1000 gives 98.5.
double percent(std::size_t n, std::size_t of) { return of > 0 ? 100.0 * static_cast<double>(n) / static_cast<double>(of) : 0; }

// The JSON type keeps keys in the order they are first assigned, so the order of the statements
// here is the order of the output.
json summary_json(const DispersionSummary& s, const std::optional<Interruption>& cut = {}) {
    json j;
    // The key is there only for a study cut short; its absence tells a reader that the summary is
    // of a whole one.
    if (cut)
        j["interrupted"] = {{"runs_finished", cut->finished},
                            {"runs_asked", cut->asked},
                            {"first_unfinished_run", cut->first_unfinished ? json(*cut->first_unfinished) : json(nullptr)}};
    j["study_runs"] = s.key.runs;
    j["seed"] = s.key.seed;
    j["turn_time_s"] = json_number(s.key.turn_time_s);
    // Guidance flies no fixed angle, so the key stays but holds null.
    j["maxa_deg"] = s.key.target ? json(nullptr) : json_number(s.key.maxa_deg);
    j["min_perigee_km"] = json_number(s.min_perigee_km);
    j["runs"] = s.rows;
    j["completed"] = s.completed;
    j["in_orbit"] = s.in_orbit;
    j["abandoned"] = s.abandoned;
    j["unsound"] = s.unsound;
    // The summary keeps the reasons of both kinds of ending in one list; they are parted here by
    // r.end, and whatever is not unsound counts as abandoned.
    json reasons = json::array(), unsound = json::array();
    for (const ReasonCount& r : s.reasons)
        (r.end == RunEnd::unsound ? unsound : reasons).push_back({{"phase", r.phase}, {"reason", r.reason}, {"runs", r.runs}});
    j["abandoned_reasons"] = reasons;
    j["unsound_reasons"] = unsound;
    j["suborbital"] = s.suborbital;
    j["escaping"] = s.escaping;
    j["overdrawn"] = s.overdrawn;
    j["limit_broken"] = s.limit_broken;
    json overdraws = json::array(), limits = json::array();
    // Every kind but overdrawn falls to the limits, so a further kind put into s.verdicts would
    // need a branch of its own here. The text report picks its kinds by name instead.
    for (const VerdictCount& c : s.verdicts)
        if (c.kind == VerdictKind::overdrawn)
            overdraws.push_back({{"stage", c.of}, {"runs", c.runs}, {"worst_kg", json_number(c.worst)}});
        else
            limits.push_back({{"limit", c.of}, {"runs", c.runs}, {"largest", json_number(c.worst)}});
    j["overdrawn_stages"] = overdraws;
    j["broken_limits"] = limits;
    j["payload_99_kg"] = s.payload_kg ? json_number(*s.payload_kg) : json(nullptr);
    // Both start as null and become objects with the first key assigned.
    json factors, figures;
    for (std::size_t k = 0; k < factor_count; ++k) factors[factor_info[k].column] = stats_json(s.factor[k]);
    // figure_factor and key.figures run in parallel: entry k of one belongs to name k of the
    // other.
    for (std::size_t k = 0; k < s.figure_factor.size(); ++k) factors[s.key.figures[k]] = stats_json(s.figure_factor[k]);
    for (std::size_t k = 0; k < figure_count; ++k) figures[figure_info[k].column] = stats_json(s.figure[k]);
    if (s.key.q_alpha) figures[q_alpha_column] = stats_json(s.q_alpha);
    j["factors"] = factors;
    j["figures"] = figures;
    // The denominators differ: in orbit and on target are fractions of all rows, outside_tolerance
    // one of s.flown. The two therefore need not add up to 1.
    if (s.key.target)
        j["guidance"] = {{"law", "orbit"},
                         {"target_perigee_km", json_number(s.key.target->perigee_km)},
                         {"target_apogee_km", json_number(s.key.target->apogee_km)},
                         {"tolerance_km", json_number(s.tolerance_km)},
                         {"on_target", s.on_target},
                         {"fraction_in_orbit", fraction(s.in_orbit, s.rows)},
                         {"fraction_on_target", fraction(s.on_target, s.rows)},
                         {"perigee_error_km", stats_json(s.perigee_error)},
                         {"apogee_error_km", stats_json(s.apogee_error)},
                         {"outside_tolerance", {{"runs", s.outside},
                                                {"fraction", fraction(s.outside, s.flown)},
                                                {"perigee", s.perigee_outside},
                                                {"apogee", s.apogee_outside}}}};
    return j;
}

// The name must not be longer than width: the difference is unsigned and would wrap round to a
// huge count of blanks. With the default of 24, perigee_error_km (16 characters) is followed by 8
// blanks. A figure without values ends after its count of 0.
void stats_line(TextOut& out, std::string_view name, const FigureStats& s, int d, std::size_t width = 24) {
    out.text(name).text(std::string(width - name.size(), ' ')).integer(static_cast<std::int64_t>(s.n), 8);
    // A blank before each field keeps the columns apart whatever the size of a figure.
    if (s.n > 0)
        for (double x : {s.mean, s.sd, s.p1, s.p50, s.p99}) out.byte(' ').real(x, 15, d);
    out.end_line();
}

// Leaves the line open: the caller adds what belongs behind the number and ends it. The labels are
// all padded to 11 characters by hand, which is what lines up the counts.
void count_line(TextOut& out, const char* label, std::size_t n) {
    out.text(label).integer(static_cast<std::int64_t>(n), 10);
}

void write_summary(TextOut& out, const DispersionSummary& s, const std::optional<Interruption>& cut) {
    if (cut) {
        out.text("Interrupted after ").text(std::to_string(cut->finished)).text(" of ").text(std::to_string(cut->asked))
            .text(" runs: the summary and the CSV hold the runs before the first unfinished one");
        // The run to go on from is a run number and not the count finished: the two differ once a
        // study is a shard or itself began at a later run. Without such a run the sentence ends
        // here.
        if (cut->first_unfinished) {
            const std::string run = std::to_string(*cut->first_unfinished);
            out.text(", run ").text(run).text("; --from-run ").text(run).text(" flies the rest");
        }
        out.text(".").end_line();
    }
    out.text("Dispersions: turn time ").shortest(s.key.turn_time_s);
    if (s.key.target)
        out.text(" s, guidance to ").shortest(s.key.target->perigee_km).text(" x ").shortest(s.key.target->apogee_km)
            .text(" km");
    else
        out.text(" s, maxa ").shortest(s.key.maxa_deg).text(" deg");
    out.text(", seed ").text(std::to_string(s.key.seed)).end_line();
    count_line(out, "Runs:      ", s.rows);
    out.text(" of ").text(std::to_string(s.key.runs)).end_line();
    count_line(out, "Completed: ", s.completed);
    out.text("  in orbit, nothing overdrawn, no limit broken").end_line();
    count_line(out, "In orbit:  ", s.in_orbit);
    out.text("  perigee at least ").real(s.min_perigee_km, 1, 1).text(" km").end_line();
    count_line(out, "Suborbital:", s.suborbital);
    out.end_line();
    count_line(out, "Escaping:  ", s.escaping);
    out.end_line();
    // Each total is followed by its breakdown, taken from the one list of verdicts by kind, so the
    // list is gone through twice.
    for (VerdictKind kind : {VerdictKind::overdrawn, VerdictKind::limit_broken}) {
        const bool overdraw = kind == VerdictKind::overdrawn;
        count_line(out, overdraw ? "Overdrawn: " : "Over limit:", overdraw ? s.overdrawn : s.limit_broken);
        out.end_line();
        for (const VerdictCount& c : s.verdicts) {
            if (c.kind != kind) continue;
            out.integer(static_cast<std::int64_t>(c.runs), 10).text("  ").text(c.of);
            if (overdraw)
                out.text(": up to ").real(c.worst, 1, 1).text(" kg beyond its load").end_line();
            else
                out.text(": up to ").real(c.worst, 1, 1).end_line();
        }
    }
    // The same pattern for the reasons: one list, filtered once for each way a run can end early.
    for (RunEnd end : {RunEnd::abandoned, RunEnd::unsound}) {
        const bool unsound = end == RunEnd::unsound;
        count_line(out, unsound ? "Unsound:   " : "Abandoned: ", unsound ? s.unsound : s.abandoned);
        out.end_line();
        for (const ReasonCount& r : s.reasons)
            if (r.end == end)
                out.integer(static_cast<std::int64_t>(r.runs), 10).text("  ").text(r.phase).text(": ").text(r.reason).end_line();
    }
    if (s.key.target) {
        count_line(out, "On target: ", s.on_target);
        out.text("  perigee and apogee within ").real(s.tolerance_km, 1, 1).text(" km of ")
            .shortest(s.key.target->perigee_km).text(" x ").shortest(s.key.target->apogee_km).text(" km").end_line();
        out.text("Fraction in orbit: ").real(percent(s.in_orbit, s.rows), 1, 2).text("% of the runs").end_line();
        out.text("Fraction on target: ").real(percent(s.on_target, s.rows), 1, 2).text("% of the runs").end_line();
    }
    // The payload is counted over the runs on target under guidance, and over those in orbit under
    // the written law; both wordings below must follow that choice.
    const char* where = s.key.target ? "on target" : "in orbit";
    if (s.payload_kg)
        out.text("Payload counted on: SC_M = ").real(*s.payload_kg, 1, 1).text(" kg ").text(where).text(" in 99% of the runs").end_line();
    else
        out.text("Payload counted on: none; more than 1% of the runs do not reach ").text(s.key.target ? "the target" : "orbit").end_line();
    // The names of the vehicle file's figures may be longer than the column.
    std::size_t width = 24;
    // The extra 1 leaves a blank after the longest name: one of 30 characters widens the column to
    // 31, while names of up to 23 leave it at 24. This also keeps the vehicle's figures within
    // what stats_line can pad.
    for (const std::string& name : s.key.figures) width = std::max(width, name.size() + 1);
    // "figure" has 6 characters and "runs" 4, so padding by width - 2 ends the heading at width +
    // 8, where stats_line ends its 8-wide count. Each later heading takes 16 characters, the blank
    // and the 15 of a number.
    out.text("figure").text(std::string(width - 2, ' '))
        .text("runs            mean              sd              p1             p50             p99")
        .end_line();
    for (std::size_t k = 0; k < factor_count; ++k) stats_line(out, factor_info[k].column, s.factor[k], 6, width);
    for (std::size_t k = 0; k < s.figure_factor.size(); ++k)
        stats_line(out, s.key.figures[k], s.figure_factor[k], 6, width);
    for (std::size_t k = 0; k < figure_count; ++k)
        stats_line(out, figure_info[k].column, s.figure[k], figure_info[k].decimals, width);
    if (s.key.q_alpha) stats_line(out, q_alpha_column, s.q_alpha, 1, width);
    if (s.key.target) {
        stats_line(out, "perigee_error_km", s.perigee_error, 3, width);
        stats_line(out, "apogee_error_km", s.apogee_error, 3, width);
        // What the percentiles leave out: the misses beyond the tolerance.
        out.text("Outside the tolerance: ").integer(static_cast<std::int64_t>(s.outside), 1).text(" of the ")
            .integer(static_cast<std::int64_t>(s.flown), 1).text(" runs above (").real(percent(s.outside, s.flown), 1, 2)
            .text("%); perigee ").integer(static_cast<std::int64_t>(s.perigee_outside), 1).text(", apogee ")
            .integer(static_cast<std::int64_t>(s.apogee_outside), 1).end_line();
    }
}

// dump() without an indent puts the whole JSON on a single line, so the output is one record a
// line.
void write_result(TextOut& out, const DispersionSummary& s, bool as_json, const std::optional<Interruption>& cut = {}) {
    if (as_json)
        out.text(summary_json(s, cut).dump()).end_line();
    else
        write_summary(out, s, cut);
}

}  // namespace

// No interruption is passed on, so this form never has the "interrupted" key.
nlohmann::ordered_json dispersion_summary_json(const DispersionSummary& s) { return summary_json(s); }

void write_dispersion_summary(TextOut& out, const DispersionSummary& s, bool as_json, const std::optional<Interruption>& cut) {
    write_result(out, s, as_json, cut);
}

// All files add to the same merge, in the order of the names; an empty list gives an empty merge.
// Nothing is summarized here.
StudyMerge merge_study_files(const std::vector<std::string>& names, Files& files) {
    StudyMerge merge;
    for (const std::string& name : names) {
        auto in = files.open(name);
        read_dispersion_csv(*in, name, merge);
        in->close();
    }
    return merge;
}

// Shared by dispersions and dispersions_piece, so both refuse the same options. It throws Misuse
// for a shard or a first run that leaves nothing to fly, before anything is flown or written.
DispersionStudy dispersion_study(const DispersionOptions& o, const CommandIo& io) {
    DispersionStudy study;
    // Filled by position: turn time and angle are both doubles, so swapping them, here or in the
    // type, would still compile. The key also goes into the CSV header.
    study.key = {o.runs, o.seed, o.turn_time_s, o.maxa_deg, o.guidance.target()};
    std::vector<std::pair<std::string, double>> figures;
    for (const std::string& sigma : o.sigmas) apply_sigma(sigma, study.sigma, figures);
    // Names and sigmas go into two lists that share their index; only the names are part of the
    // key.
    for (const auto& [name, sigma] : figures) {
        study.key.figures.push_back(name);
        study.figure_sigma.push_back(sigma);
    }
    // Has to follow the loop above, since it judges by the figures collected there.
    study.key.q_alpha = study_tracks_q_alpha(*io.vehicle, study.key.figures);
    if (!o.shard.empty()) parse_shard(o.shard, study.shard, study.shards);
    // So is a shard that holds no run of the study.
    if (shard_runs(o.runs, study.shard, study.shards) == 0)
        throw Misuse{"dispersions", "--shard " + o.shard + ": the study's runs are 0 to " + std::to_string(o.runs - 1) +
                                        ", none of them " + std::to_string(study.shard) + " mod " + std::to_string(study.shards)};
    // Of 1000 runs, --from-run 1000 is refused, as they are 0 to 999. A number within the range
    // can still lie past a shard's last run, and the message then names the shard. 0 is not
    // checked, being the start of the study.
    study.first_run = o.from_run;
    // A resumed study that has nothing left to fly is a number mistyped.
    if (o.from_run > 0 && shard_runs_from(o.runs, o.from_run, study.shard, study.shards) == 0)
        throw Misuse{"dispersions", "--from-run " + std::to_string(o.from_run) + ": " +
                                        (o.from_run >= o.runs ? "the study's runs are 0 to " + std::to_string(o.runs - 1)
                                                              : "shard " + o.shard + " has no run from it on")};
    study.jobs = o.jobs > 0 ? o.jobs : default_jobs();
    study.lanes = lane_choice(o.lanes);
    study.vehicle = io.vehicle;
    study.min_perigee_km = o.min_perigee_km;
    return study;
}

// %g drops trailing zeros, so a default of 0.05 reads 5% and one of 0.005 reads 0.5%. Each name
// ends with a comma, the last one too, because "or all" follows.
std::string dispersion_sigma_help() {
    std::string h = "Standard deviation of a figure's factor, NAME=VALUE as a fraction or a percentage (5%); NAME and default:";
    for (const FactorInfo& f : factor_info) {
        char pct[32];
        std::snprintf(pct, sizeof pct, "%g%%", f.default_sigma * 100);
        h += std::string(" ") + f.name + " " + pct + ",";
    }
    return h + " or all; or any figure of the vehicle file by its name (upper.las=10%), or wind (the speeds of the wind profile), default 0";
}

// Without --csv, csv_ stays null and the other methods write nothing. The check against the
// profile and the vehicle file must come before create, or the study could overwrite its own
// input.
void StudyCsv::start(const DispersionStudy& study) {
    if (o_.csv.empty()) return;
    refuse_own_file(io_.files, o_.csv, o_.profile, io_.vehicle_file);
    // The rows go out as the runs before them finish, so that little is
    // left to write when the last one lands or a signal comes.
    csv_ = std::make_unique<TextOut>(io_.files.create(o_.csv));
    write_dispersion_header(*csv_, study.key);
    csv_->flush();
}

// Writes the rows from written_ up to, not including, prefix: after 400 rows, a prefix of 650 adds
// rows 400 to 649. The prefix must never shrink between calls, or rows would be written twice.
void StudyCsv::kept(const StudyRuns& runs, std::size_t prefix, bool watch_signal) {
    if (csv_) write_dispersion_rows(*csv_, runs, written_, prefix, watch_signal);
    written_ = prefix;
}

void StudyCsv::end() {
    if (csv_) csv_->close();
}

// An exception must not leave this method: being noexcept, it would end the program.
void StudyCsv::flush_quietly() noexcept {
    if (csv_) csv_->flush_quietly();
}

// Read the profile, tell the study's start, fly the runs, telling each
// block that lands, then the summary and the end.
StudyFlown dispersions(const DispersionOptions& o, CommandIo& io, const StudySubscribers& to) {
    // Profile and study are both read before any subscriber hears of the start, so a refused
    // option or an unreadable profile leaves no CSV begun.
    const ThrustProfile profile = read_flown_profile(io.files, o.profile, o.turn_time_s, *io.vehicle, o.allow_overdraw, "dispersions");
    const DispersionStudy study = dispersion_study(o, io);
    for (StudyReports* r : to.reports) r->start(study);
    StudyFlown flown;
    flown.runs = std::make_unique<StudyRuns>(study);
    StudyRuns& runs = *flown.runs;
    // Blocks may land out of order: finished counts all of them, prefix only the runs without a
    // gap from the first. The rows are handed on before the progress is told.
    const ParallelStop stop = fly_study(profile, study, runs, [&](const ParallelProgress& p) {
        for (StudyReports* r : to.reports) {
            r->kept(runs, p.prefix, false);
            r->progress(p.finished, p.total);
        }
    });
    flown.status = stop.status;
    // With status 0 no further rows are handed out below, so the calls during the flight must
    // already have covered the last run.
    if (stop.status != 0) {
        // The index of the first unfinished run is the count of those before it: finished,
        // finished, unfinished, finished gives 2, and the fourth run is dropped. If all finished,
        // it is their full number.
        const std::size_t prefix =
            static_cast<std::size_t>(std::find(stop.finished.begin(), stop.finished.end(), false) - stop.finished.begin());
        // The caller gets no result and no summary, but the rows kept so far are handed out and
        // the outputs ended before the exception leaves.
        if (!to.keep_on_signal) {
            for (StudyReports* r : to.reports) r->kept(runs, prefix, false);
            for (StudyReports* r : to.reports) r->end();
            throw Interrupted{stop.status};
        }
        // Acted on: a second signal stops the writing of what is kept.
        clear_interrupt();
        // Must come before the summary, which would otherwise count runs beyond the gap. slots()
        // is read afterwards as the number of runs asked for, so it has to stay what it was.
        runs.keep_prefix(prefix);
        flown.cut = Interruption{prefix, runs.slots(), std::nullopt};
        // The CSV's run number, which --from-run takes, with a shard too.
        if (prefix < runs.slots()) flown.cut->first_unfinished = runs.run(prefix);
        for (StudyReports* r : to.reports) r->kept(runs, prefix, true);
    }
    // Every subscriber gets its summary before the first one is ended.
    for (StudyReports* r : to.reports) r->summary(runs, flown.cut);
    for (StudyReports* r : to.reports) r->end();
    return flown;
}

// Flies only the runs given by first and end, whatever --from-run says, and reads the profile
// through `files` rather than io.files. The subscribers hear start, summary and end, but neither
// rows nor progress: the caller takes the rows from the runs returned.
std::unique_ptr<StudyRuns> dispersions_piece(const DispersionOptions& o, CommandIo& io, Files& files,
                                                      std::uint64_t first, std::uint64_t end, const StudySubscribers& to) {
    const ThrustProfile profile = read_flown_profile(files, o.profile, o.turn_time_s, *io.vehicle, o.allow_overdraw, "dispersions");
    DispersionStudy study = dispersion_study(o, io);
    // A worker's share: its own threads only when asked.
    study.jobs = o.jobs > 0 ? o.jobs : 1;
    // Set after dispersion_study, which has put --from-run here.
    study.first_run = first;
    study.end_run = end;
    for (StudyReports* r : to.reports) r->start(study);
    auto runs = std::make_unique<StudyRuns>(study);
    const ParallelStop stop = fly_study(profile, study, *runs, {});
    // A piece is whole or nothing: on a signal the runs that did finish are dropped, and the
    // subscribers get neither summary nor end.
    if (stop.status != 0) throw Interrupted{stop.status};
    for (StudyReports* r : to.reports) r->summary(*runs, std::nullopt);
    for (StudyReports* r : to.reports) r->end();
    return runs;
}

}  // namespace ascent
