// Exact events: the pitch-over and the injection's apogee found to within a
// microsecond against references of their own, the setting read, refused
// and written back, and what the boosters deliver smooth in their dry mass.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/payload.hpp"
#include "environment/atmosphere.hpp"
#include "formats/vehicle_file.hpp"
#include "integrator/reports.hpp"
#include "integrator/step.hpp"
#include "io/failure.hpp"
#include "phases/phases.hpp"
#include "phases/pilot.hpp"
#include "state/vehicle_figures.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

const ThrustProfile& shipped() {
    static MemoryFiles files;
    static const ThrustProfile p = [] {
        files.put("s1.dat", shipped_profile());
        return ThrustProfile::read(files, "s1.dat");
    }();
    return p;
}

Vehicle with_events(EventMethod m, double booster_dry_kg = nominal_vehicle.M_booster_dry) {
    Vehicle v = nominal_vehicle;
    v.events = m;
    v.M_booster_dry = booster_dry_kg;
    return v;
}

// s after a step of dt by itself, nobody told.
FlightState stepped(const FlightState& s, double dt) {
    FlightState x = s;
    x.reports = nullptr;
    x.dt = dt;
    step(x);
    return x;
}

// What the tests read of a flight as it goes: every row's state up to the
// pitch-over, the state at each event, and around the injection's event
// the apogee a microsecond either side (the helm lives only while it flies).
struct Watch final : MissionReports {
    std::vector<FlightState> rows;
    std::optional<FlightState> pitch_over;
    double pitch_over_t = -1;
    double ha_event = 0, ha_before = 0, ha_after = 0;
    bool injected = false;

    void row(const FlightState& s, const RowFigures&) override {
        if (!pitch_over) rows.push_back(s);
    }
    void event(const FlightState& s, EventKind k, double) override {
        if (k == EventKind::pitch_over) {
            pitch_over = s;
            pitch_over_t = s.t;
        }
        if (k == EventKind::on_way_to_moon) {
            injected = true;
            ha_event = s.ha;
            ha_before = stepped(s, -1e-6).ha;
            ha_after = stepped(s, 1e-6).ha;
        }
    }
};

struct Flight {
    std::unique_ptr<FlightState> s = std::make_unique<FlightState>();
    Helm helm;
    Watch watch;
    Vehicle v;
    explicit Flight(const Vehicle& vehicle, double turn_time = 3) : v(vehicle) {
        s->air = &standard_atmosphere();
        s->profile = &shipped();
        s->vehicle = &v;
        s->max_driver_steps = changed_vehicle_driver_steps;
        s->helm = &helm;
        s->reports = &watch;
        s->turn_time = turn_time;
    }
};

// [s] where the vertical rise crosses the pitch-over altitude, by steps of
// 0.1 ms from the state the bracketing starts from (the rise's step back to
// the record before the crossing), the crossing found between two of them
// by a straight line: off by about a nanosecond.
double reference_crossing(const std::vector<FlightState>& rows, double h_pitch) {
    std::size_t back = 0;
    while (back < rows.size() && !(rows[back].dt < 0)) ++back;
    if (back == rows.size()) {
        ADD_FAILURE() << "no step back before the pitch-over";
        return 0;
    }
    FlightState x = rows[back];
    x.reports = nullptr;
    constexpr double fine = 1e-4;  // [s]
    for (int i = 0; i < 200000; ++i) {
        const FlightState next = stepped(x, fine);
        if (next.h0 > h_pitch) return x.t + fine * (h_pitch - x.h0) / (next.h0 - x.h0);
        x = next;
    }
    ADD_FAILURE() << "the fine steps never reached the altitude";
    return 0;
}

}  // namespace

