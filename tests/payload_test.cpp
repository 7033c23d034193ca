// A fixed vehicle flies what its file describes; the payload it delivers,
// nominal and at a confidence, and what each figure is worth in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <nlohmann/json.hpp>

#include "io/shortest.hpp"
#include "analysis/payload.hpp"
#include "analysis/resize.hpp"
#include "environment/thrust_profile.hpp"
#include "app/commands.hpp"
#include "formats/vehicle_file.hpp"
#include "io/files.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;
using nlohmann::json;

namespace {

// Read from disk on first use and then shared by reference; the static's initialisation is
// thread-safe and the profile is const.
const ThrustProfile& profile() {
    static const ThrustProfile p = [] {
        DiskFiles files;
        return ThrustProfile::read(files, std::string(ASCENT_SOURCE_DIR) + "/data/s1.dat");
    }();
    return p;
}

// The goal used by the payload tests: guidance to a 200 x 200 km orbit, with only the turn time
// left open.
PayloadGoal guided(double turn_time_s) {
    PayloadGoal g;
    g.turn_time_s = turn_time_s;
    g.target = OrbitTarget{200, 200};
    return g;
}

// Flies one given spacecraft mass to the same 200 x 200 km target as guided(), so a payload found
// by the search can be checked by an independent flight. The vehicle passed in stays unchanged;
// the flight uses the copy with the new mass.
MissionResult fly_fixed(const Vehicle& v, double kg, double turn_time_s = 3) {
    const Vehicle fixed = v.with_spacecraft(kg);
    QuietRun runner(profile(), fixed);
    return runner.fly({turn_time_s, 0, false, nullptr, 0, OrbitTarget{200, 200}});
}

}  // namespace

// The three masses step through the ways the load can run out: neither stage empty, the upper
// stage empty, then both. Propellant left is checked from both sides, so a stage that burns too
// much fails as surely as one that stops early.
TEST(FixedVehicle, EachStageBurnsNoMoreThanItsLoadAndTheCpsKeepsItsReserve) {
    struct Case {
        double kg;
        bool upper_spent;  // the upper stage burns its whole mainstage load
        bool cps_dry;      // the CPS burns all but its reserve
        VerdictKind verdict;
    } cases[] = {
        {100000, false, false, VerdictKind::on_target},  // the upper stage reaches the orbit alone
        {148000, true, false, VerdictKind::on_target},   // the CPS completes what the upper stage could not
        {152000, true, true, VerdictKind::suborbital},   // neither has enough: the run goes on to its verdict
    };
    for (const Case& c : cases) {
        const MissionResult r = fly_fixed(nominal_vehicle, c.kg);
        SCOPED_TRACE(c.kg);
        EXPECT_EQ(r.verdict.kind, c.verdict) << verdict_name(r.verdict.kind);
        EXPECT_EQ(r.sc_m_kg, c.kg) << "a fixed spacecraft keeps its mass";
        // S3_Mt already contains the spacecraft, so only the core and the boosters are added to
        // it.
        EXPECT_EQ(r.liftoff_mass_kg, nominal_vehicle.with_spacecraft(c.kg).S3_Mt + nominal_vehicle.M_core() +
                                         nominal_vehicle.M_boosters());
        if (c.upper_spent) {
            EXPECT_NEAR(r.upper_propellant_left_kg, 0, 1e-6);
        } else {
            EXPECT_GT(r.upper_propellant_left_kg, 100);
        }
        if (c.cps_dry) {
            EXPECT_NEAR(r.cps_propellant_left_kg, nominal_vehicle.m_cps_reserve, 1e-6);
        } else {
            EXPECT_GT(r.cps_propellant_left_kg, nominal_vehicle.m_cps_reserve + 1);
        }
        // Holds in all three cases, also where the CPS falls short of the orbit: the reserve is
        // not spent to rescue a run. The small allowance is for rounding.
        EXPECT_GE(r.cps_propellant_left_kg, nominal_vehicle.m_cps_reserve - 1e-9);
    }
}

