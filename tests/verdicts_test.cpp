// No physically impossible run counts as a success, in the engine or in
// any command: the cases that once did, on the shipped profile.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/dispersion.hpp"
#include "analysis/quiet_run.hpp"
#include "io/failure.hpp"
#include "phases/phases.hpp"
#include "state/vehicle.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// The shipped profile with every thrust scaled by k.
std::string scaled_profile(double k) {
    std::istringstream in(shipped_profile());
    std::string out;
    double t, F;
    char line[64];
    while (in >> t >> F) {
        std::snprintf(line, sizeof line, "%g %.0f\n", t, F * k);
        out += line;
    }
    return out;
}

nlohmann::json fly_json(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "fly");
    args.push_back("--json");
    const Outcome o = run_command(dir, args);
    return nlohmann::json::parse(o.console);
}

std::size_t column(const std::vector<std::string>& header, const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
}

}  // namespace

// A vehicle that leaves the sky ends there, at the step that met the ground.
TEST(Verdicts, ACrashEndsAtTheGround) {
    const std::string dir = mission_dir("crash", shipped_profile());
    const Outcome o = run_command(dir, {"fly", "--turn-time", "4", "--maxa", "1", "--json", "--csv", "crash.csv"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.error, "Error! Vehicle hit the ground.\r\n");
    const auto j = nlohmann::json::parse(o.console);
    EXPECT_EQ(j["outcome"], "abandoned");
    EXPECT_EQ(j["abandoned_in"], "upper");
    EXPECT_LT(j["end_s"].get<double>(), 460) << "no flight on below the surface";
    EXPECT_TRUE(j["perigee_km"].is_null());

    const auto rows = lines_of(read_file(dir + "/crash.csv"));
    const auto header = csv_fields(rows[0]);
    double lowest = 1e300;
    for (std::size_t i = 1; i < rows.size(); ++i) lowest = std::min(lowest, full_number(csv_fields(rows[i])[column(header, "h0_m")]));
    EXPECT_GE(lowest, 0);
}

TEST(Verdicts, NegativeThrustEndsTheRun) {
    const ThrustProfile profile = [] {
        MemoryFiles files;
        files.put("s1.dat", shipped_profile());
        return ThrustProfile::read(files, "s1.dat");
    }();
    Vehicle v = nominal_vehicle;
    v.F_upper = -v.F_upper;
    QuietRun runner(profile);
    const MissionResult r = runner.fly({3, 8.4, false, &v});
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.reason, "Error! Burn goes backwards: the thrust is negative.");
    EXPECT_EQ(r.abandoned_in, "upper");
}

// A profile stronger than the booster's load: refused by the commands, flown
// and marked when allowed, warned of in the dialogue, whose bytes otherwise stay.
TEST(Verdicts, AProfileThatOverdrawsTheBoosters) {
    const std::string dir = mission_dir("overdraw", scaled_profile(1.05));
    Outcome o = run_command(dir, {"fly", "--turn-time", "3", "--maxa", "8.4", "--out", "run.txt"});
    EXPECT_EQ(o.status, 106);
    EXPECT_EQ(o.error,
              "Runtime error 106: s1.dat: one booster burns 660914 kg before the separation at 128.4 s, more than its "
              "load of 632489 kg (--allow-overdraw flies it)\r\n");
    EXPECT_FALSE(std::ifstream(dir + "/run.txt")) << "refused before anything is written";

    for (const char* command : {"solve", "sweep"}) {
        o = run_command(dir, {command, "--turn-time", "3"});
        EXPECT_EQ(o.status, 106) << command;
    }
    o = run_command(dir, {"dispersions", "--turn-time", "3", "--maxa", "8.4", "--runs", "2", "--seed", "1"});
    EXPECT_EQ(o.status, 106);

    const auto j = fly_json(dir, {"--turn-time", "3", "--maxa", "8.4", "--allow-overdraw"});
    EXPECT_EQ(j["outcome"], "unsound");
    EXPECT_EQ(j["reason"], "Warning! Boosters burnt more propellant than they carry.");
    EXPECT_EQ(j["verdict"]["kind"], "overdrawn");
    EXPECT_EQ(j["verdict"]["stage"], "booster");
    EXPECT_NEAR(j["verdict"]["overdrawn_kg"].get<double>(), 28425, 0.5);
    EXPECT_TRUE(j["perigee_km"].is_number()) << "the figures as flown, marked";

    o = run_binary(dir, "\n3\n8.4\nn\n-1\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.error, "Warning! s1.dat: one booster burns 660914 kg before the separation at 128.4 s, more than its "
                       "load of 632489 kg.\r\n");
    EXPECT_NE(o.console.find("Booster seperation! Residual booster propellant = -28425 kg.\r\n"
                             "Warning! Boosters burnt more propellant than they carry.\r\n"),
              std::string::npos);
}

