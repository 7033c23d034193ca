/*
 * Finds the payload at one turn time or over a grid of them and keeps the best. payload() drives
 * it: find_payload reads the profile once, then for each turn time builds a study and a goal,
 * searches the nominal payload and hands it on to the dispersed runs. Subscribers hear start,
 * found, summary and end in that order. A signal in the flying becomes a PayloadCut in the answer,
 * which payload() either throws again or reports as a partial result.
 */
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analysis/dispersion.hpp"
#include "analysis/parallel.hpp"
#include "analysis/payload.hpp"
#include "environment/thrust_profile.hpp"
#include "app/commands.hpp"
#include "app/library.hpp"
#include "app/failure_path.hpp"
#include "app/report.hpp"
#include "formats/result_json.hpp"
#include "io/signals.hpp"
#include "io/text_in.hpp"

namespace ascent {

using json = nlohmann::ordered_json;

// The turn time comes from the argument, not from `o`, since a search for the best one passes each
// time of the grid. It goes into both the goal and its solve settings, which must agree.
PayloadGoal payload_goal(const PayloadOptions& o, double turn_time_s) {
    PayloadGoal g;
    g.turn_time_s = turn_time_s;
    g.target = o.guidance.target();
    g.solve.turn_time_s = turn_time_s;
    g.solve.target_km = o.target_km;
    g.solve.tolerance_m = o.tolerance_m;
    g.min_perigee_km = o.min_perigee_km;
    return g;
}

// Built anew for each turn time, which is part of the study's key. Figure names go to the key and
// their sigmas to figure_sigma in the same order, so an index means the same figure in both.
DispersionStudy payload_dispersion(const PayloadOptions& o, const CommandIo& io, double turn_time_s) {
    DispersionStudy study;
    study.key = {o.runs, o.seed, turn_time_s, 0, o.guidance.target()};
    std::vector<std::pair<std::string, double>> figures;
    for (const std::string& sigma : o.sigmas) apply_sigma(sigma, study.sigma, figures);
    for (const auto& [name, sigma] : figures) {
        study.key.figures.push_back(name);
        study.figure_sigma.push_back(sigma);
    }
    study.jobs = o.jobs > 0 ? o.jobs : default_jobs();
    study.lanes = lane_choice(o.lanes);
    study.vehicle = io.vehicle;
    return study;
}

namespace {

// The figure the choice of turn time maximises: the payload at the
// confidence, or the nominal one without runs; -1 for none.
double merit(const PayloadStudyResult& r) { return r.payload_kg ? *r.payload_kg : -1; }

// A value that was not found, or that needs runs when there are none, is written as null, so the
// keys stay the same for every result.
json payload_json(const PayloadOptions& o, double turn_time_s, const PayloadStudyResult& r) {
    json j;
    j["turn_time_s"] = json_number(turn_time_s);
    if (const auto t = o.guidance.target())
        j["target"] = {{"perigee_km", json_number(t->perigee_km)}, {"apogee_km", json_number(t->apogee_km)}};
    else
        j["target"] = {{"average_km", json_number(o.target_km)}};
    j["runs"] = o.runs;
    j["seed"] = o.seed;
    j["confidence"] = o.runs > 0 ? json_number(r.confidence) : json(nullptr);
    j["payload_kg"] = r.payload_kg ? json_number(*r.payload_kg) : json(nullptr);
    j["nominal_payload_kg"] = r.nominal.found ? json_number(r.nominal.payload_kg) : json(nullptr);
    // The reserve is written only when there were runs and both the payload at the confidence and
    // the nominal one exist.
    const bool reserve = o.runs > 0 && r.payload_kg && r.nominal.found;
    j["reserve_propellant_kg"] = reserve ? json_number(r.reserve_propellant_kg) : json(nullptr);
    j["reserve_payload_kg"] = reserve ? json_number(r.reserve_payload_kg) : json(nullptr);
    j["payload_interval_kg"] = o.runs > 0 && r.interval_kg
                                   ? json::array({json_number((*r.interval_kg)[0]), json_number((*r.interval_kg)[1])})
                                   : json(nullptr);
    j["gap_seen"] = r.nominal.gap_seen;
    j["flights"] = r.flights;
    return j;
}

}  // namespace

// Reads a share in three forms: 2sigma gives about 0.977, 99% gives 0.99, and 0.99 stands for
// itself. Shares of 0 and 1 are refused. `c` may be overwritten even when the result is false:
// 150% leaves 1.5 in it.
bool parse_confidence(const std::string& text, double& c) {
    std::string t = text;
    const std::string sigma = "sigma";
    if (t.size() > sigma.size() && t.compare(t.size() - sigma.size(), sigma.size(), sigma) == 0) {
        double n = 0;
        // The negated test refuses a NaN too. At 8 sigmas the share is still just below 1 in a
        // double; a little further out it would round to 1.
        if (!parse_real(t.substr(0, t.size() - sigma.size()), n) || !(n > 0) || n > 8) return false;
        // One-sided: the share of a normal population below n sigmas.
        c = 0.5 * std::erfc(-n / std::sqrt(2.0));
        return c < 1;
    }
    const bool percent = !t.empty() && t.back() == '%';
    if (percent) t.pop_back();
    double v = 0;
    if (!parse_real(t, v)) return false;
    c = percent ? v / 100 : v;
    return c > 0 && c < 1;
}

namespace {

// Each turn time's figure at the confidence, the first largest kept. On a
// signal the answer is the best of the turn times finished or, before any
// finished, the nominal payload of the one stopped, when it was found.
// `read`, when given, is called once the profile is read, before anything
// is flown; `found` is told each nominal payload as soon as it is found,
// before the dispersed runs.
PayloadAnswer find_payload(const PayloadOptions& o, CommandIo& io, const std::function<void()>& read = {},
                           const std::function<void(double, const PayloadSearch&)>& found = {}) {
    // The profile is read once, with the first time of the grid when the best is sought, and
    // serves all the turn times.
    const double first_turn_time = o.best_turn_time ? best_turn_time_from_s : o.turn_time_s;
    const ThrustProfile profile =
        read_flown_profile(io.files, o.profile, first_turn_time, *io.vehicle, o.allow_overdraw, "payload");
    if (read) read();
    PayloadAnswer a;
    const std::vector<double> times = payload_turn_times(o);
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double t = times[i];
        const DispersionStudy study = payload_dispersion(o, io, t);
        const PayloadGoal goal = payload_goal(o, t);
        PayloadStudyResult here;
        here.confidence = o.confidence;
        // Tells a stop in the nominal search from one in the dispersed runs.
        bool nominal_flown = false;
        try {
            // Shown and kept before the runs, which may take minutes.
            here.nominal = nominal_payload(profile, *study.vehicle, goal);
            here.flights = static_cast<std::uint64_t>(here.nominal.flights);
            nominal_flown = true;
            if (found && o.runs > 0) found(t, here.nominal);
            // If this call is interrupted the assignment never happens, so `here` still holds the
            // nominal payload and its flights for the catch below.
            here = payload_study(profile, study, goal, o.confidence, here.nominal, progress_line(io, "payload", "runs"),
                                 progress_line(io, "payload check", "runs"));
        } catch (const Interrupted& stop) {
            // The index doubles as the count of finished turn times: a stop at i = 3 means 0, 1
            // and 2 were completed.
            a.cut = PayloadCut{stop.status, t, nominal_flown, i, times.size()};
            // Later stops leave the best finished answer alone; only the first turn time has
            // nothing else to fall back on.
            if (i == 0) {
                a.result = std::move(here);
                a.turn_time_s = t;
            }
            return a;
        }
        // The first result is taken even when it found no payload, so the answer always has a turn
        // time.
        if (i == 0 || payload_better(here, a.result)) {
            a.result = std::move(here);
            a.turn_time_s = t;
        }
    }
    return a;
}

json interrupted_json(const PayloadCut& cut) {
    return {{"turn_time_s", json_number(cut.turn_time_s)},
            {"in", cut.nominal_flown ? "dispersed runs" : "nominal search"},
            {"turn_times_finished", cut.finished},
            {"turn_times_asked", cut.asked}};
}

}  // namespace

