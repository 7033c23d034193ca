#pragma once
// A dispersion study: many runs of one set of answers, each flying the
// vehicle with its engine and air figures scaled by factors drawn from
// normal distributions, and the statistics of how they ended. Run i's
// factors depend on the seed and i alone, so a study comes out the same on
// any number of threads and split into shards over any number of machines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/lane_parallel.hpp"
#include "environment/thrust_profile.hpp"
#include "guidance/linear_tangent.hpp"
#include "io/text_in.hpp"
#include "io/text_out.hpp"
#include "phases/verdict.hpp"
#include "state/vehicle.hpp"
#include "state/vehicle_figures.hpp"

namespace ascent {

// The most runs one study may have: the summary holds a row for each.
inline constexpr std::uint64_t max_study_runs = 10000000;

// The largest sigma of a factor: 1000 %, factors from about -29 to 31
// within three sigmas. Beyond it a study's figures only overflow.
inline constexpr double max_sigma = 10;

inline constexpr std::size_t factor_count = 10;
using Factors = std::array<double, factor_count>;

struct FactorInfo {
    const char* name;    // as --sigma names it
    const char* column;  // in the CSV and the JSON
    double default_sigma;
    const char* what;
};
// In the order of the CSV columns; a factor's place is its stream of draws.
extern const std::array<FactorInfo, factor_count> factor_info;

Factors default_sigmas();
// 1 + sigma z for each figure, z a standard normal deviate of (seed, run, figure).
Factors draw_factors(std::uint64_t seed, std::uint64_t run, const Factors& sigma);
VehicleFactors vehicle_factors(const Factors& f);

// Why "NAME=VALUE" is no sigma, or "" when it is one. NAME is a factor's
// name, a figure of the vehicle file (table.key) or "all"; VALUE a fraction
// (0.05) or a percentage (5%), not negative and at most max_sigma.
std::string sigma_error(const std::string& text);
// Sets the factor sigma(s) that a valid "NAME=VALUE" names; a figure name
// is left alone.
void apply_sigma(const std::string& text, Factors& sigma);
// The same, a figure's sigma set in `figures` (table.key and sigma, kept
// in the order of the file's figures); "all" sets the factors and every
// figure named before.
void apply_sigma(const std::string& text, Factors& sigma, std::vector<std::pair<std::string, double>>& figures);
// The draw stream of a figure of the file: apart from the factors' streams.
inline constexpr std::uint64_t figure_stream_base = 100;
// The wind's factor, --sigma wind=VALUE: the speeds of the vehicle's wind
// profile times a factor drawn for the run, kept among the figures of the
// file (its column after theirs) on a stream of its own.
inline constexpr const char* wind_sigma = "wind";
inline constexpr std::uint64_t wind_stream = 90;
// A name a study disperses beside the factors: a figure of the file or the wind.
bool study_figure_known(const std::string& name);
// Its stream of draws.
std::uint64_t study_figure_stream(const std::string& name);
// The column of each run's largest q alpha, in the CSV, the rows and the summary.
inline constexpr const char* q_alpha_column = "q_alpha_max_pa_deg";
// Whether a study tracks q alpha (each run's largest, a CSV column and a
// line of the summary): the vehicle has a wind or limits q alpha, or the
// study disperses the wind (`figures`: its key's).
bool study_tracks_q_alpha(const Vehicle& v, const std::vector<std::string>& figures);
// "K/M" with 0 <= K < M.
bool parse_shard(const std::string& text, std::uint64_t& k, std::uint64_t& m);
// Decimal digits of a number below 2^64, nothing else: a seed, a count.
bool parse_count(const std::string& text, std::uint64_t& n);

// What a completed run hands back, in the order of the CSV columns.
inline constexpr std::size_t figure_count = 12;
struct FigureInfo {
    const char* column;
    int decimals;  // in the summary table
};
extern const std::array<FigureInfo, figure_count> figure_info;
// Whether a run of this verdict flown to its end has figure k: an escape
// has no apogee, so no average altitude.
inline bool has_figure(VerdictKind kind, std::size_t k) { return kind != VerdictKind::escaping || (k != 1 && k != 2); }

// The answers and draws that make a study; every CSV row carries them, so
// that shards of different studies are not merged.
struct StudyKey {
    std::uint64_t runs = 0;
    std::uint64_t seed = 0;
    double turn_time_s = 0;
    double maxa_deg = 0;
    std::optional<OrbitTarget> target = std::nullopt;  // closed-loop guidance to it; none: the written law at maxa_deg
    // The figures of the vehicle file dispersed beside the factors, in the
    // order of the file; the CSV gives each a column after the figures.
    std::vector<std::string> figures{};
    // Each run's largest q alpha is kept, its column after the figures.
    bool q_alpha = false;
    bool operator==(const StudyKey&) const = default;
};

// One run as it is flown, read or written; a study keeps its runs in the
// smaller form of StudyRuns.
struct DispersionRow {
    std::uint64_t run = 0;
    Factors factor{};
    RunEnd end = RunEnd::abandoned;              // as the run's record has it
    std::string phase, reason;                   // of an abandoned or unsound run
    std::array<double, figure_count> figure{};  // of a run flown to its end
    std::vector<double> figure_factor;           // of the study's key.figures, in its order
    double q_alpha_max = 0;                      // [Pa deg] of a run flown to its end, when the key tracks it
    // The run's verdict: its kind, the stage overdrawn or the limit broken,
    // and by how much (kg beyond the load, or the largest value).
    VerdictKind verdict = VerdictKind::in_orbit;
    std::string verdict_of;
    double verdict_value = 0;
    bool flown_to_end() const { return end == RunEnd::flown; }
    // The verdict as the run's end allows it: a run not flown to its end is
    // abandoned or unsound (or a stage overdrawn), one flown to its end is
    // neither, its orbit judged anew by the summary.
    VerdictKind kind() const {
        if (end != RunEnd::flown)
            return verdict == VerdictKind::overdrawn ? verdict : end == RunEnd::unsound ? VerdictKind::unsound : VerdictKind::abandoned;
        return verdict == VerdictKind::abandoned || verdict == VerdictKind::unsound ? VerdictKind::in_orbit : verdict;
    }
    RunOutcome outcome() const { return outcome_of(kind()); }
};

// The stages and limits a verdict can name, in the order a summary counts them.
inline constexpr std::array<const char*, 7> verdict_subjects = {
    "", "cps", "booster", "max_dynamic_pressure", "max_separation_dynamic_pressure", "max_axial_acceleration", "max_q_alpha"};

struct DispersionStudy {
    StudyKey key;
    Factors sigma = default_sigmas();
    std::uint64_t shard = 0, shards = 1;  // fly the runs i = shard (mod shards)
    std::uint64_t first_run = 0;          // and of those the runs i >= first_run
    std::uint64_t end_run = UINT64_MAX;   // and i < end_run: a piece of contiguous runs
    int jobs = 1;
    LaneChoice lanes;  // how each thread flies its runs
    const Vehicle* vehicle = &nominal_vehicle;  // the vehicle the factors scale
    std::vector<double> figure_sigma;  // of key.figures, in its order
    double min_perigee_km = default_min_perigee_km;  // the runs' verdicts judge orbit by it
};

// Why a run was not flown to its end: how it ended (abandoned or unsound),
// in which phase and the run's line. A study tallies its runs by it.
struct RunReason {
    RunEnd end = RunEnd::abandoned;
    std::string phase, reason;
    auto operator<=>(const RunReason&) const = default;
};

// What a study keeps of each run for its summary and its CSV: the outcome
// and the verdict as small codes, and the twelve figures of a completed
// run; the factors (those of the vehicle file's figures after the ten) only
// when they cannot be drawn anew from the seed, for runs read from files;
// the largest q alpha when the key tracks it. 107 bytes a run flown, 187
// and 8 a figure of the file a run read, 8 more for q alpha, in slots fixed
// in advance.
class StudyRuns {
public:
    // Slots for the runs a study flies: slot j is the j-th of them in run order.
    explicit StudyRuns(const DispersionStudy& study);
    // Slots for every run of a study read back from files: slot j is run j,
    // empty until a row is put in it.
    explicit StudyRuns(const StudyKey& key);