// Written, the pitch-over comes up to a hundredth of the record interval
// before the altitude; exact, within a microsecond of it.
TEST(ExactEvents, ThePitchOverIsWhereAFineReferenceCrossesTheAltitude) {
    struct Case {
        EventMethod events;
        double booster_dry_kg;
    } cases[] = {
        {EventMethod::written, 96751}, {EventMethod::exact, 96751}, {EventMethod::exact, 95783.49},
        {EventMethod::exact, 97718.51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(event_method_name(c.events)) + " " + std::to_string(c.booster_dry_kg));
        Flight f(with_events(c.events, c.booster_dry_kg));
        booster_phase(*f.s);
        ASSERT_TRUE(f.watch.pitch_over.has_value());
        const double t_ref = reference_crossing(f.watch.rows, f.v.h_pitch);
        const double early = t_ref - f.watch.pitch_over_t;
        if (c.events == EventMethod::written) {
            EXPECT_GT(early, 1e-6);
            EXPECT_LE(early, 0.01);
        } else {
            EXPECT_LT(std::fabs(early), 1e-6);
            EXPECT_NEAR(f.watch.pitch_over->h0, f.v.h_pitch, 1e-6 * f.watch.pitch_over->vy);
        }
    }
}

// Written, the injection cuts off at the first tenth of a second past the
// apogee; exact, a microsecond either side of it brackets the apogee.
TEST(ExactEvents, TheInjectionEndsAtTheLunarApogee) {
    for (EventMethod m : {EventMethod::written, EventMethod::exact}) {
        SCOPED_TRACE(event_method_name(m));
        Flight f(with_events(m));
        FixedPilot pilot(8.544, true);
        const MissionResult r = fly_mission(*f.s, pilot);
        ASSERT_TRUE(r.tli_flown) << r.reason;
        ASSERT_TRUE(f.watch.injected);
        const double ha_moon = f.v.ha_moon;
        if (m == EventMethod::written) {
            EXPECT_GT(f.watch.ha_before, ha_moon) << "the written cutoff overshoots by more than a microsecond";
        } else {
            EXPECT_LT(f.watch.ha_before, ha_moon);
            EXPECT_GT(f.watch.ha_after, ha_moon);
        }
    }
}

// The state at booster separation and the payload, over 7 dry masses across
// +-1 %: exact, smooth (small second differences, the payload within 5 kg
// of its straight line); written, in teeth of about 87 kg of payload.
TEST(ExactEvents, WhatTheBoostersDeliverIsSmoothInTheirDryMass) {
    constexpr int n = 7;
    double dry[n];
    for (int i = 0; i < n; ++i) dry[i] = nominal_vehicle.M_booster_dry * (1 + (i - 3) / 300.0);
    struct Case {
        EventMethod events;
        bool smooth;
    } cases[] = {{EventMethod::written, false}, {EventMethod::exact, true}};
    PayloadGoal goal;
    goal.turn_time_s = 3;
    goal.target = OrbitTarget{200, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(event_method_name(c.events));
        double vx[n], vy[n], h0[n], payload[n];
        for (int i = 0; i < n; ++i) {
            // The drag coefficient's step at Mach 1 (0.4 to 0.8) moves the
            // state in steps of its own as it falls on one Runge-Kutta stage
            // or another; without it only the events could.
            Vehicle smooth_drag = with_events(c.events, dry[i]);
            smooth_drag.drag[0].cd = smooth_drag.drag[1].cd;
            Flight f(smooth_drag);
            booster_phase(*f.s);
            vx[i] = f.s->vx;
            vy[i] = f.s->vy;
            h0[i] = f.s->h0;
            const PayloadSearch p = largest_payload(shipped(), with_events(c.events, dry[i]), goal, nominal_vehicle.M_spacecraft());
            ASSERT_TRUE(p.found);
            payload[i] = p.payload_kg;
        }
        // Second differences: a tooth is metres a second and a hundred
        // metres, the curvature of the physics millimetres a second and a
        // decimetre.
        double worst_v = 0, worst_h = 0;
        for (int i = 1; i + 1 < n; ++i) {
            worst_v = std::fmax(worst_v, std::fabs(vx[i - 1] - 2 * vx[i] + vx[i + 1]));
            worst_v = std::fmax(worst_v, std::fabs(vy[i - 1] - 2 * vy[i] + vy[i + 1]));
            worst_h = std::fmax(worst_h, std::fabs(h0[i - 1] - 2 * h0[i] + h0[i + 1]));
        }
        // The payload's least-squares line over the equally spaced masses.
        double mean = 0, slope = 0, worst_kg = 0;
        for (double p : payload) mean += p / n;
        for (int i = 0; i < n; ++i) slope += (i - 3) * (payload[i] - mean) / 28.0;
        for (int i = 0; i < n; ++i) worst_kg = std::fmax(worst_kg, std::fabs(payload[i] - mean - slope * (i - 3)));
        if (c.smooth) {
            EXPECT_LT(worst_v, 0.01) << "m/s";
            EXPECT_LT(worst_h, 0.5) << "m";
            EXPECT_LT(worst_kg, 5);
        } else {
            EXPECT_GT(worst_v, 0.5) << "m/s";
            EXPECT_GT(worst_h, 10) << "m";
            EXPECT_GT(worst_kg, 20);
        }
    }
}

