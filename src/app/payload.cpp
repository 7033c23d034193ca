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
#include "app/host.hpp"
#include "app/failure_path.hpp"
#include "app/report.hpp"
#include "formats/result_json.hpp"
#include "io/signals.hpp"
#include "io/text_in.hpp"

namespace ascent {

using json = nlohmann::ordered_json;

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

void nominal_line(TextOut& out, const PayloadOptions& o, double turn_time_s, const PayloadSearch& nominal) {
    const auto target = o.guidance.target();
    out.text("Nominal payload: ");
    if (!nominal.found)
        out.text("none; the vehicle delivers no spacecraft ");
    else
        out.text("SC_M = ").real(nominal.payload_kg, 1, 0).text(" kg ");
    if (target)
        out.text("to ").real(target->perigee_km, 1, 1).text(" x ").real(target->apogee_km, 1, 1).text(" km");
    else
        out.text("to an average altitude of ").real(o.target_km, 1, 3).text(" km");
    out.text(" at turn time ").shortest(turn_time_s).text(" s");
    if (nominal.found) {
        const MissionResult& m = nominal.at.run;
        out.text(" (perigee ").real(m.perigee_km, 1, 1).text(" km, apogee ").real(m.apogee_km, 1, 1).text(" km, CPS left ")
            .real(m.cps_propellant_left_kg, 1, 0).text(" kg)");
    }
    out.text(".").end_line();
}

// The lines after the nominal one: the payload at the confidence and the reserve.
void dispersed_lines(TextOut& out, const PayloadOptions& o, const PayloadStudyResult& r) {
    if (o.runs == 0) return;
    out.text("Payload at ").real(r.confidence * 100, 1, 3).text(" % of ").integer(static_cast<std::int64_t>(o.runs), 1)
        .text(" dispersed runs (seed ").integer(static_cast<std::int64_t>(o.seed), 1).text("): ");
    if (!r.payload_kg) {
        out.text("none; fewer runs than that deliver any spacecraft.").end_line();
        return;
    }
    out.text("SC_M = ").real(*r.payload_kg, 1, 0).text(" kg.").end_line();
    if (r.nominal.found)
        out.text("Flight performance reserve: ").real(r.reserve_payload_kg, 1, 0).text(" kg of spacecraft, or ")
            .real(r.reserve_propellant_kg, 1, 0).text(" kg of propellant the nominal flight keeps (upper stage and CPS).").end_line();
}

}  // namespace

bool parse_confidence(const std::string& text, double& c) {
    std::string t = text;
    const std::string sigma = "sigma";
    if (t.size() > sigma.size() && t.compare(t.size() - sigma.size(), sigma.size(), sigma) == 0) {
        double n = 0;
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
        bool nominal_flown = false;
        try {
            // Shown and kept before the runs, which may take minutes.
            here.nominal = nominal_payload(profile, *study.vehicle, goal);
            here.flights = static_cast<std::uint64_t>(here.nominal.flights);
            nominal_flown = true;
            if (found && o.runs > 0) found(t, here.nominal);
            here = payload_study(profile, study, goal, o.confidence, here.nominal, progress_line(io, "payload", "runs"),
                                 progress_line(io, "payload check", "runs"));
        } catch (const Interrupted& stop) {
            a.cut = PayloadCut{stop.status, t, nominal_flown, i, times.size()};
            if (i == 0) {
                a.result = std::move(here);
                a.turn_time_s = t;
            }
            return a;
        }
        if (i == 0 || payload_better(here, a.result)) {
            a.result = std::move(here);
            a.turn_time_s = t;
        }
    }
    return a;
}

// The last line of an interrupted study: where it stopped, and what the
// lines above it hold.
void interruption_line(TextOut& out, const PayloadOptions& o, const PayloadCut& cut) {
    out.text("Interrupted at turn time ").shortest(cut.turn_time_s).text(" s in ");
    if (cut.nominal_flown)
        out.text("the ").integer(static_cast<std::int64_t>(o.runs), 1).text(" dispersed runs: ");
    else
        out.text("the nominal search: ");
    if (cut.asked == 1) {
        if (cut.nominal_flown)
            out.text("the nominal payload above is whole; no payload at ").real(o.confidence * 100, 1, 3).text(" % is found.");
        else
            out.text("no payload is found.");
    } else if (cut.finished > 0) {
        out.text("the lines above are those of the best of the ").integer(static_cast<std::int64_t>(cut.finished), 1)
            .text(" turn times before it, of the ").integer(static_cast<std::int64_t>(cut.asked), 1).text(" of --turn-time best.");
    } else {
        out.text("no turn time of the ").integer(static_cast<std::int64_t>(cut.asked), 1).text(" of --turn-time best finished");
        if (cut.nominal_flown) out.text("; the nominal payload above is that of ").shortest(cut.turn_time_s).text(" s");
        out.text(".");
    }
    out.end_line();
}

json interrupted_json(const PayloadCut& cut) {
    return {{"turn_time_s", json_number(cut.turn_time_s)},
            {"in", cut.nominal_flown ? "dispersed runs" : "nominal search"},
            {"turn_times_finished", cut.finished},
            {"turn_times_asked", cut.asked}};
}

}  // namespace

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
    const int n = static_cast<int>(std::floor((best_turn_time_to_s - best_turn_time_from_s) / best_turn_time_step_s + 0.5));
    for (int i = 0; i <= n; ++i) times.push_back(best_turn_time_from_s + i * best_turn_time_step_s);
    return times;
}

bool payload_better(const PayloadStudyResult& here, const PayloadStudyResult& kept) { return merit(here) > merit(kept); }

namespace {

// The command line's subscriber: each nominal payload shown once found,
// then the lines of the answer, or its JSON.
class PayloadText : public PayloadReports {
public:
    PayloadText(const PayloadOptions& o, TextOut& out) : o_(o), out_(out) {}
    void found(double t, const PayloadSearch& nominal) override {
        if (o_.json || o_.best_turn_time) return;
        nominal_line(out_, o_, t, nominal);
        out_.flush();
        shown_ = true;
    }
    void summary(const PayloadAnswer& a) override {
        const bool nominal_known = !a.cut || a.cut->finished > 0 || a.cut->nominal_flown;
        if (o_.json) {
            // The interruption first, as a study's summary has it.
            json j = a.cut ? json{{"interrupted", interrupted_json(*a.cut)}} : json::object();
            j.update(payload_json(o_, a.turn_time_s, a.result));
            out_.text(j.dump()).end_line();
        } else {
            if (nominal_known && !shown_) nominal_line(out_, o_, a.turn_time_s, a.result.nominal);
            if (!a.cut || a.cut->finished > 0) dispersed_lines(out_, o_, a.result);
            if (a.cut) interruption_line(out_, o_, *a.cut);
        }
        out_.close();
    }

private:
    const PayloadOptions& o_;
    TextOut& out_;
    bool shown_ = false;
};

}  // namespace

int run_payload(const PayloadOptions& o, CommandIo& io) {
    TextOut out(std::move(io.out));
    PayloadFlight flight(o, io);
    return with_failure_path(io.err, [&] { out.flush_quietly(); }, [&] {
        PayloadText text(o, out);
        const PayloadAnswer a = payload(o, io, {{&flight, &text}, true});
        if (a.cut) return a.cut->status;
        return a.result.payload_kg ? 0 : 1;
    });
}

}  // namespace ascent
