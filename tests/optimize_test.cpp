// The optimum of the ascent's free figures: no worse than where it starts,
// flown again to the same payload from the file it writes, within every
// limit of the vehicle.
#ifdef ASCENT_HAVE_NLOPT

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "analysis/optimize.hpp"
#include "environment/thrust_profile.hpp"
#include "formats/vehicle_file.hpp"
#include "io/files.hpp"
#include "io/shortest.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;
using nlohmann::json;

namespace {

// Read from disk on the first call and kept in a function-local static, so later calls in the same
// process get a reference to the one profile. The path starts at the source tree, so it doesn't
// depend on the folder the tests run in.
const ThrustProfile& profile() {
    static const ThrustProfile p = [] {
        DiskFiles files;
        return ThrustProfile::read(files, std::string(ASCENT_SOURCE_DIR) + "/data/s1.dat");
    }();
    return p;
}

// One free figure beside the turn time, and a loose stop: the test's
// optimum is a cheap one.
OptimizeGoal loose_goal(double turn_time_s, const char* figure) {
    OptimizeGoal g;
    g.payload.turn_time_s = turn_time_s;
    g.payload.target = OrbitTarget{200, 200};
    // The pointer is stored unchecked, so the name must be one find_free_figure knows; for any
    // other there would be no figure to vary.
    g.free = {find_free_figure(figure)};
    g.max_evaluations = 16;
    g.last_step = 1e-2;
    return g;
}

}  // namespace

TEST(Optimize, TheOptimumIsNoWorseThanTheStartAndIsWhatItsFiguresFly) {
    const OptimizeGoal goal = loose_goal(3, "plan.pitch_rate");
    const OptimizeResult r = optimize_payload(profile(), nominal_vehicle, goal);
    ASSERT_TRUE(r.start.found && r.best.found);
    // Exact equality: the start is the plain nominal payload at the goal's own 3 s, the same
    // calculation and not an estimate of it.
    EXPECT_EQ(r.start.payload_kg, nominal_payload(profile(), nominal_vehicle, goal.payload).payload_kg);
    // The turn time alone moves it by hundreds of kilograms from 3 s.
    EXPECT_GT(r.best.payload_kg, r.start.payload_kg + 1000);
    EXPECT_LE(r.evaluations, goal.max_evaluations);
    // The turn time is varied too but reported apart, in turn_time_s: one entry here, yet two
    // slopes below.
    ASSERT_EQ(r.figures.size(), 1u);
    EXPECT_EQ(r.figures[0].first, "plan.pitch_rate");
    EXPECT_EQ(r.vehicle.kick_rate_deg, r.figures[0].second);
    // The turn time is a whole number of milliseconds: 3.123 passes, while 3.1234 would round to
    // 3.123 and fail.
    EXPECT_EQ(r.turn_time_s, std::round(r.turn_time_s * 1000) / 1000);
    // Flies the optimum afresh: same target, but the vehicle and turn time of the result. Exact
    // equality below means the payload reported belongs to the rounded figures, not to some
    // unrounded point of the search.
    PayloadGoal at = goal.payload;
    at.turn_time_s = r.turn_time_s;
    EXPECT_EQ(nominal_payload(profile(), r.vehicle, at).payload_kg, r.best.payload_kg);
    // Each slope is the difference of its ends' payloads over their distance.
    ASSERT_EQ(r.slopes.size(), 2u);
    EXPECT_EQ(r.slopes[0].name, "turn_time");
    for (const OptimizeSlope& s : r.slopes) {
        // Either end of a slope may have no payload; the assertion stops the test before the
        // values are dereferenced below.
        ASSERT_TRUE(s.minus_kg && s.plus_kg && s.per_unit_kg) << s.name;
        EXPECT_LT(s.minus, s.value);
        EXPECT_GT(s.plus, s.value);
        EXPECT_DOUBLE_EQ(*s.per_unit_kg, (*s.plus_kg - *s.minus_kg) / (s.plus - s.minus)) << s.name;
        // Even a loose optimum has no neighbour much above it.
        EXPECT_LE(std::max(*s.minus_kg, *s.plus_kg), r.best.payload_kg + 20) << s.name;
    }
    // The two ends of the turn time's slope lie 0.2 s apart; the tolerance only absorbs
    // floating-point rounding.
    EXPECT_NEAR(r.slopes[0].plus - r.slopes[0].minus, 0.2, 1e-9);
}

