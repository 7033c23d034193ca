// The vehicle description file: the shipped one round-trips, a variant in
// a file flies as the same variant made in code, and a file that cannot
// fly stops the program before anything is written.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "dialogue/program.hpp"
#include "formats/vehicle_file.hpp"
#include "io/failure.hpp"
#include "session_golden.hpp"
#include "state/vehicle_figures.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// Compares bytes, so 0.0 and -0.0 count as different and any padding would count as well. Figures
// worked out from others are part of the record and must agree too.
bool same_bits(const Vehicle& a, const Vehicle& b) { return std::memcmp(&a, &b, sizeof(Vehicle)) == 0; }

std::string shipped_description() { return read_file(std::string(ASCENT_SOURCE_DIR) + "/data/vehicle.toml"); }

}  // namespace

TEST(VehicleFile, TheShippedDescriptionIsTheBuiltInVehicleBitForBit) {
    const std::string dir = scratch_dir("vehicle_print");
    Outcome o = run_command(dir, {"vehicle"});
    ASSERT_EQ(o.status, 0) << o.error;
    EXPECT_EQ(o.console, shipped_description()) << "data/vehicle.toml is `ascent vehicle > data/vehicle.toml`";
    // Editing the circular speed moves no target of closed-loop guidance: its line says where one is set.
    EXPECT_NE(o.console.find("\ncircular_speed = 7784.245749961075      # [m/s] the written law's CPS cuts off at it (and the "
                             "launch azimuth); --orbit PxA sets the target of --guidance orbit\r\n"),
              std::string::npos);
    EXPECT_TRUE(same_bits(parse_vehicle_text(o.console, "v.toml").vehicle, nominal_vehicle));
    // An empty file changes nothing; what a file names, it changes alone.
    EXPECT_TRUE(same_bits(parse_vehicle_text("", "v.toml").vehicle, nominal_vehicle));
    Vehicle heavier = nominal_vehicle;
    heavier.M_las = 8643.5;
    EXPECT_TRUE(same_bits(parse_vehicle_text("[upper]\nlas = 8643.5\n", "v.toml").vehicle, heavier));
    // A changed vehicle printed and read back is the same vehicle.
    auto text = std::make_shared<std::string>();
    TextOut out(std::make_unique<StringSink>(text));
    heavier.drag[2].cd = 0.81;
    heavier.F_upper = 2.5e6 / 3;
    heavier.m_cps_reserve = 12.5;
    heavier.limits.max_dynamic_pressure = 33000;
    heavier.limits.max_q_alpha = 1e5 / 3;
    heavier.derive();
    write_vehicle_file(out, heavier, "t");
    out.close();
    EXPECT_TRUE(same_bits(parse_vehicle_text(*text, "v.toml").vehicle, heavier));
    // A limit it does not set stays commented out, absent.
    EXPECT_NE(text->find("\n# max_axial_acceleration = 40 "), std::string::npos);
    EXPECT_NE(text->find("\nmax_dynamic_pressure = 33000 "), std::string::npos);
}

TEST(VehicleFile, SessionsFlownWithTheShippedFileAreTheGoldenSessions) {
    for (const GoldenSession& g : golden_sessions()) {
        const std::string dir = mission_dir("vehicle_session_" + g.name, shipped_profile());
        // The file describes the built-in vehicle, so naming it must leave the recorded dialogue
        // and files unchanged. Each session has its own directory, which keeps the files of one
        // from standing in for another's.
        write_file(dir + "/v.toml", shipped_description());
        Outcome o = run_binary(dir, g.input, Invocation{{"--vehicle", "v.toml"}});
        ASSERT_EQ(o.status, 0) << g.name << ": " << o.error;
        expect_session_golden(g, dir, o.console);
    }
}

