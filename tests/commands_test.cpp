// The commands beside the dialogue, run as the real program: fly gives the
// dialogue's bytes, solve and sweep find the angle and say when they cannot.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/report.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {


// The console of a dialogue with every prompt taken out.
std::string without_prompts(std::string text) {
    // Each find starts again from the front of the shortened text, so every occurrence of a prompt
    // goes. The loop ends because a prompt is never empty and each erase shortens the text. Only
    // the prompt itself is taken out; line ends and report text around it stay and are compared.
    for (const char* p : {"Enter output filename (return is standard output): ", "Turn time (s)? ",
                          "Maximum angle of attack (degrees)? ", "Go for TLI? "})
        for (std::size_t at; (at = text.find(p)) != std::string::npos;) text.erase(at, std::string(p).size());
    return text;
}

// Both sides of the comparison read these names in their own directory. const_n.pas is the one
// whose bytes may differ, and then only in the runs without an output file.
const char* const own_files[] = {"out.txt", "speed.dat", "height.dat", "accel.dat", "dynpres.dat", "const_n.pas"};

}  // namespace

// Four pairs of runs: TLI or not, output file or console. The dialogue gets its answers on
// standard input and fly gets them as options, each in a directory of its own, so that neither
// overwrites the files the other is judged by.
TEST(Fly, GivesTheDialoguesBytesForTheSameAnswers) {
    struct Case {
        const char* tli;
        // What fly is given for the same TLI answer: "y" is --tli, "n" is the option left out.
        std::vector<std::string> flag;
    } cases[] = {{"y", {"--tli"}}, {"n", {}}};
    for (const Case& c : cases) {
        for (bool to_file : {true, false}) {
            const std::string what = std::string(c.tli) + (to_file ? " file" : " console");
            std::string d = mission_dir("fly_dialogue", fixture_profile());
            std::string f = mission_dir("fly_command", fixture_profile());
            // One answer to a line, in the order of the prompts: file name (empty for standard
            // output), turn time, angle, TLI. The closing -1 has no counterpart among fly's
            // options.
            Outcome dialogue = run_binary(d, std::string(to_file ? "out.txt" : "") + "\n1.5\n12\n" + c.tli + "\n-1\n");
            std::vector<std::string> args{"fly", "--turn-time", "1.5", "--maxa", "12"};
            args.insert(args.end(), c.flag.begin(), c.flag.end());
            if (to_file) args.insert(args.end(), {"--out", "out.txt"});
            Outcome fly = run_binary(f, "", 30, args);
            // Both statuses are asserted before any bytes are compared: two runs that failed alike
            // could otherwise match.
            ASSERT_EQ(dialogue.status, 0) << what << dialogue.error;
            ASSERT_EQ(fly.status, 0) << what << fly.error;
            // Only the dialogue's side is stripped, so a prompt printed by fly would show up here
            // as a difference.
            EXPECT_EQ(fly.console, without_prompts(dialogue.console)) << what;
            for (const char* name : own_files) {
                // Without --out, speed.dat does not exist on fly's side, so what is compared then
                // is what read_file gives for a missing file. The check of existence after this
                // loop is what ties the file to --out.
                const std::string mine = read_file(f + "/" + name), dialogue_file = read_file(d + "/" + name);
                if (to_file || std::string(name) != "const_n.pas") {
                    EXPECT_EQ(mine, dialogue_file) << what << ": " << name;
                    continue;
                }
                // Without --out the command's constants say what the CPS lines hold.
                const std::size_t s4 = dialogue_file.find("  S4_Mp");
                // The offset must be a real one before it is used: substr from npos throws
                // std::out_of_range and would hide the reason for the failure.
                ASSERT_NE(s4, std::string::npos);
                // Equal bytes up to s4 are also what lets the dialogue's offset serve for fly's
                // file in the next check.
                EXPECT_EQ(mine.substr(0, s4), dialogue_file.substr(0, s4)) << what;
                // The length runs from s4 to fly's own SC_M line, so nothing may stand between the
                // CPS lines and it. The figures agree among themselves: 1528 kg loaded less 1506
                // kg used leaves 22 kg.
                EXPECT_EQ(mine.substr(s4, mine.find("  SC_M") - s4),
                          "  S4_Mp    =    1506; {kg, CPS propellant the insertion used of its 1528 kg load,\r\n"
                          "                           22 kg left}\r\n"
                          "  S4_Ms    =       0; {kg, CPS cutoff mass: not modelled, the CPS flies with the\r\n"
                          "                           spacecraft}\r\n")
                    << what;
                // Each side looks up its own SC_M, since the CPS lines before it may differ in
                // length. With the two checks above, this covers fly's file from first byte to
                // last.
                EXPECT_EQ(mine.substr(mine.find("  SC_M")), dialogue_file.substr(dialogue_file.find("  SC_M"))) << what;
            }
            EXPECT_EQ(std::filesystem::exists(f + "/speed.dat"), to_file) << what;
        }
    }
}