// The booster-thrust factor flies the profile faster on the same propellant,
// and the exhaust velocity factor changes the thrust, not the propellant.
TEST(Verdicts, BoosterDispersionsKeepTheirPropellant) {
    MemoryFiles files;
    files.put("s1.dat", shipped_profile());
    const ThrustProfile profile = ThrustProfile::read(files, "s1.dat");
    QuietRun runner(profile);
    const double nominal = runner.fly({3, 8.4, false}).booster_residual_kg;
    struct Case {
        double burn_rate, ve;
    } cases[] = {{1.02, 1}, {1.05, 1}, {0.98, 1}, {1, 1.01}, {1, 0.99}};
    for (const Case& c : cases) {
        VehicleFactors k;
        k.booster_thrust = c.burn_rate;
        k.booster_ve = c.ve;
        const Vehicle v = perturbed(nominal_vehicle, k);
        const MissionResult r = runner.fly({3, 8.4, false, &v});
        EXPECT_GE(r.booster_residual_kg, 0) << c.burn_rate << " " << c.ve;
        // By separation the boosters have flown the profile to 128.4 k s,
        // its thrust taken at the one-second records the flight steps by.
        const double burnt = profile.impulse_until(nominal_vehicle.t_separation * c.burn_rate) / nominal_vehicle.c_booster;
        EXPECT_NEAR(r.booster_residual_kg, nominal_vehicle.booster_load - burnt, 200) << c.burn_rate << " " << c.ve;
        if (c.burn_rate == 1) {
            EXPECT_NEAR(r.booster_residual_kg, nominal, 1e-6);
        }
    }
    EXPECT_EQ(profile.thrust_at(0.5), profile.record(0).F / 2);
    EXPECT_EQ(profile.thrust_at(1e9), 0) << "burnt out past the last record";
}

TEST(Verdicts, BoosterThrustDispersionsNeverOverdraw) {
    const std::string dir = mission_dir("disp_booster", shipped_profile());
    const Outcome o = run_command(dir, {"dispersions", "--turn-time", "3.458", "--maxa", "15.619880562", "--runs", "300",
                                        "--seed", "7", "--sigma", "all=0", "--sigma", "booster-thrust=1%", "--csv", "d.csv"});
    ASSERT_EQ(o.status, 0) << o.error;
    const auto rows = lines_of(read_file(dir + "/d.csv"));
    const auto header = csv_fields(rows[0]);
    std::size_t completed = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto f = csv_fields(rows[i]);
        if (f[column(header, "outcome")] != "completed") continue;
        ++completed;
        EXPECT_GE(full_number(f[column(header, "booster_residual_kg")]), 0) << rows[i];
    }
    EXPECT_GT(completed, 250u);
}

TEST(Verdicts, SolveConvergesOnlyInOrbit) {
    const std::string dir = mission_dir("solve_orbit", shipped_profile());
    Outcome o = run_command(dir, {"solve", "--turn-time", "3", "--target", "50"});
    EXPECT_EQ(o.status, 1);
    const auto lines = lines_of(o.console);
    EXPECT_EQ(lines.back(),
              "Not in orbit: maxa = 6.062544795883234 deg gives an average altitude of 50.0000 km at turn time 3 s, but the "
              "perigee is -251.7 km, below the 100.0 km that counts as orbit (apogee 351.7 km).");
    o = run_command(dir, {"solve", "--turn-time", "3", "--target", "50", "--json"});
    EXPECT_EQ(nlohmann::json::parse(o.console)["verdict"], "not in orbit");
    o = run_command(dir, {"solve", "--turn-time", "3", "--target", "50", "--min-perigee", "-300"});
    EXPECT_EQ(o.status, 0) << "a perigee the user counts as orbit";
}

