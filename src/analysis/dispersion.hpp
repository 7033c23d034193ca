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
#include <string>
#include <vector>

#include "environment/thrust_profile.hpp"
#include "guidance/linear_tangent.hpp"
#include "io/text_in.hpp"
#include "io/text_out.hpp"
#include "phases/vehicle.hpp"
#include "state/vehicle_figures.hpp"

namespace ascent {

// The most runs one study may have: the summary holds a row for each.
inline constexpr std::uint64_t max_study_runs = 10000000;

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
// (0.05) or a percentage (5%), finite and not negative.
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
    bool operator==(const StudyKey&) const = default;
};

struct DispersionRow {
    std::uint64_t run = 0;
    Factors factor{};
    bool completed = false;
    bool unsound = false;                        // flown to its end on figures no vehicle can have
    std::string phase, reason;                   // of an abandoned or unsound run
    std::array<double, figure_count> figure{};  // of a completed run
    std::vector<double> figure_factor;           // of the study's key.figures, in its order
};

struct DispersionStudy {
    StudyKey key;
    Factors sigma = default_sigmas();
    std::uint64_t shard = 0, shards = 1;  // fly the runs i = shard (mod shards)
    int jobs = 1;
    const Vehicle* vehicle = &nominal_vehicle;  // the vehicle the factors scale
    std::function<void(std::size_t done, std::size_t total)> progress;  // may be empty
    std::vector<double> figure_sigma;  // of key.figures, in its order
};

// Steps one driver call of a dispersed run may take: many times any
// nominal burn, few enough that a run on a vanishing thrust ends.
inline constexpr double dispersed_driver_steps = changed_vehicle_driver_steps;

// Flies the study's runs of its shard, in the order of the run index. The
// nominal vehicle flies first: an error it meets (the profile) is the
// study's and passes as IoError; one that only a perturbed vehicle meets
// abandons that run.
std::vector<DispersionRow> fly_dispersions(const ThrustProfile& profile, const DispersionStudy& study);
// How many runs shard k of m flies.
std::uint64_t shard_runs(std::uint64_t runs, std::uint64_t k, std::uint64_t m);

struct FigureStats {
    std::size_t n = 0;  // finite values
    double mean = 0, sd = 0, p1 = 0, p50 = 0, p99 = 0;
};

struct ReasonCount {
    std::string phase, reason;
    std::size_t runs = 0;
    bool unsound = false;  // else abandoned
};

struct DispersionSummary {
    StudyKey key;
    double min_perigee_km = 100;
    std::size_t rows = 0, completed = 0, in_orbit = 0, abandoned = 0, unsound = 0;
    std::vector<ReasonCount> reasons;  // of abandoned and unsound runs, most frequent first
    // The largest SC_M that at least 99 % of the runs reach in orbit (under
    // guidance: on target); none when more than 1 % of them do not.
    std::optional<double> payload_kg;
    std::array<FigureStats, factor_count> factor;  // of every run
    std::array<FigureStats, figure_count> figure;  // of the completed runs
    // Under guidance, of the completed runs: perigee and apogee less the
    // target's, and how many are within the vehicle's tolerance of it.
    FigureStats perigee_error, apogee_error;
    std::size_t on_target = 0;
    std::vector<FigureStats> figure_factor;  // of key.figures, over every run
};

// `rows` in run order. Percentiles are nearest-rank: the p-th of n values
// is the ceil(p n / 100)-th smallest. The standard deviation is that of a
// sample (n - 1); 0 for one value.
DispersionSummary summarize(const StudyKey& key, const std::vector<DispersionRow>& rows, double min_perigee_km);

// "completed", "unsound" or "abandoned", as the CSV has it.
const char* outcome_name(const DispersionRow& r);

// One row per run, numbers at full precision so that reading them back
// gives the same summary.
void write_dispersion_csv(TextOut& out, const StudyKey& key, const std::vector<DispersionRow>& rows);

// Appends the rows of one file written by write_dispersion_csv. `key` is
// taken from the first row read and every other must match it. Throws
// IoError (invalid numeric format, naming the file and line).
void read_dispersion_csv(Source& in, const std::string& name, std::optional<StudyKey>& key,
                         std::vector<DispersionRow>& rows);
// Sorts merged rows by run; a run twice or beyond the study throws IoError.
// Returns how many of the study's runs are missing.
std::uint64_t order_rows(std::vector<DispersionRow>& rows, const StudyKey& key);

}  // namespace ascent