    const StudyKey& key() const { return key_; }
    std::size_t slots() const { return slots_; }
    std::uint64_t run(std::size_t j) const { return first_ + j * step_; }
    bool present(std::size_t j) const { return outcome_[j] != missing; }
    bool completed(std::size_t j) const { return outcome_[j] == done; }  // flown to its end
    RunEnd run_end(std::size_t j) const { return completed(j) ? RunEnd::flown : reason(j).end; }
    // Rows present.
    std::size_t count() const;
    // Keeps `row` in slot j; distinct slots may be filled from several
    // threads at once. A read-back row in a filled slot throws IoError.
    void put(std::size_t j, const DispersionRow& row);
    // Empties the slots from j on: an interrupted study keeps its prefix.
    void keep_prefix(std::size_t j);
    DispersionRow row(std::size_t j) const;
    // k < factor_count: the factors; then key().figures, in their order.
    double factor(std::size_t j, std::size_t k) const;
    std::size_t factor_columns() const { return factor_columns_; }
    double figure(std::size_t j, std::size_t k) const { return figures_[j * figure_count + k]; }
    // Of a run not completed: how it ended, its phase and reason.
    const RunReason& reason(std::size_t j) const { return reasons_[outcome_[j] - first_reason]; }
    // The run's verdict as flown, what it names (an index of verdict_subjects) and by how much.
    VerdictKind verdict(std::size_t j) const { return static_cast<VerdictKind>(verdict_[j] & 15); }
    std::size_t verdict_subject(std::size_t j) const { return verdict_[j] >> 4; }
    double verdict_value(std::size_t j) const { return verdict_value_[j]; }
    // [Pa deg] of a completed run, when the key tracks q alpha.
    double q_alpha(std::size_t j) const { return q_alpha_[j]; }

