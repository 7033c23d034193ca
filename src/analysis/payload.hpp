#pragma once
// What a given vehicle delivers: the largest spacecraft it flies as a fixed
// vehicle to the target with every load at or above its reserve and every
// limit kept, nominal and over a dispersion study, and the flight
// performance reserve that the study asks the nominal flight to keep.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/dispersion.hpp"
#include "analysis/quiet_run.hpp"
#include "analysis/solve.hpp"
#include "state/vehicle_figures.hpp"

namespace ascent {

// Spacecraft masses are found to within this: the mass found is delivered,
// and one twice this more is not.
inline constexpr double payload_resolution_kg = 1;
// No search looks beyond this spacecraft mass.
inline constexpr double payload_ceiling_kg = 1e7;

struct PayloadGoal {
    double turn_time_s = 0;
    // Closed-loop guidance to it; none: the written law, its angle solved
    // for the average altitude of `solve` at each spacecraft mass.
    std::optional<OrbitTarget> target;
    SolveGoal solve;          // of the written law; its turn time is turn_time_s
    double min_perigee_km = 100;  // a lower perigee is not in orbit
    // [km] the largest miss of the target's perigee or apogee that counts
    // as delivered: the nominal flight is held to the guidance's accuracy,
    // a dispersed run to the vehicle's tolerance (dispersed_goal).
    double miss_km = guidance_accuracy_km;
};

// `goal` as a dispersed run of `v` is judged: to the target within its tolerance.
PayloadGoal dispersed_goal(const PayloadGoal& goal, const Vehicle& v);

// The run that decides whether a spacecraft mass is delivered, and whether it is.
struct PayloadTrial {
    bool delivered = false;
    // [kg of spacecraft] how much heavier the boundary is, by the CPS
    // propellant left above its reserve and the miss still allowed: at or
    // above 0 when delivered, below when not; NaN when the run tells
    // nothing of it (no orbit, off the target with propellant to spare).
    double margin = 0;