TEST(Fly, JsonRecordAndAbandonedRun) {
    std::string dir = mission_dir("fly_json", fixture_profile());
    Outcome o = run_binary(dir, "", 30, {"fly", "--turn-time", "1.5", "--maxa", "12", "--tli", "--json"});
    ASSERT_EQ(o.status, 0) << o.error;
    // The whole console is parsed, so any text printed beside the record makes parse throw and
    // fails the test.
    auto j = nlohmann::json::parse(o.console);
    EXPECT_EQ(j["outcome"], "completed");
    EXPECT_EQ(j["turn_time_s"], 1.5);
    EXPECT_EQ(j["maxa_deg"], 12.0);
    // A key that is absent fails like one of the wrong type: operator[] on a non-const object adds
    // it as null, which is not a number.
    for (const char* key : {"perigee_km", "apogee_km", "average_km", "sc_m_kg", "cps_propellant_left_kg",
                            "recommended_maxa_deg", "qmax_pa", "amax_mps2"})
        EXPECT_TRUE(j[key].is_number()) << key;
    EXPECT_GT(j["tli"]["apogee_km"].get<double>(), 400242.5);
    EXPECT_EQ(j["events"][0]["text"], "Pitch over!");

    // An abandoned run (this one flies into the ground): its line on the output and on stderr, exit 1.
    o = run_binary(dir, "", 30, {"fly", "--turn-time", "1.5", "--maxa", "3"});
    EXPECT_EQ(o.status, 1);
    // Standard error must hold this line and nothing else, while the console is only searched for
    // it and may hold the flight up to the impact as well.
    EXPECT_EQ(o.error, "Error! Vehicle hit the ground.\r\n");
    EXPECT_NE(o.console.find("\r\nError! Vehicle hit the ground.\r\n"), std::string::npos);
}

// Three runs that must agree: solve as JSON, solve as text, and fly at the angle the text printed.
// solve is given no target here, so the 200 km checked at the end is its default.
TEST(Solve, ConvergesAndAFlyAtItsAnswerAgrees) {
    std::string dir = mission_dir("solve", shipped_profile());
    Outcome o = run_binary(dir, "", 60, {"solve", "--turn-time", "3", "--json"});
    ASSERT_EQ(o.status, 0) << o.error;
    auto j = nlohmann::json::parse(o.console);
    EXPECT_TRUE(j["converged"].get<bool>());
    // A bound on the work, not an exact count: the search may take fewer steps, but a change that
    // makes it converge slowly fails here.
    EXPECT_LE(j["iterations"].get<int>(), 8);
    const double maxa = j["maxa_deg"];
    EXPECT_GT(maxa, 8.3);
    EXPECT_LT(maxa, 8.5);

    // The text form prints the angle so that it flies again to the same orbit.
    Outcome text = run_binary(dir, "", 60, {"solve", "--turn-time", "3"});
    ASSERT_EQ(text.status, 0);
    const std::string label = "Converged: maxa = ";
    const std::size_t at = text.console.find(label);
    // Without the label, at is npos and the substr below would cut at a meaningless place.
    ASSERT_NE(at, std::string::npos) << text.console;
    // The angle is what stands between the label and the next space. It is kept as the printed
    // string and handed to fly unchanged, so the digits a user would copy are the ones tested.
    const std::string printed = text.console.substr(at + label.size(), text.console.find(' ', at + label.size()) - at - label.size());
    // Exact equality on purpose: the text must carry enough digits to give back the same double as
    // the JSON record. An angle rounded for display would fail here.
    EXPECT_EQ(std::stod(printed), maxa);
    Outcome fly = run_binary(dir, "", 30, {"fly", "--turn-time", "3", "--maxa", printed, "--json"});
    ASSERT_EQ(fly.status, 0);
    EXPECT_NEAR(nlohmann::json::parse(fly.console)["average_km"].get<double>(), 200, 0.001);
}