TEST(FixedVehicle, ANearlyCircularOrbitIsInOrbitThoughItsEccentricitySquareRoundsBelowZero) {
    // The CPS cuts off this spacecraft on an orbit so near a circle that
    // 1 - h^2 / (GM a) rounds to a hair below 0.
    const MissionResult r = fly_fixed(nominal_vehicle, 148000);
    EXPECT_EQ(r.verdict.kind, VerdictKind::on_target) << verdict_name(r.verdict.kind);
    EXPECT_NEAR(r.perigee_km, 200, 0.01);
    EXPECT_NEAR(r.apogee_km, 200, 0.01);
    EXPECT_NEAR(r.deviation_km, 0, 0.01);
}

TEST(FixedVehicle, EverySpacecraftItCanLiftReachesTheOrbitAndTheCpsNeverTrimsBackwards) {
    // Light spacecraft: the upper stage reaches the orbit alone and the CPS
    // stays off rather than overshoot by its thrust rise; heavier ones
    // leave a trim or a whole burn to the CPS.
    for (double kg : {0.0, 1000.0, 100000.0, 146255.0, 146693.0, 148000.0}) {
        const MissionResult r = fly_fixed(nominal_vehicle, kg);
        EXPECT_EQ(r.verdict.kind, VerdictKind::on_target) << kg << " kg: " << verdict_name(r.verdict.kind);
        EXPECT_TRUE(delivered(r, nominal_vehicle.with_spacecraft(kg))) << kg;
        EXPECT_LE(r.cps_propellant_left_kg, nominal_vehicle.m_cps) << kg;
    }
    const MissionResult heavy = fly_fixed(nominal_vehicle, 1e9);
    EXPECT_EQ(heavy.verdict.kind, VerdictKind::abandoned);
    EXPECT_NE(heavy.reason.find("1000000000 kg spacecraft is too heavy to lift off"), std::string::npos) << heavy.reason;
}

TEST(Payload, IsSmoothInTheCpsExhaustVelocity) {
    // Propellant compared within a tolerance: a reserve met to a hair
    // below no longer costs the whole band of the miss allowed.
    std::vector<double> payload;
    for (double c = 4500; c <= 4600; c += 10) {
        Vehicle v = nominal_vehicle;
        v.c_cps = c;
        v.derive();
        const PayloadSearch s = nominal_payload(profile(), v, guided(3));
        ASSERT_TRUE(s.found) << c;
        payload.push_back(s.payload_kg);
    }
    std::vector<double> step;
    for (std::size_t k = 1; k < payload.size(); ++k) step.push_back(payload[k] - payload[k - 1]);
    std::vector<double> sorted = step;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_GT(median, 0);
    for (double s : step) EXPECT_NEAR(s, median, 10);
}

TEST(SizedVehicle, ACpsLeftNothingToBurnStaysOff) {
    // The upper stage flies to the orbit itself: the CPS's thrust rise
    // alone would overshoot it, and a burn sized back from there would be
    // of negative propellant.
    Vehicle v = nominal_vehicle;
    v.dv_cps_share = 0;
    QuietRun runner(profile(), v);
    const MissionResult r = runner.fly({3, 0, false, nullptr, 0, OrbitTarget{200, 200}});
    EXPECT_EQ(r.verdict.kind, VerdictKind::on_target) << verdict_name(r.verdict.kind) << " " << r.reason;
    EXPECT_EQ(r.end, RunEnd::flown) << r.reason;
    EXPECT_EQ(r.cps_propellant_left_kg, v.m_cps);
    for (const MissionEvent& e : r.events) EXPECT_NE(e.kind, EventKind::cps_ignition);
}

