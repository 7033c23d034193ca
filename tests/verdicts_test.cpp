// No physically impossible run counts as a success, in the engine or in
// any command: the cases that once did, on the shipped profile.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/dispersion.hpp"
#include "analysis/quiet_run.hpp"
#include "app/commands.hpp"
#include "formats/vehicle_file.hpp"
#include "io/failure.hpp"
#include "io/shortest.hpp"
#include "phases/phases.hpp"
#include "state/vehicle.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// The shipped profile with every thrust scaled by k.
std::string scaled_profile(double k) {
    // Extraction ends the loop at the first text that is not a number, so the profile has to be
    // plain pairs of time and thrust. The scaled thrust is rounded to a whole number by %.0f: with
    // k = 1.05 a thrust of 1000 becomes 1050.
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

// The arguments are a copy, so adding "fly" and "--json" leaves the caller's list alone. The exit
// status and the error text are dropped here; console text that is not JSON makes parse throw,
// which fails the test.
nlohmann::json fly_json(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "fly");
    args.push_back("--json");
    const Outcome o = run_command(dir, args);
    return nlohmann::json::parse(o.console);
}

// The name must stand in the header: an absent one gives header.size(), one past the last field of
// a full row.
std::size_t column(const std::vector<std::string>& header, const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
}

}  // namespace

// A vehicle that leaves the sky ends there, at the step that met the ground.
TEST(Verdicts, ACrashEndsAtTheGround) {
    const std::string dir = mission_dir("crash", shipped_profile());
    const Outcome o = run_command(dir, {"fly", "--turn-time", "4", "--maxa", "1", "--json", "--csv", "crash.csv"});
    // A run that was flown but does not count exits with 1, and its JSON record and CSV are still
    // written. That sets it apart from 106 for a refused profile and 64 for misuse.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.error, "Error! Vehicle hit the ground.\r\n");
    const auto j = nlohmann::json::parse(o.console);
    EXPECT_EQ(j["outcome"], "abandoned");
    EXPECT_EQ(j["abandoned_in"], "upper");
    EXPECT_LT(j["end_s"].get<double>(), 460) << "no flight on below the surface";
    // A run that ends in the upper stage reaches no orbit, so the record holds null and not a
    // leftover number.
    EXPECT_TRUE(j["perigee_km"].is_null());

    const auto rows = lines_of(read_file(dir + "/crash.csv"));
    const auto header = csv_fields(rows[0]);
    // The start value is far above any altitude, so the first record replaces it. Row 0 is the
    // header and is skipped.
    double lowest = 1e300;
    for (std::size_t i = 1; i < rows.size(); ++i) lowest = std::min(lowest, full_number(csv_fields(rows[i])[column(header, "h0_m")]));
    EXPECT_GE(lowest, 0);
}

// Turning the sign of the upper stage's thrust alone leaves the booster phase as in the nominal
// run, so the run has to get through that phase and end in "upper".
TEST(Verdicts, NegativeThrustEndsTheRun) {
    // The files exist only inside the lambda while the profile is used after it, so the profile
    // must not depend on them once it has been read.
    const ThrustProfile profile = [] {
        MemoryFiles files;
        files.put("s1.dat", shipped_profile());
        return ThrustProfile::read(files, "s1.dat");
    }();
    Vehicle v = nominal_vehicle;
    v.F_upper = -v.F_upper;
    QuietRun runner(profile);
    // The braces fill RunAnswers in order: turn time, maxa, a flag left false, then the vehicle.
    // The vehicle goes in by pointer, so v has to outlive the call.
    const MissionResult r = runner.fly({3, 8.4, false, &v});
    EXPECT_EQ(r.end, RunEnd::abandoned);
    EXPECT_EQ(r.reason, "Error! Burn goes backwards: the thrust is negative.");
    EXPECT_EQ(r.abandoned_in, "upper");
}

// A profile stronger than the booster's load: refused by the commands, flown
// and marked when allowed, warned of in the dialogue, whose bytes otherwise stay.
TEST(Verdicts, AProfileThatOverdrawsTheBoosters) {
    // Five percent is enough to pass the load, because the shipped profile leaves each booster
    // only about 3 t at separation: 660914 / 1.05 is about 629400 kg burnt of 632489 kg.
    const std::string dir = mission_dir("overdraw", scaled_profile(1.05));
    Outcome o = run_command(dir, {"fly", "--turn-time", "3", "--maxa", "8.4", "--out", "run.txt"});
    EXPECT_EQ(o.status, 106);
    EXPECT_EQ(o.error,
              "Runtime error 106: s1.dat: one booster burns 660914 kg before the separation at 128.4 s, more than its "
              "load of 632489 kg (--allow-overdraw flies it)\r\n");
    EXPECT_FALSE(std::ifstream(dir + "/run.txt")) << "refused before anything is written";

    // These two search for maxa themselves and so take none here. They have to refuse the profile
    // just as fly does, or a search could settle on an angle flown with propellant that does not
    // exist.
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
    // 660914 kg burnt less the 632489 kg load is 28425 kg. The half kilogram allows for both
    // figures being rounded to whole kilograms in the message.
    EXPECT_NEAR(j["verdict"]["overdrawn_kg"].get<double>(), 28425, 0.5);
    EXPECT_TRUE(j["perigee_km"].is_number()) << "the figures as flown, marked";

    // The dialogue reads its answers from standard input, 3 and 8.4 among them. It warns and flies
    // on, so its status is 0 where the commands above gave 106.
    o = run_binary(dir, "\n3\n8.4\nn\n-1\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.error, "Warning! s1.dat: one booster burns 660914 kg before the separation at 128.4 s, more than its "
                       "load of 632489 kg.\r\n");
    // The two lines are searched for as one string, so the warning has to follow the negative
    // residual directly.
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
    // The residual with all factors at 1 is the reference for the cases below that change the
    // exhaust velocity alone.
    const double nominal = runner.fly({3, 8.4, false}).booster_residual_kg;
    struct Case {
        // Each case moves one factor away from 1 and keeps the other there, so a wrong residual
        // points to one factor.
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
        // Impulse divided by exhaust velocity is propellant mass. For a burn rate of 1.02 the
        // impulse is taken to 128.4 * 1.02 = 130.968 s, for 0.98 to 125.832 s. The 200 kg covers
        // the difference between the flight's steps and the integrated profile.
        EXPECT_NEAR(r.booster_residual_kg, nominal_vehicle.booster_load - burnt, 200) << c.burn_rate << " " << c.ve;
        // Thrust and exhaust velocity change together here, so the mass flow is the nominal one
        // and the residual has to agree to rounding, far closer than the 200 kg above.
        if (c.burn_rate == 1) {
            EXPECT_NEAR(r.booster_residual_kg, nominal, 1e-6);
        }
    }
    // Half a second in, the thrust is half that of the first record, so the profile rises from
    // zero and does not start at full thrust. Halving a double is exact, so plain equality is fit
    // here.
    EXPECT_EQ(profile.thrust_at(0.5), profile.record(0).F / 2);
    EXPECT_EQ(profile.thrust_at(1e9), 0) << "burnt out past the last record";
}