// The same variant, once in a file and once by editing the record, flies
// to the same bytes: the file and the code mean the same figures.
TEST(VehicleFile, AVariantInAFileFliesAsTheSameVariantMadeInCode) {
    const std::string variant =
        "[upper]\nlas = 9000\nthrust = 2700000\n[plan]\nsmf_jettison = 380\n[drag]\n"
        "segments = [ { from = 0, to = 1.2, cd = 0.42 }, { from = 1.2, to = 4, cd = 0.85, drop = 0.3, per = 2.8 },"
        " { from = 4, cd = 0.55 } ]\n";
    Vehicle v = nominal_vehicle;
    v.M_las = 9000;
    v.F_upper = 2700000;
    v.t_smf = 380;
    v.drag_segments = 3;
    // The values are from, to, cd, drop and per in the file's terms. A segment that leaves out
    // drop and per has 0 and 1, and the open last segment has its end equal to its start, 4 and 4.
    v.drag[0] = {0, 1.2, 0.42, 0, 1};
    v.drag[1] = {1.2, 4, 0.85, 0.3, 2.8};
    v.drag[2] = {4, 4, 0.55, 0, 1};
    v.derive();

    // Both flights are given the same answers and the same profile, so the way the vehicle reaches
    // the program is what differs between them.
    const std::string answers = "out.txt\n3\n8.544\ny\n-1\n";
    const std::string dir = mission_dir("vehicle_variant", shipped_profile());
    write_file(dir + "/variant.toml", variant);
    Outcome file = run_binary(dir, answers, Invocation{{"--vehicle", "variant.toml"}});
    ASSERT_EQ(file.status, 0) << file.error;

    // The second flight runs inside the test on files held in memory and takes the vehicle as an
    // argument, so no vehicle file is read on this side.
    MemoryFiles files;
    files.put("s1.dat", shipped_profile());
    auto console = std::make_shared<std::string>();
    auto error = std::make_shared<std::string>();
    StringSink err(error);
    const int status = run_program(std::make_unique<StringSource>(answers), std::make_unique<StringSink>(console), err,
                                   files, "s1.dat", {}, v);
    ASSERT_EQ(status, 0) << *error;
    const std::string out = read_file(dir + "/out.txt");
    // Two flights that both ignored the variant would agree as well, so the output must first
    // differ from the recorded readme session. That text is cut to the same length, so a longer
    // ending alone does not pass for a difference.
    EXPECT_NE(out, read_file(std::string(ASCENT_SOURCE_DIR) + "/tests/golden/sessions/readme/out.txt").substr(0, out.size()));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files.
    EXPECT_TRUE(out == files.get("out.txt")) << "the variant in its file and in code fly apart";
    for (const char* name : {"speed.dat", "height.dat", "accel.dat", "dynpres.dat", "const_n.pas"})
        EXPECT_TRUE(read_file(dir + "/" + name) == files.get(name)) << name;
}