TEST(Payload, EveryTargetOrbitHasAPayloadAtItsReserveAndTheSameFromAnyStart) {
    // Elliptical targets: the upper stage steers for the orbit with the
    // CPS in its plan, and the CPS completes it at perigee.
    struct Case {
        double perigee_km, apogee_km;
    } cases[] = {{200, 200}, {200, 250}, {200, 300}, {200, 2000}, {300, 1000}, {200, 5000}};
    for (const Case& c : cases) {
        PayloadGoal g = guided(3);
        g.target = OrbitTarget{c.perigee_km, c.apogee_km};
        const PayloadSearch s = largest_payload(profile(), nominal_vehicle, g, first_guess_kg(nominal_vehicle));
        ASSERT_TRUE(s.found) << c.apogee_km;
        const PayloadTrial at = try_payload(profile(), nominal_vehicle, g, s.payload_kg);
        EXPECT_TRUE(at.delivered) << c.apogee_km;
        EXPECT_NEAR(at.run.perigee_km, c.perigee_km, guidance_accuracy_km) << c.apogee_km;
        EXPECT_NEAR(at.run.apogee_km, c.apogee_km, guidance_accuracy_km) << c.apogee_km;
        EXPECT_FALSE(try_payload(profile(), nominal_vehicle, g, s.payload_kg + 1).delivered) << c.apogee_km;
        EXPECT_FALSE(try_payload(profile(), nominal_vehicle, dispersed_goal(g, nominal_vehicle), s.payload_kg * 1.005)
                         .delivered)
            << c.apogee_km;
        if (c.apogee_km == 200) {
            for (double start : {1000.0, 100000.0, 140000.0, 200000.0})
                EXPECT_EQ(largest_payload(profile(), nominal_vehicle, g, start).payload_kg, s.payload_kg) << start;
        }
    }
}

// Goes from text to vehicle, back to text and to a vehicle again, so reading, deriving and writing
// must agree with each other.
TEST(FixedVehicle, TheSpacecraftOfTheFileReadsBackAndDerivesTheStack) {
    const VehicleFile f = parse_vehicle_text("[upper]\ndry_mass = 8000\n[spacecraft]\nmass = 140000\n", "sc.toml");
    ASSERT_TRUE(f.vehicle.fixed);
    EXPECT_EQ(f.vehicle.M_sc, 140000);
    // The stack above the core is a sum of its parts, so the changed upper stage dry mass has to
    // show up in it along with the spacecraft.
    EXPECT_DOUBLE_EQ(f.vehicle.S3_Mt, f.vehicle.M_upper() + f.vehicle.M_cps_interstage + f.vehicle.m_cps + 140000);
    EXPECT_DOUBLE_EQ(f.vehicle.M_spacecraft(), 140000);
    // Shared with the sink, so the text can still be read here after the sink has been handed to
    // out; it is read once out is closed.
    auto text = std::make_shared<std::string>();
    TextOut out(std::make_unique<StringSink>(text), 4096);
    write_vehicle_file(out, f.vehicle, "written");
    out.close();
    const VehicleFile back = parse_vehicle_text(*text, "back.toml");
    EXPECT_TRUE(back.vehicle.fixed);
    EXPECT_EQ(back.vehicle.M_sc, 140000);
    // Compared exactly: the written digits must lose nothing on the way back.
    EXPECT_EQ(back.vehicle.S3_Mt, f.vehicle.S3_Mt);

    // A negative mass, a misspelt key and a plain number where a table belongs are each refused
    // rather than ignored.
    for (const char* bad : {"[spacecraft]\nmass = -1\n", "[spacecraft]\nmas = 1\n", "spacecraft = 3\n"})
        EXPECT_THROW(parse_vehicle_text(bad, "bad.toml"), IoError) << bad;
}