TEST(Solve, AnUnreachableTargetIsSaidSo) {
    std::string dir = mission_dir("solve_unreachable", shipped_profile());
    // At 3.5 s the average stops growing with the angle at 195.7 km.
    Outcome o = run_binary(dir, "", 60, {"solve", "--turn-time", "3.5"});
    EXPECT_EQ(o.status, 1);
    // The expected text stops at 195.7, so further digits of the closest average may change
    // without failing the test.
    EXPECT_NE(o.console.find("Unreachable: 200.000 km average altitude is not reached at turn time 3.5 s; the closest "
                             "average is 195.7"),
              std::string::npos)
        << o.console;
    // The same search as a record: the exit status is still 1, but the failure is told by
    // converged and verdict, and the console must remain valid JSON.
    o = run_binary(dir, "", 60, {"solve", "--turn-time", "3.5", "--json"});
    EXPECT_EQ(o.status, 1);
    auto j = nlohmann::json::parse(o.console);
    EXPECT_FALSE(j["converged"].get<bool>());
    EXPECT_EQ(j["verdict"], "unreachable");
    EXPECT_LE(j["iterations"].get<int>(), 12);
}

TEST(Sweep, SameBytesForAnyNumberOfJobsAndAnHonestBest) {
    std::string dir = mission_dir("sweep", shipped_profile());
    const std::vector<std::string> args{"sweep", "--turn-time", "2:3.6:0.4", "--min-perigee", "150"};
    // Each run writes a CSV named for its number of jobs, so the second does not overwrite the
    // first. The consoles can be equal only as long as they do not name that file.
    auto with_jobs = [&](const char* jobs) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--jobs", jobs, "--csv", std::string("sweep") + jobs + ".csv"});
        return run_binary(dir, "", 120, a);
    };
    Outcome one = with_jobs("1"), four = with_jobs("4");
    ASSERT_EQ(one.status, 0) << one.error;
    EXPECT_EQ(one.console, four.console);
    EXPECT_EQ(read_file(dir + "/sweep1.csv"), read_file(dir + "/sweep4.csv"));
    auto rows = lines_of(read_file(dir + "/sweep1.csv"));
    // The range includes its end: 2, 2.4, 2.8, 3.2 and 3.6 s make five rows, and the header is the
    // sixth. Asserted before rows[0] is read.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0],
              "turn_time_s,maxa_deg,verdict,converged,iterations,perigee_km,apogee_km,average_km,sc_m_kg,"
              "cps_propellant_left_kg,best");

    Outcome j = run_binary(dir, "", 120, {"sweep", "--turn-time", "2:3.6:0.4", "--min-perigee", "150", "--json"});
    auto sweep = nlohmann::json::parse(j.console);
    ASSERT_EQ(sweep["runs"].size(), 5u);
    // 2 s and 2.4 s converge under 150 km of perigee; 3.6 s never reaches 200 km.
    EXPECT_EQ(sweep["runs"][0]["verdict"], "perigee below minimum");
    EXPECT_EQ(sweep["runs"][1]["verdict"], "perigee below minimum");
    EXPECT_EQ(sweep["runs"][4]["verdict"], "unreachable");
    // The best is worked out again from the runs, apart from the program's own choice: the
    // greatest SC_M among those with verdict "ok". The strict comparison keeps the earlier turn
    // time on a tie.
    double best_sc_m = 0, best = 0;
    for (const auto& run : sweep["runs"]) {
        if (run["verdict"] != "ok") continue;
        EXPECT_GE(run["result"]["perigee_km"].get<double>(), 150);
        if (run["result"]["sc_m_kg"].get<double>() > best_sc_m) {
            best_sc_m = run["result"]["sc_m_kg"];
            best = run["turn_time_s"];
        }
    }
    // If no run were "ok", best would still be 0 here, which is no turn time of the sweep, so the
    // comparison could not pass by chance.
    EXPECT_EQ(sweep["best_turn_time_s"].get<double>(), best);
    // Shows that the verdict matters to the choice: the unreachable run at 3.6 s has the greatest
    // SC_M, so a best picked by mass alone would be that failure.
    EXPECT_GT(sweep["runs"][4]["result"]["sc_m_kg"].get<double>(), best_sc_m) << "the larger SC_M of a failure";

    // With a perigee floor no turn time meets, there is no best.
    j = run_binary(dir, "", 120, {"sweep", "--turn-time", "2:2.4:0.4", "--min-perigee", "150", "--json"});
    // A sweep that finds no best exits 1 but still prints its record, with null for the best turn
    // time rather than 0 or a missing run.
    EXPECT_EQ(j.status, 1);
    EXPECT_TRUE(nlohmann::json::parse(j.console)["best_turn_time_s"].is_null());
}

