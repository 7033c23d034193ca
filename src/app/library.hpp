#pragma once
// The commands as one library: each a function from its options to its
// result, which the command line's run_* turns into its text and exit
// status and the Python module into its objects. What a front end shows
// as a command goes (its progress, its text, what a stop keeps) is what it
// subscribes to; with nothing subscribed a command writes only the files
// its options name. Errors are thrown, never reported. The module includes
// this header alone: it brings the options' table, the vehicle's reader
// and the records it converts.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/dispersion.hpp"
#ifdef ASCENT_HAVE_NLOPT
#include "analysis/optimize.hpp"
#endif
#include "analysis/parallel.hpp"
#include "analysis/payload.hpp"
#include "analysis/resize.hpp"
#include "analysis/solve.hpp"
#include "analysis/sweep.hpp"
#include "environment/thrust_profile.hpp"
#include "app/commands.hpp"
#include "app/options.hpp"
#include "app/report.hpp"
#include "formats/result_json.hpp"
#include "formats/session.hpp"
#include "formats/trajectory.hpp"
#include "formats/vehicle_file.hpp"
#include "io/failure.hpp"
#include "io/files.hpp"
#include "io/shortest.hpp"
#include "io/signals.hpp"
#include "state/vehicle_figures.hpp"

namespace ascent {

// fly's answer: the run's record, and its rows when the request keeps them.
struct FlyResult {
    MissionResult mission;
    std::unique_ptr<Trajectory> trajectory;  // every row, with o.keep_trajectory; else none
};
// The verdict of closed-loop guidance in words: the target met, or not and
// the orbit the run reached (where it ended, when abandoned).
void target_line(TextOut& out, const MissionResult& r);
// A success of fly: in orbit, or on target under guidance, nothing
// overdrawn and no limit broken; else the verdict says why.
bool fly_counts(const MissionResult& r);
// One run of fly; `opened`, when given, are its trajectory files opened
// before (the run a command's search found). Throws IoError and
// Interrupted after flushing what was written.
FlyResult fly(const FlyOptions& o, CommandIo& io, std::unique_ptr<TrajectoryFiles> opened = nullptr);

// solve's search, with its check that the answer as printed flies to the
// same average.
SolveResult solve_checked(QuietRun& runner, const SolveGoal& goal);
// solve's answer: the angle at the turn time given, or with --orbit the
// turn time and the angle together, from the angle that reaches the
// orbit's average at the turn time given.
struct OrbitSolve {
    OrbitSolveGoal goal;
    OrbitSolveResult r;
    int start_runs = 0;  // of the angle it starts from
};
struct SolveAnswer {
    SolveResult maxa;                 // without --orbit
    std::optional<OrbitSolve> orbit;  // with it
};
SolveAnswer solve(const SolveOptions& o, CommandIo& io);
// What solve --json writes.
nlohmann::ordered_json solve_answer_json(const SolveAnswer& a, const SolveOptions& o);

// What size tells as it goes, to each that subscribes: the command line's
// text, the vehicle file of --out. A sizing with nothing subscribed writes
// nothing.
class SizeReports {
public:
    virtual ~SizeReports() = default;
    // The sizing about to be flown, its profile read.
    virtual void start() {}
    virtual void summary(const SizeResult&) {}
    // Over: what is written is written whole.
    virtual void end(const SizeResult&) {}
};

// The vehicle file o.out names, if any: created when the sizing starts
// (refusing the program's own files), written whole at its end when the
// loop converged.
class SizedVehicleFile : public SizeReports {
public:
    SizedVehicleFile(const SizeOptions& o, CommandIo& io) : o_(o), io_(io) {}
    void start() override;
    void end(const SizeResult& r) override;

private:
    const SizeOptions& o_;
    CommandIo& io_;
    std::unique_ptr<TextOut> file_;
};

// Those a sizing tells, in this order.
struct SizeSubscribers {
    std::vector<SizeReports*> reports;
};
// size's loop.
SizeResult size(const SizeOptions& o, CommandIo& io, const SizeSubscribers& to = {});
void write_sized_vehicle(TextOut& file, const SizeResult& r, double turn_time_s, const std::string& name);

// trade's rows: of the sizing's SC_M, or with --payload of the payload the
// vehicle delivers as a fixed one.
struct TradeAnswer {
    std::vector<TradeRow> rows;                // without --payload
    std::vector<PayloadTradeRow> payload_rows;  // with it
    bool all_traded() const;
};
// What a trade tells as it goes, to each that subscribes: the command
// line's text and progress line, the CSV of o.csv. A trade with nothing
// subscribed writes nothing.
class TradeReports {
public:
    virtual ~TradeReports() = default;
    // The trade about to be flown, its profile read.
    virtual void start() {}
    // Of the sizing's SC_M only: trade --payload tells no progress.
    virtual void progress(std::size_t /*finished*/, std::size_t /*total*/) {}
    virtual void summary(const TradeAnswer&) {}
    // Over: what is written is written whole.
    virtual void end(const TradeAnswer&) {}
};

// The CSV o.csv names, if any: created when the trade starts (refusing the
// program's own files), written whole at its end.
class TradeCsv : public TradeReports {
public:
    TradeCsv(const TradeOptions& o, CommandIo& io) : o_(o), io_(io) {}
    void start() override;
    void end(const TradeAnswer& a) override;
    // On the failure path: writes out what is buffered, never throws.
    void flush_quietly() noexcept;

private:
    const TradeOptions& o_;
    CommandIo& io_;
    std::unique_ptr<TextOut> csv_;
};

// Those a trade tells, in this order.
struct TradeSubscribers {
    std::vector<TradeReports*> reports;
};
TradeAnswer trade(const TradeOptions& o, CommandIo& io, const TradeSubscribers& to = {});
// Figures [first, end) of that trade, a worker's share of it flown on
// o.jobs threads (1 unless given), the profile read from `files`.
std::vector<TradeRow> trade_piece(const TradeOptions& o, CommandIo& io, Files& files, std::size_t first, std::size_t end);
// The sizing record's figure that replaces `f`, or null: what the sizing
// designs anew from each flight, whatever the vehicle file gives.
const char* replaced_by_sizing(const VehicleFigure& f);
// The JSON of trade --payload's rows.
nlohmann::ordered_json payload_trade_json(const std::vector<PayloadTradeRow>& rows, const TradeOptions& o);

// A row of the table and of the CSV: a turn time flown, or one read back
// from the CSV of the interrupted sweep that this one resumes, which holds
// every figure either prints.
struct SweepLine {
    double turn_time_s = 0;
    double maxa_deg = std::nan("");  // none under guidance
    std::string verdict;
    bool converged = false;
    double iterations = 0;
    bool flown_to_end = false, closed_orbit = false;  // an escape has no apogee or average
    double perigee_km = 0, apogee_km = 0, average_km = 0, sc_m_kg = 0, cps_left_kg = 0;
    bool qualifies() const { return verdict == "ok"; }
};

// A sweep as the command reports it: the turn times flown and those of the
// CSV it resumes, after them, with the best of all.
struct SweepAnswer {
    SweepResult flown;
    std::vector<SweepLine> lines;
    std::optional<std::size_t> best;
    std::size_t asked = 0;  // turn times, flown or resumed
};

// What a sweep tells as it goes, to each that subscribes: the command
// line's text and progress line, the CSV of o.csv. A sweep with nothing
// subscribed writes nothing.
class SweepReports {
public:
    virtual ~SweepReports() = default;
    // The sweep about to be flown, its profile and the CSV it resumes read.
    virtual void start() {}
    virtual void progress(std::size_t /*finished*/, std::size_t /*total*/) {}
    // The sweep flown, or what a stop kept of it.
    virtual void summary(const SweepAnswer&, const SweepGoal&) {}
    // Over: what is written is written whole.
    virtual void end(const SweepAnswer&) {}
};

// The CSV o.csv names, if any: created when the sweep starts (refusing the
// program's own files), written whole at its end.
class SweepCsv : public SweepReports {
public:
    SweepCsv(const SweepOptions& o, CommandIo& io) : o_(o), io_(io) {}
    void start() override;
    void end(const SweepAnswer& s) override;
    // On the failure path: writes out what is buffered, never throws.
    void flush_quietly() noexcept;

private:
    const SweepOptions& o_;
    CommandIo& io_;
    std::unique_ptr<TextOut> csv_;
};

// Those a sweep tells, in this order; with keep_on_signal a stop keeps the
// latest turn times finished without a gap, else Interrupted is thrown.
struct SweepSubscribers {
    std::vector<SweepReports*> reports;
    bool keep_on_signal = false;
};
SweepAnswer sweep(const SweepOptions& o, CommandIo& io, const SweepSubscribers& to = {});
// The sweep the options ask for; jobs 0 is every core.
SweepGoal sweep_goal(const SweepOptions& o, const CommandIo& io);
extern const std::array<const char*, 11> sweep_csv_columns;
void write_sweep_csv(TextOut& file, const SweepResult& r);

// The study the options ask for; jobs 0 is every core.
DispersionStudy dispersion_study(const DispersionOptions& o, const CommandIo& io);
// How far an interrupted study got: its runs finished and asked for.
struct Interruption {
    std::size_t finished = 0, asked = 0;
    std::optional<std::uint64_t> first_unfinished;  // the run --from-run resumes at
};

// A study flown: its runs, and the signal that stopped it with how far it got.
struct StudyFlown {
    std::unique_ptr<StudyRuns> runs;
    int status = 0;
    std::optional<Interruption> cut;
};

// What a dispersion study tells as it goes, to each that subscribes: the
// command line's text and progress line, the CSV of o.csv. A study with
// nothing subscribed writes nothing.
class StudyReports {
public:
    virtual ~StudyReports() = default;
    // The study about to be flown, its profile read and its options checked.
    virtual void start(const DispersionStudy&) {}
    // Runs [0, prefix) of `runs` are finished and kept; with watch_signal
    // (the prefix a stop keeps) a second signal may cut the writing short.
    virtual void kept(const StudyRuns&, std::size_t /*prefix*/, bool /*watch_signal*/) {}
    virtual void progress(std::size_t /*finished*/, std::size_t /*total*/) {}
    // The study kept, whole or cut short.
    virtual void summary(const StudyRuns&, const std::optional<Interruption>& /*cut*/) {}
    // Over, kept or not: what was written is closed.
    virtual void end() {}
};

// The CSV o.csv names, if any: created when the study starts (refusing the
// program's own files), a CSV of no runs from then on, growing as the runs
// finish.
class StudyCsv : public StudyReports {
public:
    StudyCsv(const DispersionOptions& o, CommandIo& io) : o_(o), io_(io) {}
    void start(const DispersionStudy& study) override;
    void kept(const StudyRuns& runs, std::size_t prefix, bool watch_signal) override;
    void end() override;
    // On the failure path: writes out what is buffered, never throws.
    void flush_quietly() noexcept;

private:
    const DispersionOptions& o_;
    CommandIo& io_;
    std::unique_ptr<TextOut> csv_;
    std::size_t written_ = 0;
};

// Those a study tells, in this order; with keep_on_signal a stop keeps the
// runs before the first unfinished, else Interrupted is thrown once they
// are told.
struct StudySubscribers {
    std::vector<StudyReports*> reports;
    bool keep_on_signal = false;
};
StudyFlown dispersions(const DispersionOptions& o, CommandIo& io, const StudySubscribers& to = {});
// Runs [first, end) of that study, a worker's share of it flown on o.jobs
// threads (1 unless given), the profile read from `files`; Interrupted
// thrown on a stop.
std::unique_ptr<StudyRuns> dispersions_piece(const DispersionOptions& o, CommandIo& io, Files& files, std::uint64_t first,
                                             std::uint64_t end, const StudySubscribers& to = {});
nlohmann::ordered_json dispersion_summary_json(const DispersionSummary& s);
// What `ascent dispersions` prints of a whole study: the summary, or its JSON line.
void write_dispersion_summary(TextOut& out, const DispersionSummary& s, bool as_json,
                              const std::optional<Interruption>& cut = {});
// A study's CSV files merged into the slots of its runs as they are read,
// for --summarize and summarize=; finish_merge tells what is missing.
StudyMerge merge_study_files(const std::vector<std::string>& names, Files& files);

// size's and trade's JSON and trade's CSV; the figures a trade goes
// through (each name one find_figure knows).
nlohmann::ordered_json size_json(const SizeResult& r, double turn_time_s);
std::vector<const VehicleFigure*> trade_figure_list(const TradeOptions& o);
nlohmann::ordered_json trade_json(const std::vector<TradeRow>& rows, const TradeOptions& o);
void write_trade_csv(TextOut& file, const std::vector<TradeRow>& rows);

// How far a payload study that a signal stopped got: the turn time it
// stopped at, whether that one's nominal payload had been found, and the
// turn times finished before it.
struct PayloadCut {
    int status = 0;  // the exit status the signal asks for
    double turn_time_s = 0;
    bool nominal_flown = false;
    std::size_t finished = 0, asked = 0;
};

// payload's answer: the turn time kept and its result, and how far a
// signal let the study get.
struct PayloadAnswer {
    double turn_time_s = 0;
    PayloadStudyResult result;
    std::optional<PayloadCut> cut;
};

// What a payload study tells as it goes, to each that subscribes: the
// command line's text, the flight of --csv and --trajectory-json. A study
// with nothing subscribed writes nothing.
class PayloadReports {
public:
    virtual ~PayloadReports() = default;
    // The study about to be flown, its profile read.
    virtual void start() {}
    // A turn time's nominal payload, as soon as it is found, before the
    // dispersed runs (which may take minutes); told only when there are runs.
    virtual void found(double /*turn_time_s*/, const PayloadSearch&) {}
    // The answer, whole or what a stop kept.
    virtual void summary(const PayloadAnswer&) {}
    // Over: what is written is written.
    virtual void end(const PayloadAnswer&) {}
};

// payload's trajectory, fly's --csv and --trajectory-json: the flight of
// the nominal payload found, so that the answer comes with its picture.
class PayloadFlight : public PayloadReports {
public:
    PayloadFlight(const PayloadOptions& o, CommandIo& io);
    ~PayloadFlight() override;
    // Refuses and creates the files before the search, as every output of a
    // command is made before anything is flown; none when none is asked.
    void start() override;
    // A study cut short flies no payload it does not promise.
    void end(const PayloadAnswer& a) override;
    // Flies the nominal payload of `r`, found at `turn_time_s`, into the
    // files; when no payload is delivered, leaves them as they were and
    // says so on standard error.
    void write(const PayloadStudyResult& r, double turn_time_s);

private:
    const PayloadOptions& o_;
    CommandIo& io_;
    std::unique_ptr<TrajectoryFiles> files_;
};

// Those a payload study tells, in this order; with keep_on_signal a
// stopped study answers with what it finished, else Interrupted is thrown.
struct PayloadSubscribers {
    std::vector<PayloadReports*> reports;
    bool keep_on_signal = false;
};
// Each turn time's figure at the confidence, the first largest kept. On a
// signal the answer is the best of the turn times finished or, before any
// finished, the nominal payload of the one stopped, when it was found.
PayloadAnswer payload(const PayloadOptions& o, CommandIo& io, const PayloadSubscribers& to = {});
// The parts of it for a payload study flown in pieces elsewhere: the goal
// and the study at a turn time, the turn times tried (those of
// --turn-time best, or the one given), whether a turn time's result beats
// the one kept (the first largest is kept), and the JSON of the result,
// as payload --json writes it.
PayloadGoal payload_goal(const PayloadOptions& o, double turn_time_s);
DispersionStudy payload_dispersion(const PayloadOptions& o, const CommandIo& io, double turn_time_s);
std::vector<double> payload_turn_times(const PayloadOptions& o);
bool payload_better(const PayloadStudyResult& here, const PayloadStudyResult& kept);
nlohmann::ordered_json payload_result_json(const PayloadOptions& o, double turn_time_s, const PayloadStudyResult& r);
// The JSON of where an interrupted payload stopped.
nlohmann::ordered_json payload_cut_json(const PayloadCut& cut);

#ifdef ASCENT_HAVE_NLOPT
// optimize's answer: the optimum, and with runs the payload at the
// confidence of the optimum's vehicle beside its nominal one.
struct OptimizeAnswer {
    OptimizeResult r;
    std::optional<PayloadStudyResult> dispersed;
};
// Refuses --out among the program's own files before anything is flown,
// and writes it once the optimum is found.
OptimizeAnswer optimize(const OptimizeOptions& o, CommandIo& io);
nlohmann::ordered_json optimize_json(const OptimizeOptions& o, const OptimizeAnswer& a);
#endif

}  // namespace ascent