    // Distinct phase-and-reason texts are kept once; beyond this many bytes
    // of them a study of files is refused.
    static constexpr std::size_t max_reason_bytes = 1 << 20;

private:
    static constexpr std::uint16_t missing = 0, done = 1, first_reason = 2;
    std::uint16_t reason_code(RunEnd end, const std::string& phase, const std::string& reason);

    StudyKey key_;
    Factors sigma_{};
    bool drawn_ = true;  // factors drawn anew, not kept
    std::vector<double> figure_sigma_;           // of key.figures
    std::vector<std::uint64_t> figure_stream_;   // their streams of draws
    std::uint64_t first_ = 0, step_ = 1;
    std::size_t slots_ = 0;
    std::size_t factor_columns_ = factor_count;
    std::unique_ptr<std::uint16_t[]> outcome_;
    std::unique_ptr<double[]> figures_;  // figure_count a slot, set for completed runs
    std::unique_ptr<double[]> factors_;  // factor_columns_ a slot, unless drawn
    std::unique_ptr<std::uint8_t[]> verdict_;  // kind + 16 subject
    std::unique_ptr<double[]> verdict_value_;
    std::unique_ptr<double[]> q_alpha_;  // a slot each, when the key tracks q alpha
    std::mutex reasons_lock_;
    std::vector<RunReason> reasons_;
    std::size_t reason_bytes_ = 0;
};

// Steps one driver call of a dispersed run may take: many times any
// nominal burn, few enough that a run on a vanishing thrust ends.
inline constexpr double dispersed_driver_steps = changed_vehicle_driver_steps;

// The vehicle run `run` of the study flies, with the factors drawn for it
// (figure_factor gains those of key.figures).
Vehicle dispersed_vehicle(const DispersionStudy& study, std::uint64_t run, Factors& factor,
                          std::vector<double>& figure_factor);

// Flies the study's runs of its shard, in the order of the run index. The
// nominal vehicle flies first: an error it meets (the profile) is the
// study's and passes as IoError; one that only a perturbed vehicle meets
// abandons that run.
std::vector<DispersionRow> fly_dispersions(const ThrustProfile& profile, const DispersionStudy& study);
// Run `run` of the study, on this thread.
DispersionRow fly_dispersed_run(const ThrustProfile& profile, const DispersionStudy& study, std::uint64_t run);
// The same into `runs` (built from `study`), calling `tick` on this thread
// while the runs fly, with the prefix of runs finished. A signal stops the
// study: the runs it cut short are not finished and the status says which
// signal it was.
ParallelStop fly_study(const ThrustProfile& profile, const DispersionStudy& study, StudyRuns& runs,
                       const std::function<void(const ParallelProgress&)>& tick);
// How many runs shard k of m flies.
std::uint64_t shard_runs(std::uint64_t runs, std::uint64_t k, std::uint64_t m);
// The first run at or after `first` that shard k of m flies (beyond the
// study when there is none), and how many it flies from there.
std::uint64_t shard_first_run(std::uint64_t first, std::uint64_t k, std::uint64_t m);
std::uint64_t shard_runs_from(std::uint64_t runs, std::uint64_t first, std::uint64_t k, std::uint64_t m);

struct FigureStats {
    std::size_t n = 0;  // finite values
    double mean = 0, sd = 0, p1 = 0, p50 = 0, p99 = 0;
};

struct ReasonCount {
    std::string phase, reason;
    std::size_t runs = 0;
    RunEnd end = RunEnd::abandoned;  // abandoned or unsound
};

// The runs of one overdrawn stage or one broken limit, and the worst of them.
struct VerdictCount {
    VerdictKind kind = VerdictKind::overdrawn;
    std::string of;  // the stage or the limit
    std::size_t runs = 0;
    double worst = 0;  // [kg] beyond the load, or the largest value of the limit's figure
};

struct DispersionSummary {
    StudyKey key;
    double min_perigee_km = 100;
    double tolerance_km = 5;
    // Every run has one verdict: completed (in orbit, nothing overdrawn, no
    // limit broken; under guidance on or off target), suborbital,
    // escaping, overdrawn, limit broken, abandoned or unsound.
    std::size_t rows = 0, completed = 0, in_orbit = 0, abandoned = 0, unsound = 0;
    std::size_t flown = 0;  // flown to their end: the runs of the figures' statistics, less the escaping ones
    std::size_t suborbital = 0, escaping = 0, overdrawn = 0, limit_broken = 0;
    std::vector<ReasonCount> reasons;  // of abandoned and unsound runs, most frequent first
    std::vector<VerdictCount> verdicts;  // of overdrawn and limit-broken runs, by stage or limit
    // The largest SC_M that at least 99 % of all the runs reach in orbit
    // (under guidance: on target), every other run counted as none; none
    // when fewer than 99 % of them do.
    std::optional<double> payload_kg;
    std::array<FigureStats, factor_count> factor;  // of every run
    std::array<FigureStats, figure_count> figure;  // of the runs flown to their end, none escaping
    // Under guidance, of those runs: perigee and apogee less the target's,
    // how many are on target and how many miss it by more than the
    // tolerance (on perigee, apogee or either).
    FigureStats perigee_error, apogee_error;
    std::size_t on_target = 0;
    std::size_t perigee_outside = 0, apogee_outside = 0, outside = 0;
    std::vector<FigureStats> figure_factor;  // of key.figures, over every run
    FigureStats q_alpha;  // of the figures' runs, when the key tracks q alpha
};

// `rows` in run order. Percentiles are nearest-rank: the p-th of n values
// is the ceil(p n / 100)-th smallest. The standard deviation is that of a
// sample (n - 1); 0 for one value.
// In orbit and on target are judged anew with min_perigee_km and
// tolerance_km; the other verdicts are the runs'.
DispersionSummary summarize(const StudyKey& key, const std::vector<DispersionRow>& rows, double min_perigee_km,
                            double tolerance_km = nominal_vehicle.target_tolerance_km);
// The same of the runs present. A signal is seen while it works.
DispersionSummary summarize(const StudyRuns& runs, double min_perigee_km,
                            double tolerance_km = nominal_vehicle.target_tolerance_km);

// The verdict of a run flown to its end that a study judges anew: in orbit
// or not by the minimum perigee, on target or not by the tolerance.
VerdictKind judged_anew(VerdictKind flown, const StudyKey& key, double perigee_km, double apogee_km,
                        double min_perigee_km, double tolerance_km);

// One row per run, numbers at full precision so that reading them back
// gives the same summary.
void write_dispersion_csv(TextOut& out, const StudyKey& key, const std::vector<DispersionRow>& rows);
// The header alone, and the rows of slots [from, to) present in `runs`;
// with `watch_signal` a signal stops the writing within a few rows.
void write_dispersion_header(TextOut& out, const StudyKey& key);
void write_dispersion_rows(TextOut& out, const StudyRuns& runs, std::size_t from, std::size_t to, bool watch_signal);

// Appends the rows of one file written by write_dispersion_csv. `key` is
// taken from the first row read and every other must match it. Throws
// IoError (invalid numeric format, naming the file and line).
void read_dispersion_csv(Source& in, const std::string& name, std::optional<StudyKey>& key,
                         std::vector<DispersionRow>& rows);
// Shards merged into the slots of their runs as they are read, for
// `--summarize`: nothing but the slots grows with the files.
struct StudyMerge {
    std::unique_ptr<StudyRuns> runs;  // made from the first row's key
    std::uint64_t rows = 0;
    std::optional<std::uint64_t> twice, beyond;  // the earliest run read twice, or beyond the study
};
// Puts the rows of one file in `merge`; a row of another study, or more rows
// than the study's runs, throws IoError at once.
void read_dispersion_csv(Source& in, const std::string& name, StudyMerge& merge);
// Once every file is read: throws IoError as order_rows does (no rows, a
// run twice or beyond the study), else returns how many runs are missing.
std::uint64_t finish_merge(const StudyMerge& merge);
// Sorts merged rows by run; a run twice or beyond the study throws IoError.
// Returns how many of the study's runs are missing.
std::uint64_t order_rows(std::vector<DispersionRow>& rows, const StudyKey& key);

}  // namespace ascent