// --orbit could only mean closed-loop guidance: alone, it is that, byte for byte.
TEST(CommandLine, AnOrbitAloneIsClosedLoopGuidance) {
    const std::string dir = mission_dir("orbit_alone", shipped_profile());
    const std::vector<std::vector<std::string>> commands = {
        {"fly", "--turn-time", "3"},
        {"sweep", "--turn-time", "3:3.5:0.5"},
        {"dispersions", "--turn-time", "3", "--runs", "20", "--seed", "1"},
        {"payload", "--turn-time", "3"},
        {"trade", "--turn-time", "3", "--payload", "--figures", "upper.las"},
    };
    for (const auto& command : commands) {
        // Takes a copy of the command, so the second call does not inherit the options added for
        // the first.
        auto with = [&](std::vector<std::string> more) {
            std::vector<std::string> a = command;
            a.insert(a.end(), more.begin(), more.end());
            return a;
        };
        const Outcome alone = run_command(dir, with({"--orbit", "200x200"}), "", 120);
        const Outcome guided = run_command(dir, with({"--guidance", "orbit", "--orbit", "200x200"}), "", 120);
        // Only the first status is compared with 0; the equality below carries it over to the
        // other. Without it, two runs refused with the same message would pass.
        EXPECT_EQ(alone.status, 0) << command[0] << ": " << alone.error;
        EXPECT_EQ(alone.status, guided.status) << command[0];
        EXPECT_EQ(alone.console, guided.console) << command[0];
        EXPECT_EQ(alone.error, guided.error) << command[0];
    }
}