// The same rule as above, over a whole random study: a faster burn must not leave a booster with
// less than nothing.
TEST(Verdicts, BoosterThrustDispersionsNeverOverdraw) {
    const std::string dir = mission_dir("disp_booster", shipped_profile());
    // The order of the sigmas counts: all=0 first switches off every spread, then
    // booster-thrust=1% turns a single one back on, so the thrust alone varies between the runs.
    const Outcome o = run_command(dir, {"dispersions", "--turn-time", "3.458", "--maxa", "15.619880562", "--runs", "300",
                                        "--seed", "7", "--sigma", "all=0", "--sigma", "booster-thrust=1%", "--csv", "d.csv"});
    ASSERT_EQ(o.status, 0) << o.error;
    const auto rows = lines_of(read_file(dir + "/d.csv"));
    const auto header = csv_fields(rows[0]);
    std::size_t completed = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto f = csv_fields(rows[i]);
        // Every run flown to its end, in orbit or not, has its residual.
        if (f[column(header, "booster_residual_kg")].empty()) continue;
        ++completed;
        EXPECT_GE(full_number(f[column(header, "booster_residual_kg")]), 0) << rows[i];
    }
    // Rows without a residual are skipped above, so this keeps the loop from passing on a handful
    // of rows: more than 250 of the 300 must have been checked.
    EXPECT_GT(completed, 250u);
}

// Solve looks for the maxa that gives a wanted average altitude, and an average says nothing about
// the perigee. A solution found that way must still be judged as an orbit.
TEST(Verdicts, SolveConvergesOnlyInOrbit) {
    const std::string dir = mission_dir("solve_orbit", shipped_profile());
    // A target of 50 km is met by an orbit that passes through the ground: (351.7 - 251.7) / 2 =
    // 50.0 km.
    Outcome o = run_command(dir, {"solve", "--turn-time", "3", "--target", "50"});
    EXPECT_EQ(o.status, 1);
    const auto lines = lines_of(o.console);
    EXPECT_EQ(lines.back(),
              "Not in orbit: maxa = 6.062544795883234 deg gives an average altitude of 50.0000 km at turn time 3 s, but the "
              "perigee is -251.7 km, below the 100.0 km that counts as orbit (apogee 351.7 km).");
    o = run_command(dir, {"solve", "--turn-time", "3", "--target", "50", "--json"});
    EXPECT_EQ(nlohmann::json::parse(o.console)["verdict"], "not in orbit");
    // The solution is the same one, but its perigee of -251.7 km now lies above the floor of -300
    // km, so the status turns from 1 to 0.
    o = run_command(dir, {"solve", "--turn-time", "3", "--target", "50", "--min-perigee", "-300"});
    EXPECT_EQ(o.status, 0) << "a perigee the user counts as orbit";
}