TEST(Payload, TheVehicleSizedForAnOrbitDeliversWhatItsSizingLeftAsSpacecraft) {
    // Sized by closed-loop guidance to an elliptical orbit, flown fixed to
    // it: the payload is the sizing's SC_M less the CPS reserve it keeps.
    for (const OrbitTarget target : {OrbitTarget{200, 250}, OrbitTarget{200, 2000}}) {
        SolveGoal solve;
        solve.turn_time_s = 3;
        const SizeResult sized = size_vehicle(profile(), nominal_vehicle, solve, target);
        ASSERT_TRUE(sized.converged) << sized.verdict;
        PayloadGoal g = guided(3);
        g.target = target;
        const PayloadSearch s = nominal_payload(profile(), sized.vehicle, g);
        ASSERT_TRUE(s.found);
        EXPECT_NEAR(s.payload_kg / sized.iterations.back().run.sc_m_kg, 1, 0.001) << target.apogee_km;
    }
}

TEST(Payload, TheNominalPayloadIsDeliveredAndHalfAPercentMoreIsNot) {
    const PayloadSearch s = largest_payload(profile(), nominal_vehicle, guided(3), nominal_vehicle.M_spacecraft());
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.payload_kg, std::round(s.payload_kg));
    EXPECT_LT(s.flights, 12) << "the search leans on the margin, not on halving";
    const MissionResult at = fly_fixed(nominal_vehicle, s.payload_kg);
    EXPECT_EQ(at.verdict.kind, VerdictKind::on_target);
    EXPECT_GE(at.cps_propellant_left_kg, nominal_vehicle.m_cps_reserve);
    EXPECT_FALSE(try_payload(profile(), nominal_vehicle, guided(3), s.payload_kg + 1).delivered);
    EXPECT_NE(fly_fixed(nominal_vehicle, s.payload_kg * 1.005).verdict.kind, VerdictKind::on_target);
    // The rocket equation: the upper stage and the CPS burn all but their
    // reserves, so the payload is where the whole load gives the speed.
    EXPECT_NEAR(at.upper_propellant_left_kg, 0, 1e-6);
}

TEST(Payload, AtAConfidenceTheStudyDeliversItAndFewerRunsDeliver500KgMore) {
    DispersionStudy study;
    study.key = {200, 7, 3, 0, OrbitTarget{200, 200}};
    study.jobs = 4;
    const PayloadStudyResult r = payload_study(profile(), study, guided(3), 0.99);
    ASSERT_TRUE(r.payload_kg);
    EXPECT_LT(*r.payload_kg, r.nominal.payload_kg);
    EXPECT_EQ(r.reserve_payload_kg, r.nominal.payload_kg - *r.payload_kg);
    EXPECT_GT(r.reserve_propellant_kg, 0);
    EXPECT_LT(r.flights, 15u * 201) << "within fifteen flights a run";

    auto delivered = [&](double kg) {
        std::size_t n = 0;
        for (std::uint64_t run = 0; run < study.key.runs; ++run) {
            Factors factor;
            std::vector<double> figure_factor;
            const Vehicle v = dispersed_vehicle(study, run, factor, figure_factor);
            const MissionResult m = fly_fixed(v, kg);
            // The one definition, its reserve within the propellant tolerance.
            n += ascent::delivered(m, v);
            // A run off the target is one whose CPS ran out: with propellant
            // to spare the guidance reaches the orbit.
            if (m.verdict.kind == VerdictKind::off_target) {
                EXPECT_LE(m.cps_propellant_left_kg, v.m_cps_reserve + propellant_tolerance_kg) << "run " << run;
            }
        }
        return n;
    };
    EXPECT_GE(delivered(*r.payload_kg), 198u);
    EXPECT_LT(delivered(*r.payload_kg + 500), delivered(*r.payload_kg));

    DispersionStudy other = study;
    other.jobs = 3;
    EXPECT_EQ(payload_study(profile(), other, guided(3), 0.99).run_payload_kg, r.run_payload_kg) << "any number of jobs";
}