// payload writes the flight of the nominal payload it found as fly writes
// a flight: the same bytes as fly carrying that spacecraft.
TEST(Payload, WritesTheTrajectoryOfTheNominalPayload) {
    const std::string dir = mission_dir("payload_trajectory", shipped_profile());
    // An empty law stands for the written law, whose angle has to be passed to fly separately.
    struct Case {
        std::vector<std::string> law;
    } cases[] = {{{"--orbit", "200x200"}}, {{}}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"payload", "--turn-time", "3", "--json"};
        args.insert(args.end(), c.law.begin(), c.law.end());
        // Run before the export options are appended to args, as the reference for the answer
        // without them.
        const Outcome plain = run_command(dir, args, "", 60);
        args.insert(args.end(), {"--csv", "p.csv", "--trajectory-json", "p.json"});
        const Outcome o = run_command(dir, args, "", 60);
        ASSERT_EQ(o.status, 0) << o.error;
        EXPECT_EQ(o.console, plain.console) << "the exports change nothing of the answer";
        const auto payload = nlohmann::json::parse(o.console);
        const auto flown = nlohmann::json::parse(read_file(dir + "/p.json"));
        std::vector<std::string> fly = {"fly", "--turn-time", "3", "--spacecraft",
                                        std::to_string(payload["nominal_payload_kg"].get<long>()), "--csv", "f.csv",
                                        "--trajectory-json", "f.json"};
        if (c.law.empty()) {
            // The written law's angle as the search solved it at that mass.
            char maxa[32];
            // 17 significant digits are enough to give back any double exactly, and the longest
            // such text, 24 characters, fits the buffer. With fewer digits fly could take a
            // neighbouring angle and the files would differ.
            std::snprintf(maxa, sizeof maxa, "%.17g", flown["result"]["maxa_deg"].get<double>());
            fly.insert(fly.end(), {"--maxa", maxa});
        }
        fly.insert(fly.end(), c.law.begin(), c.law.end());
        const Outcome f = run_command(dir, fly);
        EXPECT_EQ(f.status, 0) << f.error;
        EXPECT_EQ(read_file(dir + "/p.csv"), read_file(dir + "/f.csv")) << c.law.size();
        EXPECT_EQ(read_file(dir + "/p.json"), read_file(dir + "/f.json")) << c.law.size();
        EXPECT_EQ(flown["result"]["sc_m_kg"].get<double>() > 0, true);
    }
    // No payload delivered, no flight: what the files held stays.
    write_file(dir + "/p.csv", "old\r\n");
    const Outcome none = run_command(dir, {"payload", "--turn-time", "3", "--orbit", "1000000x1000000", "--csv", "p.csv"});
    EXPECT_EQ(none.status, 1) << none.error;
    EXPECT_EQ(read_file(dir + "/p.csv"), "old\r\n");
    EXPECT_NE(none.error.find("p.csv is not written"), std::string::npos) << none.error;
}

// An orbit the written law does not reach from a turn time says what to
// try on standard error; standard output keeps its one line for scripts.
TEST(Solve, AnOrbitNotReachedSaysWhatToTry) {
    const std::string dir = mission_dir("solve_orbit_hint", shipped_profile());
    const Outcome o = run_command(dir, {"solve", "--turn-time", "3", "--orbit", "250x250"}, "", 60);
    EXPECT_EQ(o.status, 1);
    // Compared whole, so an extra line or a hint that strayed from standard error fails here.
    EXPECT_EQ(o.console,
              "Not converged (no convergence): 250.0 x 250.0 km is not reached from turn time 3 s; the last run reached "
              "213.806 x 246.989 km.\r\n");
    EXPECT_EQ(o.error,
              "ascent solve: try another --turn-time, or closed-loop guidance: ascent fly --turn-time 3 --orbit 250x250 flies "
              "this vehicle to the orbit, ascent payload --turn-time 3 --orbit 250x250 finds the most it delivers there\r\n");
    // A converged one prints what it did.
    const Outcome ok = run_command(dir, {"solve", "--turn-time", "3", "--orbit", "200x200"}, "", 60);
    // With --orbit the turn time given is only where the search starts: from 3 s it settles at
    // 3.2749... s, and the angle is solved with it. The digits are compared exactly, so a change
    // in the flight's arithmetic shows here.
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(ok.console,
              "Converged: turn time 3.274939568697268 s, maxa = 11.031885560319921 deg give 199.958 x 200.038 km (SC_M = "
              "140105 kg, CPS left 6 kg).\r\n");
}