TEST(Optimize, AtADynamicPressureLimitTheOptimumKeepsIt) {
    Vehicle v = nominal_vehicle;
    v.limits.max_dynamic_pressure = 33000;
    const OptimizeResult r = optimize_payload(profile(), v, loose_goal(3, "plan.pitch_rate"));
    ASSERT_TRUE(r.best.found);
    EXPECT_GE(r.best.payload_kg, r.start.payload_kg);
    // No tolerance on the bound: a flight even slightly above 33000 Pa is no valid optimum,
    // however much it carries.
    EXPECT_LE(r.best.at.run.qmax_pa, 33000);
    EXPECT_EQ(r.best.at.run.verdict.kind, VerdictKind::on_target);
    // The limit comes back unchanged, so no payload was gained by loosening it.
    EXPECT_EQ(r.vehicle.limits.max_dynamic_pressure, 33000);
}

TEST(Optimize, ALimitIsActiveWithinTwoTenthsOfAPercentOfItsBound) {
    Vehicle v = nominal_vehicle;
    v.limits.max_dynamic_pressure = 30000;
    // At 30 against a bound of 40 the acceleration is far from its limit, so only the dynamic
    // pressure can appear in the lists below.
    v.limits.max_axial_acceleration = 40;
    MissionResult r;
    r.amax_mps2 = 30;
    // Two tenths of a per cent of 30000 Pa is 60 Pa, so the edge lies at 29940: 29941 counts as
    // active, 29939 does not.
    const struct {
        double qmax_pa;
        std::vector<std::string> active;
    } cases[] = {{30000, {"max_dynamic_pressure"}}, {29941, {"max_dynamic_pressure"}}, {29939, {}}, {25000, {}}};
    for (const auto& c : cases) {
        r.qmax_pa = c.qmax_pa;
        EXPECT_EQ(active_limits(r, v), c.active) << c.qmax_pa;
    }
    // r still holds the last case, 25000 Pa and 30 m/s2, which touches no limit of the shipped
    // vehicle.
    EXPECT_TRUE(active_limits(r, nominal_vehicle).empty());
}

TEST(Optimize, NamesOnlyTheFiguresOfThePathAsFree) {
    for (const char* name : {"plan.pitch_over_altitude", "plan.pitch_rate", "guidance.cps_share", "guidance.max_alpha_in_air"}) {
        ASSERT_NE(find_free_figure(name), nullptr) << name;
        EXPECT_TRUE(find_free_figure(name)->by_default) << name;
        EXPECT_NE(find_figure(name), nullptr) << name;
    }
    // Each free figure must also be a vehicle figure, with its shipped value inside its own range,
    // so that a search from the shipped vehicle starts within bounds.
    for (const FreeFigure& f : free_figures()) {
        const VehicleFigure* figure = find_figure(f.name);
        ASSERT_NE(figure, nullptr) << f.name;
        const double shipped = figure->of(nominal_vehicle);
        EXPECT_TRUE(f.low <= shipped && shipped <= f.high) << f.name;
    }
    // Being a figure of the vehicle is not enough to be free. Were a limit free, the search could
    // raise the very bound it has to respect.
    for (const char* name : {"core.thrust", "plan.booster_separation", "limits.max_dynamic_pressure", "nothing"})
        EXPECT_FALSE(free_figure_fault(name).empty()) << name;
}

