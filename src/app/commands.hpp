#pragma once
// The commands beside the dialogue. Each turns its options into answers for
// the mission engine and the results into text; the command line itself is
// read in main.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/lane_parallel.hpp"
#include "analysis/solve.hpp"
#include "guidance/linear_tangent.hpp"
#include "io/charset.hpp"
#include "io/files.hpp"
#include "io/text_out.hpp"
#include "state/vehicle.hpp"

namespace ascent {

// Where a command writes: standard output and error, and the files.
struct CommandIo {
    std::unique_ptr<Sink> out;
    Sink& err;
    Files& files;
    bool err_is_terminal = false;  // progress lines only then
    Charsets charsets;             // of the signs on standard output and in files
    const Vehicle* vehicle = &nominal_vehicle;  // flown by every run
    bool quiet = false;            // no progress lines with --quiet
    std::string vehicle_file = {};  // the file it was read from, never an output; empty for the shipped one
};

// --guidance and --orbit of the commands that fly: the written law, or
// closed-loop guidance to the orbit.
struct GuidanceOptions {
    std::string law = "maxa";          // or "orbit"
    std::optional<OrbitTarget> orbit;  // as read from --orbit; none when it is not given
    // The orbit to guide to: none for the written law.
    std::optional<OrbitTarget> target() const { return law == "orbit" ? orbit : std::nullopt; }
};

// How a front end writes an option in its messages: --min-perigee, and
// with a value, --guidance orbit; the module writes min_perigee and
// guidance="orbit".
struct OptionNames {
    std::string (*name)(const std::string& option);
    std::string (*given)(const std::string& option, const std::string& value);
};
extern const OptionNames command_line_names;

// Whether a command takes the written law's angle, --maxa.
enum class AngleOption { none, optional, required };

// An option given wrongly with the others, or left out: none when `option`
// is empty. `missing` is an option required and not given, `why` then
// what makes it so (empty, or "with --guidance orbit").
struct OptionMisuse {
    std::string option;
    std::string why;
    bool missing = false;
};

// A target orbit of any command, said as misuse of --orbit when its perigee
// is below min_perigee_km, which is no orbit; none when it is one.
OptionMisuse orbit_misuse(const OrbitTarget& t, double min_perigee_km, const OptionNames& names);

// --engine-out STAGE@T: one engine of the core or upper stage failing at
// mission time T (s). The text's fault, empty when it reads.
std::string read_engine_out(const std::string& text, EngineOut& e);
// What the vehicle makes of the failure, said as misuse of the option: a
// stage without an engine count, a count of 1, a time past the stage's
// burn. `e` is then set on v; none when it can fly it.
OptionMisuse engine_out_misuse(const std::string& text, Vehicle& v);

// --guidance, --orbit and --maxa together, as every command that flies
// checks them once each is read: the written law by its angle (given, when
// `angle` is required), closed-loop guidance to an orbit, no angle, its
// perigee at least min_perigee_km.
OptionMisuse guidance_misuse(const GuidanceOptions& g, AngleOption angle, bool maxa_given, double min_perigee_km,
                             const OptionNames& names);

struct FlyOptions {
    double turn_time_s = 0;
    double maxa_deg = 0;
    GuidanceOptions guidance;
    bool tli = false;
    double min_perigee_km = 100;  // a lower perigee is not in orbit
    std::string out;  // empty: the table on standard output
    std::string profile = "s1.dat";
    bool allow_overdraw = false;  // fly a profile that burns more than the booster load
    bool json = false;
    std::string csv;              // the trajectory as CSV
    std::string trajectory_json;  // the trajectory, events and result as JSON
    std::string resized;          // the vehicle file of the stage this run's sizing designed
    // What a caller asks beyond the options: the table on standard output
    // without --out (a host wants the record alone, the table only in
    // --out's file), and every row kept in the result.
    bool table = true;
    bool keep_trajectory = false;
};

struct SizeOptions {
    double turn_time_s = 0;
    double target_km = 200;
    double tolerance_m = 1;
    double min_perigee_km = 100;
    GuidanceOptions guidance;  // closed-loop to an orbit: each iteration flown to it
    std::string out;  // the final vehicle file
    std::string profile = "s1.dat";
    bool allow_overdraw = false;
    bool json = false;
};

struct TradeOptions {
    double turn_time_s = 0;
    double target_km = 200;
    double tolerance_m = 1;
    double min_perigee_km = 100;
    std::vector<std::string> figures;  // table.key; empty: every figure
    int jobs = 0;                      // 0: every core
    bool payload = false;              // the delivered payload of the vehicle flown as a fixed one, not the sizing's SC_M
    GuidanceOptions guidance;          // of --payload
    std::string csv;
    std::string profile = "s1.dat";
    bool allow_overdraw = false;
    bool json = false;
};

struct SolveOptions {
    double turn_time_s = 0;
    double target_km = 200;
    double tolerance_m = 1;
    double min_perigee_km = 100;  // a lower perigee is not in orbit
    // Turn time and angle solved for it, the turn time the first guess; and
    // the orbit as given, for the command solve suggests.
    std::optional<OrbitTarget> orbit;
    std::string orbit_text;
    std::string profile = "s1.dat";
    bool allow_overdraw = false;  // fly a profile that burns more than the booster load
    bool json = false;
};

// The goal of the commands that solve (solve, size, trade), from their options.
template <class Options>
SolveGoal solve_goal(const Options& o) {
    SolveGoal goal;
    goal.turn_time_s = o.turn_time_s;
    goal.target_km = o.target_km;
    goal.tolerance_m = o.tolerance_m;
    goal.min_perigee_km = o.min_perigee_km;
    return goal;
}

struct SweepOptions {
    double from_s = 0, to_s = 0, step_s = 0;
    GuidanceOptions guidance;
    int jobs = 0;  // 0: every core
    double min_perigee_km = 100;
    double min_cps_left_kg = -HUGE_VAL;  // a run needing more CPS propellant does not qualify
    double target_km = 200;
    double tolerance_m = 1;
    std::string csv;
    std::string resume;  // the CSV of an interrupted sweep: its turn times are not flown again
    std::string profile = "s1.dat";
    bool allow_overdraw = false;  // fly a profile that burns more than the booster load
    bool json = false;
};

struct PlotOptions {
    std::vector<std::string> csv;  // trajectories of fly --csv, drawn overlaid; else the data files
    std::string data = ".";  // the folder of a dialogue session's data files
    std::string session;    // that session's output file, for the events
    std::string out = "ascent.png";  // .svg: SVG, else PNG
    std::string size = "1200x900";
    std::string title;      // empty: named after the source
    std::string sweep;        // a study's CSV to draw instead: sweep --csv
    std::string dispersions;  // or dispersions --csv
};

// How a study flies its runs: side by side in vector lanes, or exact, each
// step by itself as fly flies it.
struct LaneOptions {
    bool exact = false;
    int lanes = 0;  // of a block; 0: as many as the vector step has
};

inline LaneChoice lane_choice(const LaneOptions& o) { return {o.exact, o.lanes > 0 ? o.lanes : default_lane_width}; }

struct DispersionOptions {
    double turn_time_s = 0;
    double maxa_deg = 0;
    GuidanceOptions guidance;
    std::uint64_t runs = 0;
    std::uint64_t seed = 0;
    std::vector<std::string> sigmas;  // NAME=VALUE, applied in this order
    int jobs = 0;                     // 0: every core
    std::string shard;                // K/M; empty: every run
    std::uint64_t from_run = 0;       // of those, the runs from this one on
    std::string csv;
    std::vector<std::string> summarize;  // CSV files to merge instead of flying
    LaneOptions lanes;
    double min_perigee_km = 100;
    std::string profile = "s1.dat";
    bool allow_overdraw = false;  // fly a profile that burns more than the booster load
    bool json = false;
};

struct PayloadOptions {
    double turn_time_s = 0;
    bool best_turn_time = false;  // --turn-time best: the one whose payload at the confidence is largest
    GuidanceOptions guidance;
    double target_km = 200;       // of the written law, its angle solved at each mass
    double tolerance_m = 1;
    double min_perigee_km = 100;
    std::uint64_t runs = 0;       // 0: the nominal run alone
    std::uint64_t seed = 0;
    double confidence = 0.99;
    std::vector<std::string> sigmas;  // NAME=VALUE, applied in this order
    int jobs = 0;                     // 0: every core
    LaneOptions lanes;
    std::string csv, trajectory_json;  // the flight of the nominal payload, as fly writes them
    std::string profile = "s1.dat";
    bool allow_overdraw = false;
    bool json = false;
};

// optimize: payload's target, runs and files, its turn time the start of
// the search, and the figures it frees.
struct OptimizeOptions {
    // Its turn time a number, never best; closed-loop guidance alone: the
    // written law's angle would be solved anew at every point.
    PayloadOptions payload = [] {
        PayloadOptions p;
        p.guidance.law = "orbit";
        return p;
    }();
    std::vector<std::string> free;  // table.key; empty: the default set
    std::string out;                // the optimum as a vehicle file
    std::string start_csv;          // the start's flight as fly --csv writes it; payload.csv the optimum's
};

// The turn times --turn-time best tries.
inline constexpr double best_turn_time_from_s = 1, best_turn_time_to_s = 12, best_turn_time_step_s = 0.5;

// Beyond this apogee the question is no longer an ascent.
inline constexpr double max_orbit_apogee_km = 1e6;  // [km]
// 0 < P <= A <= max_orbit_apogee_km.
bool orbit_within_bounds(const OrbitTarget& t);
// "PxA": perigee and apogee altitudes in km within those bounds, read
// into `t`; else why not, as --orbit says it, `t` untouched.
std::string read_orbit(const std::string& text, OrbitTarget& t);
// The same, true when read.
bool parse_orbit(const std::string& text, OrbitTarget& t);
// What an orbit must be, in words: "with 0 < P <= A <= 1e6".
std::string orbit_bounds();
// FROM:TO:STEP, or one turn time, into the options; false unless it is a
// range of at most max_turn_times turn times, each at least 1 s.
bool parse_turn_time_range(const std::string& text, SweepOptions& o);
bool turn_time_range_valid(const SweepOptions& o);
// Empty for a figure --figures takes, else why not, with the nearest name.
std::string trade_figure_fault(const std::string& name);

// "99%", "0.99" or "3sigma" as a fraction in (0, 1).
bool parse_confidence(const std::string& text, double& c);
// The --sigma help with the default of every figure.
std::string dispersion_sigma_help();

}  // namespace ascent