// "written" or "exact", a text in [plan]; anything else stops the read with
// the file, the line and the key.
TEST(ExactEvents, TheSettingIsReadAndRefusedByItsKey) {
    struct Case {
        const char* text;
        EventMethod events;
        const char* fault;  // empty: read
    } cases[] = {
        {"[plan]\nevents = \"exact\"\n", EventMethod::exact, ""},
        {"[plan]\nevents = \"written\"\n", EventMethod::written, ""},
        {"[plan]\npitch_rate = 0.8\nevents = \"exact\"\n", EventMethod::exact, ""},
        {"[plan]\nevents = \"Exact\"\n", {}, "Invalid vehicle file: v.toml line 2: plan.events: expected \"written\" or \"exact\", got \"Exact\""},
        {"[plan]\nevents = 1\n", {}, "Invalid vehicle file: v.toml line 2: plan.events: expected \"written\" or \"exact\", got a number"},
        {"[plan]\n\nevents = true\n", {}, "Invalid vehicle file: v.toml line 3: plan.events: expected \"written\" or \"exact\", got a boolean"},
        {"[plan]\nevents = \"\\u0001\"\n", {}, "Invalid vehicle file: v.toml line 2: plan.events: expected \"written\" or \"exact\", got \"\\x01\""},
        {"[plan]\nevent = \"exact\"\n", {}, "Invalid vehicle file: v.toml line 2: plan.event: unknown key; did you mean plan.events?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (*c.fault == '\0') {
            EXPECT_EQ(parse_vehicle_text(c.text, "v.toml").vehicle.events, c.events);
            continue;
        }
        try {
            parse_vehicle_text(c.text, "v.toml");
            ADD_FAILURE() << "read";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), invalid_numeric_format);
            EXPECT_STREQ(e.what(), c.fault);
        }
    }
    // The program stops on it as on any fault of the file, before it writes.
    const std::string dir = mission_dir("events_refused", shipped_profile());
    write_file(dir + "/v.toml", "[plan]\nevents = \"Exact\"\n");
    const Outcome o = run_command(dir, {"fly", "--turn-time", "3", "--maxa", "8.544", "--vehicle", "v.toml"});
    EXPECT_EQ(o.status, 106);
    EXPECT_EQ(o.console, "");
    EXPECT_EQ(o.error, "Runtime error 106: Invalid vehicle file: v.toml line 2: plan.events: expected \"written\" or \"exact\", got \"Exact\"\r\n");
}