TEST(OptimizeCommand, ItsFileFliesToItsPayloadAtItsTurnTime) {
    const std::string dir = mission_dir("optimize", shipped_profile());
    const Outcome o = run_command(dir, {"optimize", "--turn-time", "3", "--orbit", "200x200", "--free", "plan.pitch_rate",
                                        "--out", "best.toml", "--runs", "20", "--seed", "1", "--json"});
    ASSERT_EQ(o.status, 0) << o.error;
    const json j = json::parse(o.console);
    for (const char* key : {"payload_kg", "start_payload_kg", "turn_time_s", "figures", "active_limits", "evaluations", "slopes"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_GE(j["payload_kg"].get<double>(), j["start_payload_kg"].get<double>());
    EXPECT_EQ(j["figures"].size(), 1u);
    EXPECT_EQ(j["slopes"].size(), 2u);
    // The turn time goes back in as text and must read as the same number, or the exact
    // comparisons below would fail. Runs and seed repeat those of the optimize command, so both
    // disperse alike.
    const Outcome p = run_command(dir, {"payload", "--turn-time", shortest_text(j["turn_time_s"].get<double>()), "--guidance",
                                        "orbit", "--orbit", "200x200", "--vehicle", "best.toml", "--runs", "20", "--seed",
                                        "1", "--json"});
    ASSERT_EQ(p.status, 0) << p.error;
    // The nominal payload, and the one at the confidence of the same runs.
    const json flown = json::parse(p.console);
    EXPECT_EQ(flown["nominal_payload_kg"], j["payload_kg"]);
    EXPECT_EQ(flown["payload_kg"], j["dispersed_payload_kg"]);
    // The payload held at the confidence must be below the nominal one, which shows the two fields
    // are not the same figure reported twice.
    EXPECT_LT(j["dispersed_payload_kg"].get<double>(), j["payload_kg"].get<double>());
    DiskFiles files;
    // The file's figure equals the JSON's to the last bit: writing it to TOML loses no digits.
    EXPECT_EQ(read_vehicle_file(files, dir + "/best.toml").vehicle.kick_rate_deg, j["figures"]["plan.pitch_rate"].get<double>());
}

TEST(OptimizeCommand, MisuseExitsNamingTheOptionAndWritesNothing) {
    const std::string dir = mission_dir("optimize_misuse", shipped_profile());
    // The empty case gives no orbit at all, and is refused by naming the missing option. The seed
    // is refused because no --runs goes with it.
    const struct {
        std::vector<std::string> args;
        const char* names;
    } cases[] = {
        {{"--orbit", "200x200", "--free", "core.thrust"}, "--free"},
        {{"--orbit", "200x200", "--free", "plan.pitch_rate,nothing"}, "--free"},
        {{"--guidance", "maxa"}, "--guidance"},
        {{}, "--orbit"},
        {{"--orbit", "200x200", "--seed", "1"}, "--seed"},
    };
    for (const auto& c : cases) {
        // Every case asks for an output file, so its absence afterwards shows the refusal came
        // before anything was written.
        std::vector<std::string> args = {"optimize", "--turn-time", "3", "--out", "never.toml"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = run_command(dir, args);
        EXPECT_EQ(o.status, 64) << c.names;
        EXPECT_NE(o.error.find(c.names), std::string::npos) << o.error;
        EXPECT_FALSE(std::filesystem::exists(dir + "/never.toml")) << c.names;
    }
    // One file named twice is refused before either is made.
    const Outcome twice = run_command(dir, {"optimize", "--turn-time", "3", "--orbit", "200x200", "--out", "never.toml",
                                            "--start-csv", "never.toml"});
    // A clash of file names ends with status 5, unlike the 64 of the misused options above.
    EXPECT_EQ(twice.status, 5);
    EXPECT_NE(twice.error.find("never.toml is written already as never.toml"), std::string::npos) << twice.error;
    EXPECT_FALSE(std::filesystem::exists(dir + "/never.toml"));
    // 30 s lies outside the accepted 1 to 20 s, and the message states the range.
    const Outcome o = run_command(dir, {"optimize", "--turn-time", "30", "--orbit", "200x200"});
    EXPECT_EQ(o.status, 64);
    EXPECT_NE(o.error.find("--turn-time: must be from 1 to 20 s"), std::string::npos) << o.error;
}

}  // namespace ascent

#endif