TEST(Payload, TheIntervalOfTheFigureAtAConfidenceHoldsItsTrueValueNineteenTimesInTwenty) {
    // Studies of 1000 uniform payloads on [0, 1]: the figure 99 % of all
    // runs reach is 0.01, and the interval of each study should hold it in
    // about 95 % of the studies.
    std::mt19937_64 draw(7);
    std::uniform_real_distribution<double> uniform(0, 1);
    int held = 0;
    const int studies = 400;
    for (int k = 0; k < studies; ++k) {
        std::vector<double> v(1000);
        for (double& x : v) x = uniform(draw);
        const auto i = payload_interval(v, 0.99);
        ASSERT_TRUE(i);
        EXPECT_LE((*i)[0], reached_by(v, 0.99));
        EXPECT_GE((*i)[1], reached_by(v, 0.99));
        held += (*i)[0] <= 0.01 && 0.01 <= (*i)[1];
    }
    EXPECT_GT(held, 0.92 * studies);
    EXPECT_LT(held, 0.99 * studies);
    EXPECT_FALSE(payload_interval({}, 0.99));
    const auto one = payload_interval({5}, 0.99);
    EXPECT_EQ((*one)[0], 5);
    EXPECT_EQ((*one)[1], 5);
}

// Sort from the largest down and take the value at rank confidence times count, rounded up. For
// five values 0.6 gives rank 3, the value 3, while 0.61 gives 3.05, so rank 4 and the value 2.
// Duplicates keep their own ranks: in {7, 0, 0, 9} a confidence of 0.75 lands on the first 0.
TEST(Payload, TheFigureAtAConfidenceIsTheNearestRankFromTheTop) {
    struct Case {
        std::vector<double> values;
        double confidence, reached;
    } cases[] = {
        {{5, 1, 4, 2, 3}, 0.2, 5}, {{5, 1, 4, 2, 3}, 0.6, 3}, {{5, 1, 4, 2, 3}, 0.61, 2},
        {{5, 1, 4, 2, 3}, 0.99, 1}, {{7, 0, 0, 9}, 0.5, 7},   {{7, 0, 0, 9}, 0.75, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(reached_by(c.values, c.confidence), c.reached) << c.confidence;

    // A confidence must lie strictly between 0 and 1, so "1" is refused and not read as 1 %. The
    // sigma forms are one-sided normal probabilities: 3sigma is 0.99865, not the two-sided 0.9973.
    struct Text {
        const char* text;
        bool valid;
        double value;
    } texts[] = {{"99%", true, 0.99},     {"0.9", true, 0.9},       {"3sigma", true, 0.998650102},
                 {"2sigma", true, 0.97725}, {"100%", false, 0},   {"1", false, 0},
                 {"0", false, 0},         {"sigma", false, 0},      {"-3sigma", false, 0}};
    for (const Text& t : texts) {
        double c = 0;
        EXPECT_EQ(parse_confidence(t.text, c), t.valid) << t.text;
        if (t.valid) {
            EXPECT_NEAR(c, t.value, 1e-6) << t.text;
        }
    }
}

TEST(Payload, TradeFactorsHaveTheSignsAndSizesOfThePhysics) {
    // At the turn time of the examples, and the boosters' exhaust at the
    // guided ascent's best turn time (see the README: at 3 s a faster
    // booster exhaust steepens an ascent that is already too steep).
    struct Case {
        const char* figure;
        // The bounds are exclusive. A kilogram of upper stage is carried nearly all the way and
        // costs close to a kilogram of payload; the boosters drop off early and cost far less. For
        // the exhaust velocities 1e9 leaves the top open, so only the sign is tested.
        double turn_time_s, low, high;  // [kg per unit]
    } cases[] = {
        {"upper.dry_mass", 3, -1.05, -0.9},     {"boosters.dry_mass", 3, -0.15, -0.01},
        {"core.dry_mass", 3, -0.4, -0.15},      {"upper.exhaust_velocity", 3, 0, 1e9},
        {"core.exhaust_velocity", 3, 0, 1e9},   {"cps.exhaust_velocity", 3, 0, 1e9},
        {"boosters.exhaust_velocity", 7, 0, 1e9},
    };
    for (const Case& c : cases) {
        const std::vector<PayloadTradeRow> rows =
            payload_trade(profile(), nominal_vehicle, guided(c.turn_time_s), {find_figure(c.figure)}, 2);
        ASSERT_EQ(rows.size(), 1u);
        const PayloadTradeRow& r = rows[0];
        SCOPED_TRACE(c.figure);
        ASSERT_TRUE(r.valid) << r.why;
        // The effect must stand out from the scatter of the search, otherwise its sign and size
        // would mean nothing.
        EXPECT_TRUE(r.clear) << "noise " << r.noise_kg << " kg at a step of " << r.step;
        EXPECT_GT(r.per_unit_kg, c.low);
        EXPECT_LT(r.per_unit_kg, c.high);
        // One percent of the figure times the factor: -0.9 kg per kg on a 10000 kg figure is -90
        // kg. The tolerance scales with the product.
        EXPECT_NEAR(r.per_percent_kg, r.per_unit_kg * r.value / 100, 1e-9 * std::fabs(r.per_unit_kg * r.value));
    }
}

TEST(Payload, TheCommandGivesItsFiguresAsTextAndJson) {
    const std::string dir = mission_dir("payload", shipped_profile());
    Outcome text = run_command(dir, {"payload", "--turn-time", "3", "--guidance", "orbit", "--orbit", "200x200"});
    ASSERT_EQ(text.status, 0) << text.error;
    // The same search called directly gives the expected figures, so the command is held to the
    // library's result and not to numbers written down here.
    const PayloadSearch s = largest_payload(profile(), nominal_vehicle, guided(3), nominal_vehicle.M_spacecraft());
    const MissionResult& m = s.at.run;
    char line[256];
    std::snprintf(line, sizeof line,
                  "Nominal payload: SC_M = %.0f kg to 200.0 x 200.0 km at turn time 3 s (perigee %.1f km, apogee %.1f km, "
                  "CPS left %.0f kg).\r\n",
                  s.payload_kg, m.perigee_km, m.apogee_km, m.cps_propellant_left_kg);
    EXPECT_EQ(text.console, line);

    Outcome j = run_command(dir, {"payload", "--turn-time", "3", "--guidance", "orbit", "--orbit", "200x200", "--runs",
                                  "50", "--seed", "1", "--confidence", "3sigma", "--json"});
    ASSERT_EQ(j.status, 0) << j.error;
    const json r = json::parse(j.console);
    for (const char* key : {"payload_kg", "nominal_payload_kg", "confidence", "reserve_propellant_kg", "reserve_payload_kg"})
        EXPECT_TRUE(r.contains(key) && r[key].is_number()) << key;
    EXPECT_EQ(r["nominal_payload_kg"].get<double>(), s.payload_kg);
    EXPECT_NEAR(r["confidence"].get<double>(), 0.99865, 1e-5);
    // Exact equality after parsing works only if the JSON carries enough digits to restore each
    // double.
    EXPECT_EQ(r["reserve_payload_kg"].get<double>(), s.payload_kg - r["payload_kg"].get<double>());

    // The best turn time's payload is at least that of every turn time it tries.
    const json best = json::parse(
        run_command(dir, {"payload", "--turn-time", "best", "--guidance", "orbit", "--orbit", "200x200", "--json"}).console);
    for (double t : {3.0, 6.5, 12.0}) {
        const PayloadSearch at = largest_payload(profile(), nominal_vehicle, guided(t), nominal_vehicle.M_spacecraft());
        EXPECT_GE(best["payload_kg"].get<double>(), at.payload_kg) << t;
    }
    // The turn time as printed must reproduce the payload exactly when searched again by itself.
    EXPECT_EQ(best["payload_kg"].get<double>(),
              largest_payload(profile(), nominal_vehicle, guided(best["turn_time_s"].get<double>()), nominal_vehicle.M_spacecraft())
                  .payload_kg);

    // A command line that makes no sense exits with 64, the customary code for a usage error, and
    // so stays distinct from the 1 of a solve that finds no answer.
    for (const std::vector<std::string>& misuse :
         {std::vector<std::string>{"payload", "--turn-time", "soon"},
          {"payload", "--turn-time", "3", "--confidence", "101%"},
          {"fly", "--turn-time", "3", "--maxa", "8", "--spacecraft", "-5"},
          {"trade", "--turn-time", "3", "--guidance", "orbit", "--orbit", "200x200"}}) {
        const Outcome o = run_command(dir, misuse);
        EXPECT_EQ(o.status, 64) << misuse[2] << ": " << o.error;
    }
}

}  // namespace ascent

namespace ascent {

// Two unknowns, turn time and angle, are solved for two targets, perigee and apogee. One orbit is
// circular and one is not, so a solver that matched only the mean altitude would fail the second.
TEST(SolveOrbit, TheWrittenLawsTurnTimeAndAngleTogetherFlyToAPerigeeAndAnApogee) {
    const std::string dir = mission_dir("solve_orbit", shipped_profile());
    for (const char* orbit : {"200x200", "180x220"}) {
        const Outcome o = run_command(dir, {"solve", "--turn-time", "3", "--orbit", orbit, "--json"});
        ASSERT_EQ(o.status, 0) << orbit << ": " << o.error;
        const json r = json::parse(o.console);
        ASSERT_TRUE(r["converged"].get<bool>()) << orbit;
        // The answer as printed flies there.
        const json fly = json::parse(run_command(dir, {"fly", "--turn-time", shortest_text(r["turn_time_s"].get<double>()),
                                                       "--maxa", shortest_text(r["maxa_deg"].get<double>()), "--json"})
                                         .console);
        // Checked against the target the solver reports, within 1 km, by a separate flight with
        // the printed values.
        EXPECT_NEAR(fly["perigee_km"].get<double>(), r["target"]["perigee_km"].get<double>(), 1) << orbit;
        EXPECT_NEAR(fly["apogee_km"].get<double>(), r["target"]["apogee_km"].get<double>(), 1) << orbit;
        EXPECT_EQ(fly["verdict"]["kind"], "in_orbit") << orbit;
    }
    // An apogee of 90000 km is out of reach for this solve, which must end with status 1 instead
    // of offering its nearest attempt as a success.
    const Outcome far = run_command(dir, {"solve", "--turn-time", "3", "--orbit", "200x90000"});
    EXPECT_EQ(far.status, 1) << far.console;
}

}  // namespace ascent

namespace ascent {

// The two commands meet only through sized.toml: size writes the vehicle it designed and payload
// searches that file's largest spacecraft afresh.
TEST(Payload, WhatSizeDesignsDeliversTheSizedSpacecraft) {
    const std::string dir = mission_dir("size_payload", shipped_profile());
    const Outcome size = run_command(dir, {"size", "--turn-time", "3", "--out", "sized.toml", "--json"});
    ASSERT_EQ(size.status, 0) << size.error;
    // The last iteration holds the finished design; earlier ones are steps towards it.
    const double sized = json::parse(size.console)["iterations"].back()["sc_m_kg"].get<double>();
    const Outcome p = run_command(dir, {"payload", "--turn-time", "3", "--vehicle", "sized.toml", "--json"});
    ASSERT_EQ(p.status, 0) << p.error;
    const double delivered = json::parse(p.console)["payload_kg"].get<double>();
    // The sized SC_M counts the CPS reserve left as spacecraft; the payload keeps it in the CPS.
    EXPECT_NEAR(delivered, sized, 0.001 * sized);
    // One-sided on purpose: holding back the reserve can only lower the payload, so a figure above
    // the sized mass would mean the reserve had been spent.
    EXPECT_LE(delivered, sized);
}

}  // namespace ascent