nlohmann::ordered_json payload_cut_json(const PayloadCut& cut) { return interrupted_json(cut); }

PayloadAnswer payload(const PayloadOptions& o, CommandIo& io, const PayloadSubscribers& to) {
    PayloadAnswer a = find_payload(
        o, io, [&] { for (PayloadReports* r : to.reports) r->start(); },
        [&](double t, const PayloadSearch& nominal) {
            for (PayloadReports* r : to.reports) r->found(t, nominal);
        });
    if (a.cut) {
        if (!to.keep_on_signal) throw Interrupted{a.cut->status};
        // Acted on: a second signal stops the writing of what is kept.
        clear_interrupt();
    }
    // Every subscriber gets its summary before any is told of the end.
    for (PayloadReports* r : to.reports) r->summary(a);
    for (PayloadReports* r : to.reports) r->end(a);
    return a;
}

nlohmann::ordered_json payload_result_json(const PayloadOptions& o, double turn_time_s, const PayloadStudyResult& r) {
    return payload_json(o, turn_time_s, r);
}

std::vector<double> payload_turn_times(const PayloadOptions& o) {
    if (!o.best_turn_time) return {o.turn_time_s};
    std::vector<double> times;
    // Adding 0.5 before the floor rounds to the nearest count, so a quotient of 9.9999 gives 10
    // steps and 11 times, both ends included. Each time is computed from the start, so rounding
    // errors do not add up.
    const int n = static_cast<int>(std::floor((best_turn_time_to_s - best_turn_time_from_s) / best_turn_time_step_s + 0.5));
    for (int i = 0; i <= n; ++i) times.push_back(best_turn_time_from_s + i * best_turn_time_step_s);
    return times;
}

// Strictly greater, so a tie keeps the earlier turn time; a payload of 0 kg still beats none,
// which counts as -1.
bool payload_better(const PayloadStudyResult& here, const PayloadStudyResult& kept) { return merit(here) > merit(kept); }

}  // namespace ascent