    MissionResult run;
};

// Flies `v` as a fixed vehicle carrying `kg`.
PayloadTrial try_payload(const ThrustProfile& profile, const Vehicle& v, const PayloadGoal& goal, double kg);

struct PayloadSearch {
    bool found = false;      // some mass, 0 kg at least, is delivered
    double payload_kg = 0;   // the largest found (a whole kilogram)
    int flights = 0;         // runs flown (each solve of the written law counts its runs as one)
    bool gap_seen = false;   // a mass was delivered above one that was not
    Verdict lightest_miss;   // of the lightest mass flown and not delivered
    PayloadTrial at;         // the trial at payload_kg
};

// The largest spacecraft mass `v` delivers, searched from `guess_kg`.
PayloadSearch largest_payload(const ThrustProfile& profile, const Vehicle& v, const PayloadGoal& goal, double guess_kg);

struct PayloadStudyResult {
    PayloadSearch nominal;
    std::optional<double> payload_kg;  // at the confidence; none when fewer runs than that deliver anything
    double confidence = 0.99;
    double reserve_payload_kg = 0;     // nominal less the figure at the confidence
    // Propellant the nominal flight keeps carrying that figure: what the
    // upper stage leaves of its mainstage load and the CPS beyond its reserve.
    double reserve_propellant_kg = 0;
    std::vector<double> run_payload_kg;  // each dispersed run's own largest, 0 for none
    // [kg] where the figure at the confidence lies, with 95 % confidence,
    // for the population the runs are drawn from (payload_interval).
    std::optional<std::array<double, 2>> interval_kg;
    std::uint64_t flights = 0;
};

// The mass that at least `confidence` of the study's runs deliver: each
// run's own largest by a search with its draws held, failures counted as
// 0, the nearest-rank (1 - confidence) quantile of those, checked by
// flying it in every run. The study's
// vehicle is flown as a fixed one; its runs fly on study.jobs threads, and
// the result is the same for any number. A signal throws Interrupted.
// (runs done, runs in all) of a pass over the study's runs, from one thread.
using PayloadTick = std::function<void(std::size_t, std::size_t)>;

PayloadStudyResult payload_study(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal,
                                 double confidence, const PayloadTick& searched = {}, const PayloadTick& checked = {});
// The same from its nominal payload, found already (nominal_payload).
PayloadStudyResult payload_study(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal,
                                 double confidence, const PayloadSearch& nominal, const PayloadTick& searched = {},
                                 const PayloadTick& checked = {});

// Times the figure at the confidence is flown in every run and, when too
// few deliver it, taken from lower ranks; past that nothing is promised.
inline constexpr int max_confidence_checks = 4;

// The steps of payload_study, for a study whose runs fly elsewhere in
// pieces of contiguous runs: the same figures whoever flies them.

// Where a vehicle's own search starts, whatever spacecraft it carries: what
// the shipped stack above the core leaves of its stages.
double first_guess_kg(const Vehicle& v);

// The nominal vehicle's largest payload, the guess of every run's search.
PayloadSearch nominal_payload(const ThrustProfile& profile, const Vehicle& base, const PayloadGoal& goal);

// Where each dispersed run's search starts: the guess, moved by the
// margin's slope in every factor and figure the study draws, measured on
// the nominal vehicle a standard deviation either side (slope and
// curvature). A run then starts some hundreds of kilograms from its
// boundary, not thousands.
struct PayloadGuess {
    double kg = 0;  // with every factor 1
    // [kg] per unit of each factor, and per unit squared
    std::array<std::array<double, 2>, factor_count> per_factor{};
    std::vector<std::array<double, 2>> per_figure;  // the same of each figure's factor
    int flights = 0;
    double of(const Factors& factor, const std::vector<double>& figure_factor) const;
};
PayloadGuess payload_guess(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal,
                           double guess_kg);

// Runs [first, end) of the study, each one's own largest payload searched
// from `guess_kg` with its draws held: payload_kg[j - first] (0 for none)
// and the runs it flew. On study.jobs threads; a signal throws Interrupted.
void run_payloads(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal, double guess_kg,
                  std::uint64_t first, std::uint64_t end, double* payload_kg, int* flights, const PayloadTick& tick = {});

// Runs [first, end): whether each delivers `kg` (delivered[j - first]).
void run_deliveries(const ThrustProfile& profile, const DispersionStudy& study, const PayloadGoal& goal, double kg,
                    std::uint64_t first, std::uint64_t end, char* delivered, const PayloadTick& tick = {});

// The figure at the confidence from every run's own largest: the
// nearest-rank one, then, as long as too few runs deliver it when it is
// flown in each, one from a lower rank, at most max_confidence_checks times.
class PayloadPromise {
public:
    PayloadPromise(const std::vector<double>& run_payload_kg, double confidence);
    // Whether `kg()` is still to be flown in every run.
    bool checking() const { return check_ < max_confidence_checks && promised_ > 0; }
    double kg() const { return promised_; }
    // How many runs delivered kg() when it was flown in each.
    void delivered(std::size_t runs);

private:
    std::vector<double> ranked_;
    std::size_t need_ = 1, k_ = 1;
    int check_ = 0;
    double promised_ = 0;
};

// r's figure at the confidence, `promised_kg` (none when 0), and the
// reserve the nominal flight keeps carrying it.
void keep_promise(const ThrustProfile& profile, const Vehicle& base, const PayloadGoal& goal, double promised_kg,
                  PayloadStudyResult& r);

// The nearest-rank figure that at least `confidence` of `values` reach.
double reached_by(std::vector<double> values, double confidence);

// [kg] the 95 % interval of the figure that `confidence` of all runs would
// reach, from the order statistics of `values`: the number of runs above
// that figure is binomial, so the ranks about the nearest one within 1.96
// of its standard deviations bound it (low, high). None for no values.
std::optional<std::array<double, 2>> payload_interval(std::vector<double> values, double confidence);

}  // namespace ascent

namespace ascent {

struct PayloadTradeRow {
    const VehicleFigure* figure = nullptr;
    double value = 0;
    bool valid = false;  // both ends delivered some spacecraft
    std::string why;     // when not
    double per_unit_kg = 0, per_percent_kg = 0;  // delivered payload per unit and per 1 % of the figure
    double step = 0;       // relative step of the central difference chosen
    double noise_kg = 0;   // the payload's move for a change of the figure too small to matter, and the search's resolution
    bool clear = false;    // the difference of the ends stands clear of the noise
    // How far the factor moves over half its step, and whether by more than
    // a tenth of it (payload_factor_noise).
    double factor_noise_kg_per_unit = 0;
    bool noisy_factor = false;
};

// The relative steps a payload trade tries, smallest first: the first whose
// ends differ by payload_trade_clearance times the noise is taken, else the last.
inline constexpr double payload_trade_steps[] = {0.01, 0.02, 0.05, 0.1};
inline constexpr double payload_trade_clearance = 5;
// The relative change of a figure that probes the noise: a millionth moves
// the payload by well under a kilogram for every figure of the vehicle.
inline constexpr double payload_trade_probe = 1e-6;

// For each figure, the delivered payload's change per unit and per 1 % of
// it, the payload searched anew at both ends of a central difference;
// sorted as trade_figures sorts. The same for any number of jobs.
std::vector<PayloadTradeRow> payload_trade(const ThrustProfile& profile, const Vehicle& v, const PayloadGoal& goal,
                                           const std::vector<const VehicleFigure*>& figures, int jobs);

}  // namespace ascent