// A description gives the setting only when it is not the written one, in
// [plan] after its figures, and reads back as the same vehicle.
TEST(ExactEvents, TheDescriptionGivesTheSettingWhenExact) {
    const std::string shipped_text = read_file(std::string(ASCENT_SOURCE_DIR) + "/data/vehicle.toml");
    const std::string after = "cps_report = 2.9                        # [s] after CPS cutoff, the in-orbit report\r\n";
    const std::size_t at = shipped_text.find(after);
    ASSERT_NE(at, std::string::npos);
    std::string expected = shipped_text;
    const std::string title = "# The vehicle ascent flies unless told otherwise.";
    expected.replace(0, title.size(), "# The vehicle ascent flies with --vehicle v.toml.");
    expected.insert(at + after.size(),
                    "events = \"exact\"                        # how an event inside a step is found: \"written\" or \"exact\"\r\n");
    const std::string dir = mission_dir("events_written", shipped_profile());
    write_file(dir + "/v.toml", "[plan]\nevents = \"exact\"\n");
    const Outcome o = run_command(dir, {"vehicle", "--vehicle", "v.toml"});
    ASSERT_EQ(o.status, 0) << o.error;
    EXPECT_EQ(o.console, expected);
    const Vehicle back = parse_vehicle_text(o.console, "back.toml").vehicle;
    EXPECT_EQ(back.events, EventMethod::exact);
    EXPECT_EQ(parse_vehicle_text(shipped_text, "v.toml").vehicle.events, EventMethod::written);
}

}  // namespace ascent

namespace ascent {

// A payload trade names the figures whose factor half its step contradicts,
// after a table whose rows are as they were, and the setting that smooths
// the teeth while the vehicle has the written events; JSON rows say so too.
TEST(ExactEvents, ThePayloadTradeNamesTheSettingForANoisyFactor) {
    const std::string dir = mission_dir("events_trade", shipped_profile());
    write_file(dir + "/exact.toml", "[plan]\nevents = \"exact\"\n");
    const std::vector<std::string> trade = {"trade", "--turn-time", "3", "--payload", "--guidance", "orbit", "--orbit", "200x200"};
    auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args = trade;
        args.insert(args.end(), more.begin(), more.end());
        const Outcome o = run_command(dir, args);
        EXPECT_EQ(o.status, 0) << o.error;
        return o.console;
    };
    const std::vector<std::string> alone = lines_of(run({"--figures", "upper.dry_mass"}));
    ASSERT_EQ(alone.size(), 2u) << "a factor its half step agrees with has no note";
    const std::vector<std::string> both = lines_of(run({"--figures", "boosters.dry_mass,upper.dry_mass"}));
    ASSERT_EQ(both.size(), 4u);
    EXPECT_EQ(both[0], alone[0]);
    EXPECT_EQ(both[1], alone[1]);
    EXPECT_EQ(both[2].substr(0, 17), "boosters.dry_mass");
    EXPECT_EQ(both[3], "Noise above a tenth of the factor (half its step gives another): boosters.dry_mass; try [plan] events = \"exact\".");
    const std::vector<std::string> exact = lines_of(run({"--figures", "boosters.dry_mass,upper.dry_mass", "--vehicle", "exact.toml"}));
    EXPECT_EQ(exact.size(), 3u) << "exact, the boosters' dry mass trades smoothly";

    for (const auto& [vehicle, noisy] : {std::pair<std::string, bool>{"", true}, {"exact.toml", false}}) {
        std::vector<std::string> more = {"--figures", "boosters.dry_mass", "--json"};
        if (!vehicle.empty()) more.insert(more.end(), {"--vehicle", vehicle});
        const std::string text = run(more);
        SCOPED_TRACE(text);
        const auto row = nlohmann::json::parse(text)["rows"][0];
        EXPECT_EQ(row["noisy_factor"].get<bool>(), noisy);
        const double factor = row["dpayload_kg_per_unit"].get<double>(), noise = row["factor_noise_kg_per_unit"].get<double>();
        // The most the search's 1 kg could move the two differences apart.
        const double search = 3 * row["noise_kg"].get<double>() / (row["value"].get<double>() * row["step"].get<double>());
        if (noisy) EXPECT_GT(noise, std::fmax(std::fabs(factor) / 10, 10 * search));
        else EXPECT_LT(noise, search);
    }
}

}  // namespace ascent