// A CPS that burns more than its load never qualifies, whatever
// --min-cps-left allows.
TEST(Verdicts, SweepNeverTakesAnOverdrawnCps) {
    const std::string dir = mission_dir("sweep_cps", shipped_profile());
    // A floor of -100 would by itself let the run at 3.4 s through, whose CPS is 6.8 kg short. The
    // overdraw therefore has to be tested apart from this option, and both values must give the
    // same table.
    for (const char* least : {"-100", "0"}) {
        const Outcome o = run_command(dir, {"sweep", "--turn-time", "3.2:3.4:0.2", "--jobs", "1", "--min-cps-left", least});
        EXPECT_EQ(o.status, 0) << least;
        const auto lines = lines_of(o.console);
        // The range 3.2:3.4:0.2 takes in both its ends, so there are two rows, between a first
        // line and the line with the best run.
        ASSERT_EQ(lines.size(), 4u) << o.console;
        // The verdict ends the row, so the tail is compared by its length: 4 characters for "  ok"
        // and 15 for "  CPS overdrawn", the two leading spaces included.
        EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "  ok") << least;
        EXPECT_EQ(lines[2].substr(lines[2].size() - 15), "  CPS overdrawn") << least;
        EXPECT_EQ(lines[3], "Best: turn time 3.2 s, maxa = 9.863190827480537 deg, SC_M = 140006 kg, perigee 187.8 km.");
    }
    // Solve has the turn time fixed and no other run to fall back on, so where the sweep passes
    // over 3.4 s it must report that there is no answer and exit with 1.
    const Outcome o = run_command(dir, {"solve", "--turn-time", "3.4"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(lines_of(o.console).back(),
              "No answer: maxa = 13.437256349743762 deg gives an average altitude of 200.0000 km at turn time 3.4 s; CPS "
              "overdrawn: it burns 6.8 kg more than its 1528.0 kg load.");
}

// An unsound run is counted apart and enters no statistic.
TEST(Verdicts, StudiesCountUnsoundRunsApart) {
    // All three runs start out alike with each figure at 200, so any percentile over the sound
    // ones is exactly 200 and a stray value shows at once.
    std::vector<DispersionRow> rows(3);
    for (std::uint64_t i = 0; i < 3; ++i) {
        rows[i].run = i;
        rows[i].factor.fill(1);
        rows[i].end = RunEnd::flown;
        rows[i].figure.fill(200);
    }
    // Run 1 becomes the unsound one, with figures of -5. Had it entered the statistics, the count
    // would be 3 and the low percentile would fall below 200.
    rows[1].end = RunEnd::unsound;
    rows[1].phase = "booster";
    rows[1].reason = booster_overdraw_warning;
    rows[1].figure.fill(-5);
    const StudyKey key{3, 1, 3, 8.4};
    const DispersionSummary s = summarize(key, rows, 100);
    EXPECT_EQ(s.completed, 2u);
    EXPECT_EQ(s.unsound, 1u);
    EXPECT_EQ(s.abandoned, 0u);
    // Only the unsound run has something to explain, so there is one entry, and it keeps the run's
    // end so that unsound and abandoned runs can be told apart in the list.
    ASSERT_EQ(s.reasons.size(), 1u);
    EXPECT_EQ(s.reasons[0].end, RunEnd::unsound);
    EXPECT_EQ(s.figure[5].n, 2u);
    EXPECT_EQ(s.figure[5].p1, 200) << "the unsound run's figures stay out";

    // Written and read back, the outcome stays.
    std::string text;
    {
        // The string is shared with the sink, so it can still be read here after the writer has
        // taken the sink over. The copy is made after close(), when nothing more is to be written.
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
    // If the end were lost in the file, a study summarized from its CSV would take the figures of
    // -5 into its statistics.
    EXPECT_EQ(back[1].end, RunEnd::unsound);
    EXPECT_EQ(back[1].reason, booster_overdraw_warning);
}

// The engine's verdict of each kind of run and each reason a run is unsound,
// on the shipped profile: the verdict, the run's end, its outcome and its line.
TEST(Verdicts, TheEngineJudgesEveryRun) {
    MemoryFiles files;
    files.put("s1.dat", shipped_profile());
    const ThrustProfile profile = ThrustProfile::read(files, "s1.dat");
    Vehicle q_limited = nominal_vehicle;
    // The limit lies between the peaks of two guided runs below, 32.4 kPa at turn time 3 and 35.5
    // kPa at turn time 7, so one vehicle shows the limit both kept and broken.
    q_limited.limits.max_dynamic_pressure = 33000;
    // Below the 32.7 kPa of the run whose CPS is 7 kg short: both at once.
    Vehicle q_low = nominal_vehicle;
    q_low.limits.max_dynamic_pressure = 30000;
    // 30 t less in each booster than the profile burns by the separation.
    Vehicle light_boosters = nominal_vehicle;
    // The nominal boosters keep about 3 t, so taking 30 t away leaves them about 27 t short.
    light_boosters.booster_load -= 30000;
    // The CPS ignites above the circular speed it burns to and steps back
    // past its ignition.
    Vehicle slow_circle = nominal_vehicle;
    slow_circle.v_circ = 7700;
    // A launch abort system that takes more than the spacecraft's share of the stack.
    Vehicle heavy_las = nominal_vehicle;
    heavy_las.M_las += 300000;
    const char* const none = "";
    struct Case {
        const char* name;
        // The answers hold pointers to the vehicles above, which is why those are declared before
        // the table and live as long as it does.
        RunAnswers answers;
        VerdictKind kind;
        // For an overdrawn run this is the stage, for a broken limit the name of the limit, and
        // otherwise it is empty.
        const char* what;
        // The end tells how the flight stopped and the outcome how it counts, and the two can
        // differ. A suborbital run is flown to its end yet its outcome is "abandoned"; a CPS 7 kg
        // short is also flown to its end yet is "unsound". Boosters that are short end the run
        // itself as unsound.
        RunEnd end;
        const char* outcome;
        const char* reason;  // the run's line
        const char* phase;   // abandoned in, or found unsound in
    } cases[] = {
        {"written law to orbit", {3, 8.407593360748017}, VerdictKind::in_orbit, "", RunEnd::flown, "completed", none, none},
        {"guided to 200x200", {3, 0, false, nullptr, 0, OrbitTarget{200, 200}}, VerdictKind::on_target, "", RunEnd::flown,
         "completed", none, none},
        {"a miss of 5 km", {3, 0, false, nullptr, 0, OrbitTarget{100, 1000000}}, VerdictKind::off_target, "", RunEnd::flown,
         "completed", none, none},
        {"perigee -230 km", {4, 8.544}, VerdictKind::suborbital, "", RunEnd::flown, "abandoned", none, none},
        {"perigee 99.96 km", {3, 0, false, nullptr, 0, OrbitTarget{100, 100}}, VerdictKind::suborbital, "", RunEnd::flown,
         "abandoned", none, none},
        {"hyperbolic", {3, 0, false, nullptr, 0, OrbitTarget{10000, 10000}}, VerdictKind::escaping, "", RunEnd::flown,
         "abandoned", none, none},
        {"CPS 58 kg short", {3, 0, false, nullptr, 0, OrbitTarget{80, 80}}, VerdictKind::overdrawn, "cps", RunEnd::flown,
         "unsound", none, none},
        {"CPS 7 kg short", {3.4, 13.437256349743762}, VerdictKind::overdrawn, "cps", RunEnd::flown, "unsound", none, none},
        // The overdraw is judged before the loads.
        {"CPS 7 kg short, qmax over 30 kPa", {3.4, 13.437256349743762, false, &q_low}, VerdictKind::overdrawn, "cps",
         RunEnd::flown, "unsound", none, none},
        {"qmax 35.5 kPa", {7, 0, false, &q_limited, 0, OrbitTarget{200, 200}}, VerdictKind::limit_broken,
         "max_dynamic_pressure", RunEnd::flown, "abandoned", none, none},
        {"qmax 32.4 kPa", {3, 0, false, &q_limited, 0, OrbitTarget{200, 200}}, VerdictKind::on_target, "", RunEnd::flown,
         "completed", none, none},
        {"crash", {4, 1}, VerdictKind::abandoned, "", RunEnd::abandoned, "abandoned", "Error! Vehicle hit the ground.",
         "upper"},
        {"boosters 27 t short", {3, 8.407593360748017, false, &light_boosters}, VerdictKind::overdrawn, "booster",
         RunEnd::unsound, "unsound", booster_overdraw_warning, "booster"},
        {"CPS gains propellant", {3, 8.407593360748017, false, &slow_circle}, VerdictKind::unsound, "", RunEnd::unsound,
         "unsound", "Warning! CPS burnt a negative amount of propellant.", "cps"},
        {"no spacecraft left", {3, 8.407593360748017, false, &heavy_las}, VerdictKind::unsound, "", RunEnd::unsound,
         "unsound", "Warning! The sized stages leave no spacecraft mass.", "cps"},
    };
    // One runner flies all the cases in turn, so nothing of a crashed or unsound run may carry
    // over into the next.
    QuietRun runner(profile);
    const double residual = runner.fly({3, 8.407593360748017}).booster_residual_kg;
    for (const Case& c : cases) {
        const MissionResult r = runner.fly(c.answers);
        // Answers without a vehicle mean the nominal one, and unsoundness() needs the vehicle the
        // run was flown with.
        const Vehicle& v = c.answers.vehicle != nullptr ? *c.answers.vehicle : nominal_vehicle;
        // Names are compared and not the enum values, so a failure prints words. The std::string
        // makes it a comparison of text and not of pointers.
        EXPECT_EQ(verdict_name(r.verdict.kind), std::string(verdict_name(c.kind))) << c.name;
        EXPECT_EQ(r.verdict.what, c.what) << c.name;
        // Missing the target is still a success, since the run is in orbit; reaching the target is
        // a narrower claim and is tested on its own below.
        EXPECT_EQ(r.verdict.success(), c.kind == VerdictKind::in_orbit || c.kind == VerdictKind::on_target ||
                                           c.kind == VerdictKind::off_target)
            << c.name;
        EXPECT_EQ(r.target_reached, c.kind == VerdictKind::on_target) << c.name;
        EXPECT_EQ(r.end, c.end) << c.name;
        EXPECT_EQ(r.flown_to_end(), c.end == RunEnd::flown) << c.name;
        EXPECT_STREQ(outcome_name(r.outcome()), c.outcome) << c.name;
        RunOutcome named = RunOutcome::completed;
        // The outcome's name has to lead back to the same outcome. The lookup's own result is
        // tested as well, because named starts as completed and a failed lookup would otherwise
        // pass for the completed runs.
        EXPECT_TRUE(outcome_named(c.outcome, named) && named == r.outcome()) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
        EXPECT_EQ(r.abandoned_in, c.phase) << c.name;
        // Judged once more from the finished record, the run must give the same reason and phase
        // as the engine did. A null reason means sound, and a run flown to its end has to be sound
        // in this sense even when its CPS is a little short.
        const Unsoundness u = unsoundness(r, v);
        if (c.end == RunEnd::unsound) {
            EXPECT_STREQ(u.reason, c.reason) << c.name;
            EXPECT_STREQ(u.phase, c.phase) << c.name;
        }
        if (c.end == RunEnd::flown) {
            EXPECT_EQ(u.reason, nullptr) << c.name;
        }
        // These two kinds have no figure to report, so the verdict's text is the run's own line,
        // unchanged.
        if (c.kind == VerdictKind::abandoned || c.kind == VerdictKind::unsound) {
            EXPECT_EQ(r.verdict.reason, c.reason) << c.name;
            EXPECT_EQ(verdict_text(r.verdict), c.reason) << c.name;
        }
        if (c.kind == VerdictKind::overdrawn && std::string(c.what) == "cps") {
            // The shortfall is given as a positive number: -6.8 kg left becomes 6.8 kg overdrawn,
            // set against the full load of 1528 kg.
            EXPECT_EQ(r.verdict.value, -r.cps_propellant_left_kg) << c.name;
            EXPECT_EQ(r.verdict.limit, 1528) << c.name;
        }
        if (c.kind == VerdictKind::overdrawn && std::string(c.what) == "booster") {
            EXPECT_EQ(r.verdict.value, -r.booster_residual_kg) << c.name;
            EXPECT_EQ(r.verdict.limit, light_boosters.booster_load) << c.name;
            // The same burn as the nominal run's, from 30 t less.
            EXPECT_NEAR(r.verdict.value, 30000 - residual, 1e-6) << c.name;
        }
        // The verdict has to carry the peak and the time of the peak, not the moment at which the
        // limit was first passed.
        if (c.kind == VerdictKind::limit_broken) {
            EXPECT_EQ(r.verdict.value, r.qmax_pa) << c.name;
            EXPECT_EQ(r.verdict.limit, 33000) << c.name;
            EXPECT_EQ(r.verdict.t_s, r.t_qmax_s) << c.name;
        }
    }
    // Without this the case would not show which verdict goes first, since a run that kept the
    // limit would be called overdrawn in any event.
    EXPECT_GT(runner.fly({3.4, 13.437256349743762, false, &q_low}).qmax_pa, q_low.limits.max_dynamic_pressure)
        << "the overdrawn run breaks the load limit too";
    // No flight ends on figures that are not finite, the step abandons it
    // first: a sound run's record with any of them made so is unsound.
    // (+inf CPS propellant left reads as propellant gained.)
    const MissionResult sound = runner.fly({3, 8.407593360748017});
    // The unchanged record must be sound to begin with, or the altered copies below would prove
    // nothing about the figure that was altered.
    ASSERT_EQ(unsoundness(sound, nominal_vehicle).reason, nullptr);
    // Pointers to members let one loop spoil each of the seven figures in turn, once with NaN and
    // once with minus infinity.
    for (double MissionResult::*f : {&MissionResult::perigee_km, &MissionResult::apogee_km, &MissionResult::sc_m_kg,
                                     &MissionResult::cps_propellant_left_kg, &MissionResult::delta_v_mps,
                                     &MissionResult::qmax_pa, &MissionResult::amax_mps2})
        for (double x : {std::nan(""), -HUGE_VAL}) {
            // A fresh copy each time keeps a single bad figure in the record, so every figure is
            // shown to be tested by itself.
            MissionResult r = sound;
            r.*f = x;
            const Unsoundness u = unsoundness(r, nominal_vehicle);
            EXPECT_STREQ(u.reason, "Warning! Orbit figures are not finite.") << x;
            EXPECT_STREQ(u.phase, "cps");
        }
    // The perigee that counts as orbit is the caller's.
    RunAnswers low = {4, 8.544};
    // The same answers are suborbital in the table above. Their perigee of about -230 km is higher
    // than -300 km, so only the caller's floor changes the verdict.
    low.min_perigee_km = -300;
    EXPECT_EQ(runner.fly(low).verdict.kind, VerdictKind::in_orbit);
}

}  // namespace ascent

namespace ascent {

using namespace testing;

// Each run that once counted as a success, through the real program: its
// verdict on standard error, byte for byte, and its exit status.
TEST(Verdicts, EachCaseGivesItsVerdictAndStatus) {
    const std::string dir = mission_dir("verdict_cases", shipped_profile());
    // The vehicle files set a limit and nothing else, and the flight stays the nominal one: with
    // q30.toml the CPS is short by the same 6.8 kg.
    write_file(dir + "/q.toml", "[limits]\nmax_dynamic_pressure = 33000\n");
    write_file(dir + "/q30.toml", "[limits]\nmax_dynamic_pressure = 30000\n");
    // Two second lines are possible for a guided run that fails. "Unreachable" means the orbit
    // misses the target; "Not counted" means it meets the target but another verdict rules the run
    // out.
    const std::string unreachable = "Unreachable: the target ", not_counted = "Not counted: the orbit ";
    struct Case {
        std::vector<std::string> args;
        // 0 is a run that counts, 1 a run that was flown and does not, and 64 a command line that
        // is refused. The 80x80 target appears twice: with --min-perigee 50 it is flown and
        // overdraws the CPS, without it the target itself is refused.
        int status;
        std::string error;
        const char* outcome;  // of the JSON record; "" for misuse
        const char* verdict;
    } cases[] = {
        {{"--turn-time", "3", "--maxa", "8.407593360748017"}, 0, "", "completed", "in_orbit"},
        {{"--turn-time", "3", "--guidance", "orbit", "--orbit", "200x200"}, 0, "", "completed", "on_target"},
        // The CPS once burnt 449 kg beyond its load to get there.
        {{"--turn-time", "3", "--guidance", "orbit", "--orbit", "200x5000"}, 0, "", "completed", "on_target"},
        {{"--turn-time", "3.4", "--maxa", "13.437256349743762"}, 1,
         "CPS overdrawn: it burns 6.8 kg more than its 1528.0 kg load.\r\n", "unsound", "overdrawn"},
        // Its qmax of 32.7 kPa over the limit too: the overdraw is the verdict.
        {{"--vehicle", "q30.toml", "--turn-time", "3.4", "--maxa", "13.437256349743762"}, 1,
         "CPS overdrawn: it burns 6.8 kg more than its 1528.0 kg load.\r\n", "unsound", "overdrawn"},
        {{"--turn-time", "3", "--guidance", "orbit", "--orbit", "80x80", "--min-perigee", "50"}, 1,
         "CPS overdrawn: it burns 58.6 kg more than its 1528.0 kg load.\r\n" + not_counted +
             "78.9 x 80.0 km meets the target 80.0 x 80.0 km, but the run does not count.\r\n",
         "unsound", "overdrawn"},
        {{"--turn-time", "4", "--maxa", "8.544"}, 1,
         "Suborbital: the perigee -229.99 km is below the 100.0 km that counts as orbit.\r\n", "abandoned", "suborbital"},
        {{"--turn-time", "3", "--guidance", "orbit", "--orbit", "100x100"}, 1,
         "Suborbital: the perigee 99.96 km is below the 100.0 km that counts as orbit.\r\n" + not_counted +
             "100.0 x 100.0 km meets the target 100.0 x 100.0 km, but the run does not count.\r\n",
         "abandoned", "suborbital"},
        {{"--turn-time", "3", "--guidance", "orbit", "--orbit", "10000x10000"}, 1,
         "Escaping: no closed orbit, the speed is at or above escape.\r\n" + unreachable +
             "10000.0 x 10000.0 km is not reached; the orbit reached is none: the speed is at or above escape, perigee "
             "316.9 km.\r\n",
         "abandoned", "escaping"},
        {{"--vehicle", "q.toml", "--turn-time", "7", "--guidance", "orbit", "--orbit", "200x200"}, 1,
         "Limit broken: max_dynamic_pressure reaches 35504.7 Pa at 63.00 s, above its limit of 33000.0 Pa.\r\n" +
             not_counted + "200.0 x 200.0 km meets the target 200.0 x 200.0 km, but the run does not count.\r\n",
         "abandoned", "limit_broken"},
        {{"--vehicle", "q.toml", "--turn-time", "3", "--guidance", "orbit", "--orbit", "200x200"}, 0, "", "completed",
         "on_target"},
        {{"--turn-time", "4", "--maxa", "1"}, 1, "Error! Vehicle hit the ground.\r\n", "abandoned", "abandoned"},
        // A target must be an orbit.
        {{"--turn-time", "3", "--guidance", "orbit", "--orbit", "80x80"}, 64,
         "ascent: --orbit: the target's perigee 80 km is below --min-perigee 100 km: a target must be an orbit\n"
         "Usage: ascent fly [OPTIONS]; see ascent fly --help\n",
         "", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"fly"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        const Outcome o = run_command(dir, args);
        EXPECT_EQ(o.status, c.status) << name;
        EXPECT_EQ(o.error, c.error) << name;
        // A refused command line flies nothing, so there is no record to look into.
        if (*c.outcome == '\0') continue;
        args.push_back("--json");
        // The case is flown a second time for the record, so that the error text above is tested
        // on the plain command without --json.
        const nlohmann::json j = nlohmann::json::parse(run_command(dir, args).console);
        EXPECT_EQ(j["outcome"], c.outcome) << name;
        EXPECT_EQ(j["verdict"]["kind"], c.verdict) << name;
        if (j["verdict"]["kind"] == "overdrawn") {
            // Every overdrawn case in this table is the CPS's, so the figure must be the record's
            // own propellant left with its sign turned.
            EXPECT_EQ(j["verdict"]["overdrawn_kg"].get<double>(), -j["cps_propellant_left_kg"].get<double>()) << name;
        }
        if (j["verdict"]["kind"] == "escaping") {
            EXPECT_TRUE(j["apogee_km"].is_null()) << name << ": no apogee";
        }
    }
    // A secant step past 90 deg is no recommendation.
    const nlohmann::json j = fly_json(dir, {"--turn-time", "4", "--maxa", "8.544"});
    // The null comes with a reason in a field of its own, so a reader can tell a missing
    // recommendation from one that was not asked for.
    EXPECT_TRUE(j["recommended_maxa_deg"].is_null());
    EXPECT_EQ(j["recommended_maxa_none"], "the secant step leaves (-90, 90) deg, where no angle can be flown");
}

// To an elliptical target the CPS burns what one impulse at the upper
// stage's perigee would, by vis-viva from the orbit the upper stage left.
TEST(Verdicts, TheCpsInsertsIntoAnEllipseAsAnImpulseAtPerigee) {
    const std::string dir = mission_dir("ellipse", shipped_profile());
    for (const char* target : {"200x2000", "200x3000", "200x5000"}) {
        const Outcome o = run_command(dir, {"fly", "--turn-time", "3", "--guidance", "orbit", "--orbit", target, "--out", "e.txt"});
        EXPECT_EQ(o.status, 0) << target << o.error;
        const std::string text = read_file(dir + "/e.txt");
        double p = 0, a = 0, burnt = 0;
        const std::size_t sep = text.find("Upper Stage Separation!\r\nPerigee = ");
        ASSERT_NE(sep, std::string::npos);
        // The scan starts at the heading found, so a perigee printed earlier in the output is not
        // picked up. It must return 2, or p and a would stay at 0 and the figures below would mean
        // nothing.
        ASSERT_EQ(std::sscanf(text.c_str() + sep, "Upper Stage Separation!\r\nPerigee = %lf km, Apogee = %lf", &p, &a), 2);
        const std::size_t cut = text.find("CPS LEO Cutoff!\r\nVacuum and zero gravity delta-V = ");
        ASSERT_NE(cut, std::string::npos);
        ASSERT_EQ(std::sscanf(text.c_str() + cut, "CPS LEO Cutoff!\r\nVacuum and zero gravity delta-V = %lf", &burnt), 1);
        OrbitTarget t;
        ASSERT_TRUE(parse_orbit(target, t));
        // The heights are in kilometres above the surface; vis-viva needs distances from the
        // centre in metres.
        const double rp = Re + p * 1000, ra = Re + a * 1000, rt = Re + t.apogee_km * 1000;
        // With half the sum of perigee and apogee radius as semi-major axis, vis-viva gives the
        // speed at perigee as sqrt(2 GM ra / (rp (rp + ra))). The impulse is that speed with the
        // target's apogee less that with the present one, at the same perigee. For ra = rp it
        // comes down to the circular speed sqrt(GM / rp).
        const double impulse = std::sqrt(GM * 2 * rt / (rp * (rp + rt))) - std::sqrt(GM * 2 * ra / (rp * (rp + ra)));
        // The impulse must be large enough for the 5 % below to mean something; near zero even a
        // perfect burn could fall outside it.
        EXPECT_GT(impulse, 40) << target;
        EXPECT_LE(burnt, 1.05 * impulse) << target;
        // A finite burn cannot do better than the impulse, so a smaller figure would mean a wrong
        // orbit or a wrong sum. The 0.1 m/s allows for figures read back from printed text.
        EXPECT_GE(burnt, impulse - 0.1) << target << ": no burn beats the impulse";
    }
}

// The angle of attack against the air: zero in the gravity turn, which
// follows the air-relative path, and held to the guidance's 20 deg in dense
// air; q alpha is formed from it.
TEST(Verdicts, TheTrajectoryHasTheAirRelativeAngle) {
    const std::string dir = mission_dir("alpha_air", shipped_profile());
    ASSERT_EQ(run_command(dir, {"fly", "--turn-time", "7", "--guidance", "orbit", "--orbit", "200x200", "--csv", "g.csv"}).status, 0);
    const auto rows = lines_of(read_file(dir + "/g.csv"));
    const auto header = csv_fields(rows[0]);
    double largest_inertial = 0, largest_q_alpha = 0;
    // The header and the first two records are left out of the checks.
    for (std::size_t i = 3; i < rows.size(); ++i) {
        const auto f = csv_fields(rows[i]);
        auto at = [&](const char* name) { return full_number(f[column(header, name)]); };
        const double q = at("Pq_pa"), air = at("alpha_air_deg");
        // The air-relative angle is tied to the other angles of the same row, which holds up to
        // rounding.
        ASSERT_NEAR(air, at("alpha_deg") + at("beta_deg") + at("phi_deg") - at("theta_deg"), 1e-9) << rows[i];
        // Exact equality also asks that the CSV gives its numbers with all their digits; rounded
        // columns would not multiply back to the same double.
        ASSERT_EQ(at("q_alpha_pa_deg"), q * std::fabs(air)) << rows[i];
        if (q > 100) {
            ASSERT_LE(std::fabs(air), 20 + 1e-9) << rows[i];
        }
        // The pitch-over comes before the gravity turn, so the angle is required to vanish only
        // after 20 s, well past the turn time of 7 s.
        if (f[column(header, "phase")] == "booster" && at("t_s") > 20) {
            ASSERT_NEAR(air, 0, 1e-9) << "gravity turn " << rows[i];
        }
        if (q > 20000) largest_inertial = std::max(largest_inertial, std::fabs(at("alpha_deg")));
        largest_q_alpha = std::max(largest_q_alpha, at("q_alpha_pa_deg"));
    }
    // This shows that the two angles really differ where the air is dense. If alpha_deg stayed
    // within 20 deg as well, the cap above could be met by the wrong angle.
    EXPECT_GT(largest_inertial, 20) << "against the inertial velocity the angle is large";
    const nlohmann::json j = fly_json(dir, {"--turn-time", "7", "--guidance", "orbit", "--orbit", "200x200"});
    // The record's peak has to be the very value found in the trajectory, so both must come from
    // the same steps.
    EXPECT_EQ(j["q_alpha_max_pa_deg"].get<double>(), largest_q_alpha);
    EXPECT_NEAR(j["q_separation_pa"].get<double>(), 2716.9, 0.1);

    // A limit on it breaks the runs above it.
    write_file(dir + "/qa.toml", "[limits]\nmax_q_alpha = " + shortest_text(largest_q_alpha * 0.9) + "\n");
    // The limit is set at nine tenths of the peak just measured, so this same flight is sure to
    // break it whatever the peak's size.
    const nlohmann::json limited = fly_json(dir, {"--vehicle", "qa.toml", "--turn-time", "7", "--guidance", "orbit", "--orbit", "200x200"});
    EXPECT_EQ(limited["verdict"]["limit"], "max_q_alpha");
    EXPECT_EQ(limited["verdict"]["value"].get<double>(), largest_q_alpha);
}

// Under a q limit the sweep picks only a turn time that keeps it, and the
// studies take no run above it.
TEST(Verdicts, StudiesKeepEveryLimit) {
    const std::string dir = mission_dir("limits", shipped_profile());
    write_file(dir + "/q.toml", "[limits]\nmax_dynamic_pressure = 33000\n");
    write_file(dir + "/q30.toml", "[limits]\nmax_dynamic_pressure = 30000\n");
    // The steps are 3, 3.5, 4, 4.5 and 5 s, and the ones with too high a peak have to drop out
    // before the best is chosen.
    const Outcome o = run_command(dir, {"sweep", "--vehicle", "q.toml", "--turn-time", "3:5:0.5", "--guidance", "orbit",
                                        "--orbit", "200x200", "--json"});
    ASSERT_EQ(o.status, 0) << o.error;
    const nlohmann::json j = nlohmann::json::parse(o.console);
    EXPECT_EQ(j["best_turn_time_s"], 3.5);
    for (const auto& run : j["runs"]) {
        const double qmax = run["result"]["qmax_pa"].get<double>();
        // The test works both ways: a run above the limit must be called so, and a run within it
        // must not.
        EXPECT_EQ(run["verdict"] == "limit broken", qmax > 33000) << run["turn_time_s"];
    }
    const nlohmann::json d = nlohmann::json::parse(
        run_command(dir, {"dispersions", "--vehicle", "q.toml", "--turn-time", "3.5", "--guidance", "orbit", "--orbit",
                          "200x200", "--runs", "400", "--seed", "1", "--json"})
            .console);
    EXPECT_GT(d["limit_broken"].get<int>(), 0);
    EXPECT_EQ(d["broken_limits"][0]["limit"], "max_dynamic_pressure");
    EXPECT_GT(d["broken_limits"][0]["largest"].get<double>(), 33000);
    // Each run falls under exactly one heading, so the seven counts have to add up to the 400
    // runs. A run counted twice or left out would spoil every fraction made from them.
    EXPECT_EQ(d["completed"].get<int>() + d["limit_broken"].get<int>() + d["overdrawn"].get<int>() +
                  d["suborbital"].get<int>() + d["escaping"].get<int>() + d["abandoned"].get<int>() + d["unsound"].get<int>(),
              400)
        << "one verdict a run";
}

// A payload is promised at 99 % only when 99 % of all the runs are on
// target; the runs that overdraw the CPS are failures, counted as such.
TEST(Verdicts, APayloadOnlyAtItsConfidence) {
    const std::string dir = mission_dir("payload", shipped_profile());
    const Outcome o = run_command(dir, {"dispersions", "--turn-time", "7", "--guidance", "orbit", "--orbit", "200x200",
                                        "--runs", "2000", "--seed", "42"});
    ASSERT_EQ(o.status, 0) << o.error;
    const auto lines = lines_of(o.console);
    // Searching backwards from position 0 can match only at the start of a line, so this is a
    // prefix test. With no such line it returns an empty string, and the substr calls that skip
    // the label then throw and fail the test.
    auto line = [&](const std::string& start) {
        for (const std::string& l : lines)
            if (l.rfind(start, 0) == 0) return l;
        return std::string();
    };
    EXPECT_EQ(line("Payload counted on:"), "Payload counted on: none; more than 1% of the runs do not reach the target");
    // The label is 20 characters long, and atof reads the percentage after it and stops at the
    // first character that is not part of a number.
    const double on_target = std::atof(line("Fraction on target: ").substr(20).c_str());
    EXPECT_LT(on_target, 99);
    EXPECT_GT(on_target, 75);
    EXPECT_EQ(line("Overdrawn: ").substr(0, 11), "Overdrawn: ");
    // More than 200 of 2000 runs is over 10 %, so the overdraw alone is enough to rule out a
    // payload at 99 %.
    EXPECT_GT(std::atoi(line("Overdrawn: ").substr(11).c_str()), 200);
    EXPECT_EQ(line("Outside the tolerance: ").substr(0, 23), "Outside the tolerance: ");

    // The sized vehicle keeps its reserve: at least 99 % of its guided runs on target.
    ASSERT_EQ(run_command(dir, {"size", "--turn-time", "3", "--out", "sized.toml"}).status, 0);
    const nlohmann::json s = nlohmann::json::parse(
        run_command(dir, {"dispersions", "--vehicle", "sized.toml", "--turn-time", "3", "--guidance", "orbit", "--orbit",
                          "200x200", "--runs", "2000", "--seed", "42", "--json"})
            .console);
    // The JSON gives a fraction from 0 to 1 where the text above gives percent: 0.99 of 2000 runs
    // is at least 1980 on target.
    EXPECT_GE(s["guidance"]["fraction_on_target"].get<double>(), 0.99);
    EXPECT_TRUE(s["payload_99_kg"].is_number());

    // A target whose runs all fall below 100 km delivers nothing, and an
    // escape's apogee enters no statistic.
    struct Case {
        const char* orbit;
        std::vector<std::string> more;
        const char* counted;  // the count that must not be 0
    } cases[] = {{"100x100", {}, "suborbital"}, {"200x200", {"--sigma", "all=30%"}, "escaping"}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"dispersions", "--turn-time", "3", "--guidance", "orbit", "--orbit", c.orbit,
                                         "--runs", "200", "--seed", "42", "--json"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const nlohmann::json d = nlohmann::json::parse(run_command(dir, args).console);
        EXPECT_TRUE(d["payload_99_kg"].is_null()) << c.orbit;
        EXPECT_GT(d[c.counted].get<int>(), 0) << c.orbit;
        // Runs off target are also in orbit and count as completed, so the completed can outnumber
        // those on target but never fall short of them.
        EXPECT_GE(d["completed"], d["guidance"]["on_target"]) << c.orbit << ": off target is in orbit";
        if (std::string(c.orbit) == "100x100") {
            EXPECT_EQ(d["completed"], 0) << "a 99.96 km perigee is no orbit";
        }
        const auto& apogee = d["figures"]["apogee_km"];
        // With no completed run there is no percentile to read, as with the 100x100 target.
        if (apogee["runs"].get<int>() > 0) {
            // The formula for the apogee gives a negative number on a hyperbola, so a single
            // escape let in could pull the low percentile below 0.
            EXPECT_GT(apogee["p1"].get<double>(), 0) << c.orbit << ": no escape's apogee";
        }
    }
}

// An escape has no apogee nor average altitude in a study's CSV either, and
// the file summarizes as the study it came from.
TEST(Verdicts, AnEscapeInAStudysCsvHasNoApogee) {
    const std::string dir = mission_dir("verdicts_escape_csv");
    const std::vector<std::string> study = {"dispersions", "--turn-time", "3", "--guidance", "orbit", "--orbit", "200x200",
                                            "--runs", "200", "--seed", "42", "--sigma", "all=30%"};
    std::vector<std::string> args = study;
    args.insert(args.end(), {"--json", "--csv", "runs.csv"});
    const nlohmann::json flown = nlohmann::json::parse(run_command(dir, args).console);
    // With no escape in the study the loop below would have nothing to check, so the wide 30 %
    // spread must produce some.
    ASSERT_GT(flown["escaping"].get<int>(), 0);
    std::istringstream csv(read_file(dir + "/runs.csv"));
    std::string line;
    std::getline(csv, line);
    std::map<std::string, std::size_t> at;
    {
        std::istringstream h(line);
        std::size_t k = 0;
        // getline leaves the carriage return on the last field, so it is cut off; without one,
        // find gives npos and the whole field is kept. The map then leads from a column's name to
        // its place.
        for (std::string field; std::getline(h, field, ',');) at[field.substr(0, field.find('\r'))] = k++;
    }
    int escapes = 0;
    while (std::getline(csv, line)) {
        std::vector<std::string> f;
        std::istringstream r(line);
        for (std::string field; std::getline(r, field, ',');) f.push_back(field.substr(0, field.find('\r')));
        // The length is tested first so that a short line is not read past its end. A name that is
        // not in the header would be added to the map as column 0, so the names used here must
        // match it exactly.
        if (f.size() <= at["verdict"] || f[at["verdict"]] != "escaping") continue;
        ++escapes;
        EXPECT_TRUE(f[at["apogee_km"]].empty()) << line;
        EXPECT_TRUE(f[at["average_km"]].empty()) << line;
        // The perigee still exists on an escape path, so it is the one height that stays in the
        // row.
        EXPECT_FALSE(f[at["perigee_km"]].empty()) << line;
    }
    EXPECT_EQ(escapes, flown["escaping"].get<int>());
    const nlohmann::json merged =
        nlohmann::json::parse(run_command(dir, {"dispersions", "--summarize", "runs.csv", "--json"}).console);
    // The whole records are compared, so the CSV must keep the study's settings and its figures in
    // full digits; any rounding on the way would show here.
    EXPECT_EQ(merged, flown);
}

}  // namespace ascent