// Each fault is one line naming the file, the line and the key; nothing is
// written, by the dialogue or a command.
TEST(VehicleFile, AFileThatCannotFlyStopsBeforeAnythingIsWritten) {
    struct Case {
        std::string text;
        std::string says;
    } cases[] = {
        {"[core]\nthrst = 5\n", "line 2: core.thrst: unknown key; did you mean core.thrust?"},
        {"[upper]\n\nbelow_tank_fual = 5\n", "line 3: upper.below_tank_fual: unknown key; did you mean upper.below_tank_fuel?"},
        {"[cor]\nthrust = 5\n", "line 1: cor: unknown table; did you mean core?"},
        {"[core]\nthrust = \"big\"\n", "line 2: core.thrust: expected a number, got a string"},
        {"[core]\nthrust = true\n", "line 2: core.thrust: expected a number, got a boolean"},
        {"core = 5\n", "line 1: core: expected a table, got a number"},
        {"[cps]\nthrust = inf\n", "line 2: cps.thrust: expected a finite number, got inf"},
        {"[cps]\nthrust = nan\n", "line 2: cps.thrust: expected a finite number, got nan"},
        {"[core]\ndry_mass = -1\n", "line 2: core.dry_mass: must not be below 0, is -1"},
        {"[boosters]\npropellant = -0.5\n", "line 2: boosters.propellant: must not be below 0, is -0.5"},
        {"[limits]\nmax_dynamic_pressure = -1\n", "line 2: limits.max_dynamic_pressure: must not be below 0, is -1"},
        {"[limits]\nmax_q = 1\n", "line 2: limits.max_q: unknown key; did you mean limits.max_q_alpha?"},
        {"[cps]\nreserve = -1\n", "line 2: cps.reserve: must be a finite number not below 0"},
        // No CPS keeps more than it carries: its resized vehicle would leave no spacecraft.
        {"[cps]\nreserve = 140000\n", "line 2: cps.reserve: must not be above the CPS load, cps.propellant"},
        {"[cps]\nreserve = 20\npropellant = 10\n", "line 3: cps.propellant: cps.reserve must not be above the CPS load, cps.propellant"},
        {"[upper]\nthrust = 0\n", "line 2: upper.thrust: must be above 0, is 0"},
        {"[cps]\nexhaust_velocity = -4500\n", "line 2: cps.exhaust_velocity: must be above 0, is -4500"},
        {"[core]\nnozzle_exit_area = 0\n", "line 2: core.nozzle_exit_area: must be above 0, is 0"},
        {"[plan]\nullage_jettison = 1\n",
         "line 2: plan.ullage_jettison: the ullage motors must be jettisoned after the upper stage start-up"},
        {"[plan]\nbooster_separation = 400\n",
         "line 2: plan.booster_separation: plan.smf_jettison SMF jettison must come after the ullage motor jettison, "
         "however long the core stage burns"},
        {"[upper]\nlas = 200000\n", "line 2: upper.las: stack.above_core leaves a spacecraft mass below 0"},
        {"[drag]\nsegments = [ { from = 0, to = 1, cd = 0.4 },\n  { from = 1.5, cd = 0.5 } ]\n",
         "line 3: drag.segments: segment 2: a gap after Mach 1"},
        {"[drag]\nsegments = [ { from = 0, to = 2, cd = 0.4 }, { from = 1.5, cd = 0.5 } ]\n",
         "line 2: drag.segments: segment 2: an overlap after Mach 2"},
        {"[drag]\nsegments = [ { from = 0, to = 2, cd = 0.4, drop = 0.5 }, { from = 2, cd = 0.5 } ]\n",
         "line 2: drag.segments: segment 1: cd falls below 0"},
        {"[core\n", "line 1: Error while parsing table header: expected ']', saw '\\n'"},
        {"# " + std::string(5000, 'x') + "\n", "line 1: longer than 4096 characters"},
        // Found by the fuzzer: the parser's test for a blank reaches a point it
        // takes for unreachable on this letter. Comments keep any text.
        {"# caf\xc3\xa9 \"#\n[upper] # \xc3\xa9\nlas = 9\xca\x9d\n", "line 3: a character other than ASCII outside a comment"},
        {"[dispersions]\ndrag = \"5%\"\ncore.thrust = \"\xc3\xa9\"\n", "line 3: a character other than ASCII outside a comment"},
        {"\xef\xba\xbfper]\nLa888888s = 9000\n[drag]\nsegments = [ { from = 0, to = 2, cd = 0.5 }, { from = 2, cd ; 0.6 } ]\n",
         "line 1: a character other than ASCII outside a comment"},
        {"[core]\nthrust = 1\xc2\xb0\n", "line 2: a character other than ASCII outside a comment"},
        {"[core\xc2\xb0]\n", "line 1: a character other than ASCII outside a comment"},
    };
    const std::string dir = mission_dir("vehicle_bad", shipped_profile());
    const std::vector<std::vector<std::string>> commands = {
        {"--vehicle", "bad.toml"},
        {"fly", "--turn-time", "3", "--maxa", "8.5", "--out", "out.txt", "--vehicle", "bad.toml"},
        {"--vehicle", "bad.toml", "solve", "--turn-time", "3"},
        {"dispersions", "--turn-time", "3", "--maxa", "8.5", "--runs", "2", "--seed", "1", "--csv", "out.txt",
         "--vehicle", "bad.toml"},
    };
    for (const Case& c : cases)
        for (const auto& args : commands) {
            write_file(dir + "/bad.toml", c.text);
            Outcome o = run_binary(dir, "out.txt\n3\n8.5\nn\n-1\n", Invocation{args});
            EXPECT_EQ(o.status, 106) << c.text;
            EXPECT_EQ(o.error, "Runtime error 106: Invalid vehicle file: bad.toml " + c.says + "\r\n") << args[0];
            EXPECT_EQ(o.console, "") << c.text;
            EXPECT_FALSE(std::filesystem::exists(dir + "/out.txt")) << c.text;
            EXPECT_FALSE(std::filesystem::exists(dir + "/const_n.pas")) << c.text;
        }
    // Too large a file is refused as it is read.
    write_file(dir + "/bad.toml", std::string(300 * 1024, '\n'));
    Outcome o = run_binary(dir, "", Invocation{{"--vehicle", "bad.toml", "vehicle"}});
    EXPECT_EQ(o.status, 106);
    EXPECT_EQ(o.error, "Runtime error 106: Invalid vehicle file: bad.toml: longer than 262144 bytes\r\n");
    o = run_binary(dir, "", Invocation{{"--vehicle", "none.toml", "vehicle"}});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.error, "Runtime error 2: File not found: none.toml (in " + std::filesystem::canonical(dir).string() + ")\r\n");
    EXPECT_EQ(o.console, "");
}