// A CPS that burns more than its load never qualifies, whatever
// --min-cps-left allows.
TEST(Verdicts, SweepNeverTakesAnOverdrawnCps) {
    const std::string dir = mission_dir("sweep_cps", shipped_profile());
    for (const char* least : {"-100", "0"}) {
        const Outcome o = run_command(dir, {"sweep", "--turn-time", "3.2:3.4:0.2", "--jobs", "1", "--min-cps-left", least});
        EXPECT_EQ(o.status, 0) << least;
        const auto lines = lines_of(o.console);
        ASSERT_EQ(lines.size(), 4u) << o.console;
        EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "  ok") << least;
        EXPECT_EQ(lines[2].substr(lines[2].size() - 15), "  CPS overdrawn") << least;
        EXPECT_EQ(lines[3], "Best: turn time 3.2 s, maxa = 9.863190827480537 deg, SC_M = 140006 kg, perigee 187.8 km.");
    }
    const Outcome o = run_command(dir, {"solve", "--turn-time", "3.4"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(lines_of(o.console).back(),
              "No answer: maxa = 13.437256349743762 deg gives an average altitude of 200.0000 km at turn time 3.4 s; CPS "
              "overdrawn: it burns 6.8 kg more than its 1528.0 kg load.");
}

// An unsound run is counted apart and enters no statistic.
TEST(Verdicts, StudiesCountUnsoundRunsApart) {
    std::vector<DispersionRow> rows(3);
    for (std::uint64_t i = 0; i < 3; ++i) {
        rows[i].run = i;
        rows[i].factor.fill(1);
        rows[i].completed = true;
        rows[i].figure.fill(200);
    }
    rows[1].completed = false;
    rows[1].unsound = true;
    rows[1].phase = "booster";
    rows[1].reason = booster_overdraw_warning;
    rows[1].figure.fill(-5);
    const StudyKey key{3, 1, 3, 8.4};
    const DispersionSummary s = summarize(key, rows, 100);
    EXPECT_EQ(s.completed, 2u);
    EXPECT_EQ(s.unsound, 1u);
    EXPECT_EQ(s.abandoned, 0u);
    ASSERT_EQ(s.reasons.size(), 1u);
    EXPECT_TRUE(s.reasons[0].unsound);
    EXPECT_EQ(s.figure[5].n, 2u);
    EXPECT_EQ(s.figure[5].p1, 200) << "the unsound run's figures stay out";

    // Written and read back, the outcome stays.
    std::string text;
    {
        auto target = std::make_shared<std::string>();
        TextOut out(std::make_unique<StringSink>(target));
        write_dispersion_csv(out, key, rows);
        out.close();
        text = *target;
    }
    StringSource in(text);
    std::optional<StudyKey> read_key;
    std::vector<DispersionRow> back;
    read_dispersion_csv(in, "a.csv", read_key, back);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_TRUE(back[1].unsound);
    EXPECT_FALSE(back[1].completed);
    EXPECT_EQ(back[1].reason, booster_overdraw_warning);
}

// The engine's verdict of each kind of run, on the shipped profile.
TEST(Verdicts, TheEngineJudgesEveryRun) {
    MemoryFiles files;
    files.put("s1.dat", shipped_profile());
    const ThrustProfile profile = ThrustProfile::read(files, "s1.dat");
    Vehicle q_limited = nominal_vehicle;
    q_limited.limits.max_dynamic_pressure = 33000;
    struct Case {
        const char* name;
        RunAnswers answers;
        VerdictKind kind;
        const char* what;
    } cases[] = {
        {"written law to orbit", {3, 8.407593360748017}, VerdictKind::in_orbit, ""},
        {"guided to 200x200", {3, 0, false, nullptr, 0, OrbitTarget{200, 200}}, VerdictKind::on_target, ""},
        {"a miss of 5 km", {3, 0, false, nullptr, 0, OrbitTarget{100, 1000000}}, VerdictKind::off_target, ""},
        {"perigee -230 km", {4, 8.544}, VerdictKind::suborbital, ""},
        {"perigee 99.96 km", {3, 0, false, nullptr, 0, OrbitTarget{100, 100}}, VerdictKind::suborbital, ""},
        {"hyperbolic", {3, 0, false, nullptr, 0, OrbitTarget{10000, 10000}}, VerdictKind::escaping, ""},
        {"CPS 58 kg short", {3, 0, false, nullptr, 0, OrbitTarget{80, 80}}, VerdictKind::overdrawn, "cps"},
        {"CPS 7 kg short", {3.4, 13.437256349743762}, VerdictKind::overdrawn, "cps"},
        {"qmax 35.5 kPa", {7, 0, false, &q_limited, 0, OrbitTarget{200, 200}}, VerdictKind::limit_broken,
         "max_dynamic_pressure"},
        {"qmax 32.4 kPa", {3, 0, false, &q_limited, 0, OrbitTarget{200, 200}}, VerdictKind::on_target, ""},
        {"crash", {4, 1}, VerdictKind::abandoned, ""},
    };
    QuietRun runner(profile);
    for (const Case& c : cases) {
        const MissionResult r = runner.fly(c.answers);
        EXPECT_EQ(verdict_name(r.verdict.kind), std::string(verdict_name(c.kind))) << c.name;
        EXPECT_EQ(r.verdict.what, c.what) << c.name;
        EXPECT_EQ(r.verdict.success(), c.kind == VerdictKind::in_orbit || c.kind == VerdictKind::on_target ||
                                           c.kind == VerdictKind::off_target)
            << c.name;
        EXPECT_EQ(r.target_reached, c.kind == VerdictKind::on_target) << c.name;
        if (c.kind == VerdictKind::overdrawn) {
            EXPECT_EQ(r.verdict.value, -r.cps_propellant_left_kg) << c.name;
            EXPECT_EQ(r.verdict.limit, 1528) << c.name;
        }
        if (c.kind == VerdictKind::limit_broken) {
            EXPECT_EQ(r.verdict.value, r.qmax_pa) << c.name;
            EXPECT_EQ(r.verdict.limit, 33000) << c.name;
            EXPECT_EQ(r.verdict.t_s, r.t_qmax_s) << c.name;
        }
    }
    // The perigee that counts as orbit is the caller's.
    RunAnswers low = {4, 8.544};
    low.min_perigee_km = -300;
    EXPECT_EQ(runner.fly(low).verdict.kind, VerdictKind::in_orbit);
}

}  // namespace ascent