TEST(CommandLine, MisuseExits64NamingTheOption) {
    std::string dir = mission_dir("misuse", fixture_profile());
    // Each case is refused for the option it names. Of the ranges, 5:1:1 runs backwards, 1:5 has
    // no step and 1:2000:1 asks for 2000 turn times, while 1:5:0.1 is accepted so that the blame
    // falls on --jobs 0. 1e400 is beyond the range of a double.
    struct Case {
        std::vector<std::string> args;
        // A fragment looked for in standard error: the short ones only ask that the culprit be
        // named, the long ones fix the wording.
        const char* names;
    } cases[] = {
        {{"fly", "--turn-time", "3"}, "--maxa"},
        {{"fly", "--turn-time", "abc", "--maxa", "3"}, "--turn-time"},
        {{"fly", "--turn-time", "0.5", "--maxa", "3"}, "--turn-time"},
        {{"solve", "--turn-time", "3", "--tolerance", "-1"}, "--tolerance"},
        {{"sweep", "--turn-time", "5:1:1"}, "--turn-time"},
        {{"sweep", "--turn-time", "1:5"}, "--turn-time"},
        {{"sweep", "--turn-time", "1:2000:1"}, "--turn-time"},
        {{"sweep", "--turn-time", "1:5:0.1", "--jobs", "0"}, "--jobs"},
        {{"fly", "--turn-time", "3", "--maxa", "3", "--bogus"}, "--bogus"},
        {{"launch"}, "launch"},
        {{"fly", "--turn-time", "nan", "--maxa", "3"}, "--turn-time"},
        {{"fly", "--turn-time", "3", "--maxa", "inf"}, "--maxa"},
        {{"solve", "--turn-time", "3", "--target", "0x10"}, "--target"},
        {{"dispersions", "--turn-time", "3", "--maxa", "1e400", "--runs", "2", "--seed", "1"}, "--maxa"},
        // A misspelt name is named before the required option it leaves out, with the nearest.
        {{"fli", "--turn-time", "3", "--maxa", "8"}, "ascent: fli is not a command; did you mean fly?\n"},
        {{"fly", "--turn-tme", "3", "--maxa", "8"}, "ascent: --turn-tme is not an option of fly; did you mean --turn-time?\n"},
        {{"fly", "3", "--turn-time", "3", "--maxa", "8"}, "ascent: unexpected argument 3; fly takes only options\n"},
        {{"solve", "--turn-time", "3", "--tolerance", "0"}, "ascent: --tolerance: must be greater than 0, got 0\n"},
        // Angles beyond a right angle, and a value that is the next option.
        {{"fly", "--turn-time", "3", "--maxa", "1e308"}, "--maxa: must be between -90 and 90 degrees, both excluded, got 1e308"},
        {{"fly", "--turn-time", "3", "--maxa", "-90"}, "--maxa: must be between -90"},
        {{"dispersions", "--turn-time", "3", "--maxa", "90", "--runs", "2", "--seed", "1"}, "--maxa: must be between -90"},
        {{"fly", "--turn-time", "3", "--maxa", "8", "--out", "--json"},
         "--out: expected a file name, got the option --json (write ./--json for a file of that name)"},
        {{"fly", "--turn-time", "3", "--maxa", "8", "--csv", "--json"}, "--csv: expected a file name, got the option --json"},
        {{"fly", "--profile", "--tli", "--turn-time", "3", "--maxa", "8"}, "--profile: expected a file name, got the option --tli"},
        {{"plot", "--session", "--out", "p.png"}, "--session: expected a file name, got the option --out"},
        {{"dispersions", "--summarize", "--json"}, "--summarize: expected a file name, got the option --json"},
        {{"plot", "--out", "x.jpg"}, "--out: expected a name ending in .png or .svg, got x.jpg"},
        {{"plot", "--sweep", "--out", "x.png"}, "--sweep: expected a file name, got the option --out"},
        {{"plot", "--out", "png"}, "--out: expected a name ending in .png or .svg"},
    };
    for (const Case& c : cases) {
        Outcome o = run_binary(dir, "", 10, c.args);
        EXPECT_EQ(o.status, 64) << c.names;
        EXPECT_NE(o.error.find(c.names), std::string::npos) << o.error;
        EXPECT_NE(o.error.find("Usage: ascent"), std::string::npos) << o.error;
        // Standard output stays empty, so a script reading it never takes a usage text for a
        // result.
        EXPECT_EQ(o.console, "") << c.names;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/--json")) << "an option taken for a file name";
    // Written so, the name is a file's.
    EXPECT_EQ(run_binary(dir, "", 10, {"fly", "--turn-time", "1.5", "--maxa", "12", "--out", "./--json"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir + "/--json"));
    Outcome help = run_binary(dir, "", 10, {"fly", "--help"});
    // Help that was asked for is an answer: status 0 and standard output, unlike the usage text
    // after a misuse.
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--turn-time", "--maxa", "--tli", "--out", "--profile", "--json"})
        EXPECT_NE(help.console.find(option), std::string::npos) << option;
    // The profile is never overwritten by an output.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"sweep", "--turn-time", "3", "--csv", "s1.dat"},
          {"dispersions", "--turn-time", "1.5", "--maxa", "12", "--runs", "2", "--seed", "1", "--csv", "s1.dat"},
          {"sweep", "--turn-time", "3", "--csv", "const_n.pas"}}) {
        Outcome own = run_binary(dir, "", 10, args);
        // const_n.pas is refused like the profile: it is one of the names the program writes
        // itself. The profile is read back after each refusal, as the status alone would not show
        // that it survived.
        EXPECT_EQ(own.status, 5) << args[0] << " " << args.back();
        EXPECT_EQ(read_file(dir + "/s1.dat"), fixture_profile()) << args[0];
    }
    // A refused name is refused before any other file is truncated.
    write_file(dir + "/kept.txt", "kept");
    // The acceptable --out stands before the refused --csv, so a command that opened its files one
    // by one in that order would already have emptied kept.txt.
    Outcome refused = run_binary(dir, "", 10, {"fly", "--turn-time", "1.5", "--maxa", "12", "--out", "kept.txt", "--csv", "s1.dat"});
    EXPECT_EQ(refused.status, 5);
    EXPECT_EQ(read_file(dir + "/kept.txt"), "kept");
    // The profile named before the command is the command's.
    write_file(dir + "/other.dat", fixture_profile());
    // none.dat does not exist, so the error naming it proves that the option reached solve. Had it
    // been dropped, solve would have read the s1.dat in this directory.
    Outcome other = run_binary(dir, "", 10, {"--profile", "none.dat", "solve", "--turn-time", "1.5"});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.error.find("none.dat"), std::string::npos) << other.error;
    // A missing profile is the dialogue's runtime error.
    Outcome missing = run_binary(dir, "", 10, {"solve", "--turn-time", "3", "--profile", "none.dat"});
    EXPECT_EQ(missing.status, 2);
    // rfind with position 0 matches only at the start, so this asks for a beginning and leaves the
    // rest of the message free.
    EXPECT_EQ(missing.error.rfind("Runtime error 2: File not found: none.dat", 0), 0u) << missing.error;
}

}  // namespace ascent