// What fly --resized would write is read back first: a vehicle the program
// itself would refuse is not written. This one reads, but the reserve its
// sizing loads on top of the insertion's burn leaves the spacecraft below 0.
TEST(VehicleFile, AResizedVehicleThatWouldNotReadBackIsNotWritten) {
    const std::string dir = mission_dir("vehicle_resized_refused", shipped_profile());
    write_file(dir + "/rv.toml", "[cps]\npropellant = 140000\nreserve = 140000\n");
    write_file(dir + "/rz.toml", "old\n");
    const Outcome o = run_command(dir, {"fly", "--turn-time", "3", "--maxa", "8.544", "--vehicle", "rv.toml", "--resized", "rz.toml"});
    EXPECT_EQ(o.status, 106) << o.error;
    EXPECT_EQ(o.error, "Runtime error 106: Invalid vehicle file: rz.toml line 83: stack.above_core: leaves a spacecraft mass "
                       "below 0; it is not written\r\n");
    EXPECT_EQ(read_file(dir + "/rz.toml"), "old\n");
}

TEST(VehicleFile, EveryFigureHasAUniqueNameAndTheShippedVehicleFlies) {
    std::vector<std::string> names;
    for (const VehicleFigure& f : vehicle_figures) {
        const std::string name = figure_name(f);
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
        names.push_back(name);
        // The addresses are compared, so the lookup must lead back to the very entry of the table.
        // This needs f to be a reference; a copy would have an address of its own.
        EXPECT_EQ(find_figure(name), &f);
    }
    // An empty reason means that no fault was found.
    EXPECT_EQ(vehicle_fault(nominal_vehicle).why, "");
}

// Each figure writes what it reads, and only the ones a study moves are
// found among them; the rest are found among every figure of a file.
TEST(VehicleFile, EveryFigureReadsWhatItWrites) {
    for (const VehicleFigure& f : figure_table) {
        const std::string name = figure_name(f);
        Vehicle v;
        f.put(v, 1234.5);
        EXPECT_EQ(f.of(v), 1234.5) << name;
        EXPECT_EQ(find_figure(name, FigureScope::file), &f) << name;
        EXPECT_EQ(find_figure(name) != nullptr, moved_by_studies(f)) << name;
    }
    EXPECT_EQ(find_figure("limits.max_q_alpha", FigureScope::file)->of(nominal_vehicle), HUGE_VAL);
}

}  // namespace ascent