namespace ascent {

TEST(Progress, ATerminalGetsOneLineRedrawnInPlaceAndNothingElseDoes) {
    auto text = std::make_shared<std::string>();
    StringSink err(text);
    MemoryFiles files;
    // The fourth member is what makes err count as a terminal; the sink only collects the bytes.
    // Standard output is discarded, as the progress line must not depend on it.
    CommandIo io{std::make_unique<DiscardSink>(), err, files, true, {}};
    auto line = progress_line(io, "dispersions", "runs");
    ASSERT_TRUE(line);
    line(0, 10);
    line(3, 10);  // within a fifth of a second of the last: not drawn
    line(10, 10);
    line(10, 10);  // the end is drawn once
    // Each drawing begins with a carriage return, so two of them mean 0 and 10 were drawn and 3
    // was not. The end is drawn however soon it comes after the last, and the repeated call adds
    // nothing.
    ASSERT_EQ(std::count(text->begin(), text->end(), '\r'), 2) << *text;
    // The escape sequence clears to the end of the line, so a shorter text leaves no remains of a
    // longer one. The time that follows the last comma varies and is left out.
    EXPECT_EQ(text->rfind("\rdispersions: 0 of 10 runs\x1b[K\rdispersions: 10 of 10 runs, ", 0), 0u) << *text;
    EXPECT_NE(text->find(" in all\x1b[K\n"), std::string::npos) << *text;
    EXPECT_EQ(text->back(), '\n');
    io.quiet = true;
    EXPECT_FALSE(progress_line(io, "sweep", "turn times")) << "--quiet";
    // Put back so that the next refusal can only come from err not being a terminal.
    io.quiet = false;
    io.err_is_terminal = false;
    EXPECT_FALSE(progress_line(io, "sweep", "turn times")) << "not a terminal";
}

}  // namespace ascent
