// What the program says when it refuses: each message names what is wrong
// and, where one fits, the way to mend it; and what it prints of a vehicle
// file reads back as the same study.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "formats/vehicle_file.hpp"
#include "io/failure.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> study(std::vector<std::string> more) {
    std::vector<std::string> args = {"dispersions", "--turn-time", "1.5", "--maxa", "12", "--seed", "5"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The first line of a text.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

TEST(Messages, MisuseSaysWhatIsWrongAndHowToMendIt) {
    const std::string dir = mission_dir("messages_misuse");
    write_file(dir + "/v.toml", "[upper]\nlas = 9000\n");
    ASSERT_EQ(run_command(dir, {"fly", "--turn-time", "1.5", "--maxa", "12", "--csv", "run.csv"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        std::string says;  // the first line on standard error
    } cases[] = {
        // Both satisfy 0 < P <= A: the bound left unsaid was the apogee's.
        {{"fly", "--turn-time", "3", "--guidance", "orbit", "--orbit", "200x1e7"},
         "ascent: --orbit: expected PxA in km with 0 < P <= A <= 1000000, got 200x1e7"},
        {{"fly", "--turn-time", "3", "--guidance", "orbit", "--orbit", "1e9x1e9"},
         "ascent: --orbit: expected PxA in km with 0 < P <= A <= 1000000, got 1e9x1e9"},
        {{"fly", "--turn-time", "3", "--maxa", "8", "--vehicle", "v.toml", "--vehicle", "v.toml"},
         "ascent: --vehicle: given 2 times; give it once"},
        // A count that is not whole is said to be so, not out of range.
        {study({"--runs", "1e4"}), "ascent: --runs: expected a whole number from 1 to 10000000, got 1e4"},
        {study({"--runs", "0"}), "ascent: --runs: expected a whole number from 1 to 10000000, got 0"},
        {{"sweep", "--turn-time", "3", "--jobs", "1e2"}, "ascent: --jobs: expected a whole number from 1 to 4096, got 1e2"},
        // The hint of a forgotten per cent sign fits the number given, or is left out.
        {study({"--runs", "2", "--sigma", "drag=5"}), "ascent: --sigma: a sigma of 5 is 100% or more; write 5% for 5 per cent"},
        {study({"--runs", "2", "--sigma", "drag=1"}), "ascent: --sigma: a sigma of 1 is 100% or more; write 1% for one per cent"},
        {study({"--runs", "2", "--sigma", "drag=5000"}), "ascent: --sigma: a sigma of 5000 is 100% or more"},
        // No factor is dispersed past what a figure can be.
        {study({"--runs", "2", "--sigma", "drag=1e308%"}),
         "ascent: --sigma: a sigma of 1e308% is more than 1000%, the most a factor takes"},
        {study({"--runs", "2", "--sigma", "all=1000.001%"}),
         "ascent: --sigma: a sigma of 1000.001% is more than 1000%, the most a factor takes"},
        {study({"--runs", "2", "--sigma", "drg=5%"}), "ascent: --sigma: unknown figure drg; did you mean drag?"},
        {study({"--runs", "2", "--sigma", "upper.lass=5%"}), "ascent: --sigma: unknown figure upper.lass; did you mean upper.las?"},
        {{"help"}, "ascent: help is not a command; ascent --help lists the commands, ascent COMMAND --help the options of one"},
        // A trajectory holds its own separations and answers: the session would be ignored.
        {{"plot", "--csv", "run.csv", "--session", "ascent.txt"}, "ascent: --csv excludes --session"},
        {{"plot", "--csv", "run.csv", "--data", "elsewhere"}, "ascent: --csv excludes --data"},
        // A target below orbit is refused by every command that takes one, alike.
        {{"solve", "--turn-time", "3", "--orbit", "50x200"},
         "ascent: --orbit: the target's perigee 50 km is below --min-perigee 100 km: a target must be an orbit"},
        {{"fly", "--turn-time", "3", "--orbit", "50x200"},
         "ascent: --orbit: the target's perigee 50 km is below --min-perigee 100 km: a target must be an orbit"},
        // The written law's average is no figure of closed-loop guidance.
        {{"payload", "--turn-time", "3", "--orbit", "200x200", "--tolerance", "100"},
         "ascent: --tolerance: is the written law's average altitude: under closed-loop guidance the nominal flight is "
         "held to the target orbit within 0.1 km"},
        {{"payload", "--turn-time", "3", "--guidance", "orbit", "--orbit", "200x250", "--target", "220"},
         "ascent: --target: is the written law's average altitude: under closed-loop guidance the nominal flight is "
         "held to the target orbit within 0.1 km"},
        // What only dispersed runs use is no option of the nominal payload alone.
        {{"payload", "--turn-time", "3", "--confidence", "90%"},
         "ascent: --confidence: needs --runs: without dispersed runs there is the nominal payload alone"},
        {{"payload", "--turn-time", "3", "--seed", "4"},
         "ascent: --seed: needs --runs: without dispersed runs there is the nominal payload alone"},
        {{"payload", "--turn-time", "3", "--sigma", "drag=5%"},
         "ascent: --sigma: needs --runs: without dispersed runs there is the nominal payload alone"},
        {{"payload", "--turn-time", "3", "--lanes", "4"},
         "ascent: --lanes: needs --runs: without dispersed runs there is the nominal payload alone"},
        {{"payload", "--turn-time", "3", "--exact"},
         "ascent: --exact: needs --runs: without dispersed runs there is the nominal payload alone"},
        // A confidence is printed to three decimals: none may print as 100 % or 0 %.
        {{"payload", "--turn-time", "3", "--runs", "10", "--seed", "1", "--confidence", "0.999999999"},
         "ascent: --confidence: 0.999999999 would print as 100.000 %; a confidence must be below 99.9995 %"},
        {{"payload", "--turn-time", "3", "--runs", "10", "--seed", "1", "--confidence", "9sigma"},
         "ascent: --confidence: expected a share between 0 and 1, a percentage or Nsigma, got 9sigma"},
        {{"payload", "--turn-time", "3", "--runs", "10", "--seed", "1", "--confidence", "6sigma"},
         "ascent: --confidence: 6sigma would print as 100.000 %; a confidence must be below 99.9995 %"},
        {{"payload", "--turn-time", "3", "--runs", "10", "--seed", "1", "--confidence", "0.0001%"},
         "ascent: --confidence: 0.0001% would print as 0.000 %; a confidence must be at least 0.0005 %"},
        // A shard that holds no run of the study is a number mistyped, as a --from-run past its end is.
        {study({"--runs", "100", "--shard", "100/101"}),
         "ascent: --shard 100/101: the study's runs are 0 to 99, none of them 100 mod 101"},
        // --orbit alone is closed-loop guidance; what contradicts that is refused.
        {{"fly", "--turn-time", "3", "--guidance", "maxa", "--maxa", "8", "--orbit", "200x200"},
         "ascent: --orbit: needs --guidance orbit"},
        {{"fly", "--turn-time", "3", "--maxa", "8", "--orbit", "200x200"},
         "ascent: --maxa: the written law's angle; --orbit alone means --guidance orbit, which steers without it"},
        {{"trade", "--turn-time", "3", "--orbit", "200x200"},
         "ascent: --orbit: needs --payload: the sizing's trade flies the written law"},
    };
    for (const Case& c : cases) {
        const Outcome o = run_command(dir, c.args);
        EXPECT_EQ(o.status, 64) << c.says << "\n" << o.error;
        EXPECT_EQ(first_line(o.error), c.says);
        EXPECT_EQ(o.console, "") << c.says;
    }
    // Up to the bound a sigma is taken, and the summary's figures keep to
    // their columns.
    const Outcome wide = run_command(dir, study({"--runs", "40", "--sigma", "all=1000%"}));
    ASSERT_EQ(wide.status, 0) << wide.error;
    EXPECT_EQ(wide.console.find("inf"), std::string::npos) << wide.console;
    for (const std::string& line : lines_of(wide.console))
        EXPECT_TRUE(line.size() <= 113 || line.find("Error!") != std::string::npos) << line;
}

TEST(Messages, HelpNamesValuesAsTheReadmeDoes) {
    const std::string dir = scratch_dir("messages_help");
    for (const char* command : {"fly", "solve", "sweep", "plot", "dispersions", "size", "trade", "vehicle"}) {
        const Outcome o = run_command(dir, {command, "--help"});
        ASSERT_EQ(o.status, 0) << command;
        std::string help = o.console;
        if (const std::size_t title = help.find("--title TEXT"); title != std::string::npos) help.erase(title, 12);
        for (const char* parser : {"FLOAT", "UINT", "INT", "NUMBER", "TEXT"})
            EXPECT_EQ(help.find(parser), std::string::npos) << command << " --help shows " << parser << ":\n" << o.console;
        const bool flies = std::string(command) != "plot" && std::string(command) != "vehicle";
        if (std::string(command) != "plot") {
            EXPECT_NE(help.find("--vehicle FILE"), std::string::npos) << command;
        }
        if (flies) {
            EXPECT_NE(help.find("--profile FILE=s1.dat"), std::string::npos) << command;
        }
    }
    const Outcome fly = run_command(dir, {"fly", "--help"});
    for (const char* shown : {"--turn-time S REQUIRED", "--maxa DEG", "--out FILE", "--orbit PxA", "--guidance LAW=maxa"})
        EXPECT_NE(fly.console.find(shown), std::string::npos) << shown << "\n" << fly.console;
    EXPECT_NE(run_command(dir, {"sweep", "--help"}).console.find("--turn-time FROM:TO:STEP REQUIRED"), std::string::npos);
    EXPECT_NE(run_command(dir, {"dispersions", "--help"}).console.find("--sigma NAME=VALUE ..."), std::string::npos);
}

TEST(Messages, RunTimeErrorsBlameWhatIsAtFault) {
    const std::string dir = mission_dir("messages_runtime");
    const std::string folder = fs::canonical(dir).string();
    write_file(dir + "/strong.toml", "[core]\nthrust = 1e9\n");
    write_file(dir + "/empty_drag.toml", "[drag]\nsegments = []\n");
    write_file(dir + "/numbers_drag.toml", "[drag]\nsegments = [1, 2]\n");
    fs::create_directories(dir + "/empty");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;  // the whole of standard error
        std::string in = "";   // the folder run in, under dir
    } cases[] = {
        // An empty name is a file not found, as for the profile, not the shipped vehicle.
        {{"fly", "--turn-time", "1.5", "--maxa", "12", "--vehicle", ""}, 2,
         "Runtime error 2: File not found:  (in " + folder + ")\r\n"},
        {{"--vehicle", "", "fly", "--turn-time", "1.5", "--maxa", "12"}, 2,
         "Runtime error 2: File not found:  (in " + folder + ")\r\n"},
        {{"vehicle", "--vehicle", ""}, 2, "Runtime error 2: File not found:  (in " + folder + ")\r\n"},
        {{"fly", "--turn-time", "1.5", "--maxa", "12", "--profile", ""}, 2,
         "Runtime error 2: File not found:  (in " + folder + ")\r\n"},
        // Lifting off at ignition, the vehicle is too strong; the profile is not too weak.
        {{"fly", "--turn-time", "1.5", "--maxa", "12", "--vehicle", "strong.toml"}, 106,
         "Runtime error 106: Invalid data: the vehicle lifts off at ignition, before the first record of s1.dat: its core "
         "thrust less the pad loss is more than its weight\r\n"},
        {{"fly", "--turn-time", "1.5", "--maxa", "12", "--vehicle", "empty_drag.toml"}, 106,
         "Runtime error 106: Invalid vehicle file: empty_drag.toml line 2: drag.segments: expected from 1 to 16 segments, "
         "got 0; a segment is { from = MACH, to = MACH, cd = CD }, the last without to\r\n"},
        {{"fly", "--turn-time", "1.5", "--maxa", "12", "--vehicle", "numbers_drag.toml"}, 106,
         "Runtime error 106: Invalid vehicle file: numbers_drag.toml line 2: drag.segments: expected an array of tables "
         "{ from = MACH, to = MACH, cd = CD }, got an array of other values\r\n"},
        // Before any dialogue: where the data files were looked for, and what else plot draws.
        {{"plot"}, 2,
         "Runtime error 2: File not found: speed.dat (in " + folder +
             "/empty); plot draws the data files of a dialogue, or a trajectory given with --csv FILE\r\n",
         "/empty"},
    };
    for (const Case& c : cases) {
        const Outcome o = run_command(dir + c.in, c.args);
        EXPECT_EQ(o.status, c.status) << c.says;
        EXPECT_EQ(o.error, c.says);
    }
    // The dialogue's own words for the same fault.
    const Outcome dialogue = run_binary(dir, "\n1.5\n12\nn\n-1\n", Invocation{{"--vehicle", "strong.toml"}});
    EXPECT_EQ(dialogue.status, 106);
    EXPECT_NE(dialogue.error.find("the vehicle lifts off at ignition"), std::string::npos) << dialogue.error;
}

// The bound on a line of a vehicle file is on its characters, whatever ends it.
TEST(Messages, TheLineBoundOfAVehicleFileLeavesOutItsEnd) {
    const std::string longest = "#" + std::string(max_vehicle_line - 1, 'x');
    for (const char* end : {"\n", "\r\n"}) {
        const std::string text = longest + end + "[upper]" + end + "las = 9000" + end;
        EXPECT_EQ(parse_vehicle_text(text, "v.toml").vehicle.M_las, 9000) << (end[0] == '\r' ? "CR LF" : "LF");
        try {
            parse_vehicle_text(longest + "x" + end, "v.toml");
            ADD_FAILURE() << "a line one longer is taken";
        } catch (const IoError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid vehicle file: v.toml line 1: longer than 4096 characters");
        }
    }
}

// `ascent vehicle` prints a variant whole: fed back, it is the same vehicle
// and the same study, its [dispersions] table too.
TEST(Messages, APrintedVariantIsTheSameStudy) {
    const std::string dir = mission_dir("messages_variant");
    write_file(dir + "/d.toml",
               "[upper]\nlas = 9000\n[dispersions]\nall = 0\ndrag = \"10%\"\nupper.las = 0.3\n"
               "density = \"250%\"\ncore-ve = \"123.45678%\"\n");
    const Outcome printed = run_command(dir, {"vehicle", "--vehicle", "d.toml"});
    ASSERT_EQ(printed.status, 0) << printed.error;
    EXPECT_NE(printed.console.find("\r\n[dispersions]\r\n"), std::string::npos) << printed.console;
    write_file(dir + "/printed.toml", printed.console);
    const VehicleFile given = parse_vehicle_text(read_file(dir + "/d.toml"), "d.toml");
    const VehicleFile again = parse_vehicle_text(printed.console, "printed.toml");
    EXPECT_EQ(again.sigmas, given.sigmas);
    EXPECT_EQ(again.vehicle.M_las, 9000);
    const Outcome a = run_command(dir, study({"--runs", "12", "--vehicle", "d.toml", "--csv", "a.csv"}));
    const Outcome b = run_command(dir, study({"--runs", "12", "--vehicle", "printed.toml", "--csv", "b.csv"}));
    ASSERT_EQ(a.status, 0) << a.error;
    EXPECT_EQ(b.console, a.console);
    EXPECT_EQ(read_file(dir + "/b.csv"), read_file(dir + "/a.csv"));
    // The shipped vehicle has no table, and prints none.
    EXPECT_EQ(run_command(dir, {"vehicle"}).console.find("[dispersions]"), std::string::npos);
}

}  // namespace ascent

namespace ascent {

// A fractional mass of a variant printed in a whole-number field is
// rounded to the nearest, ties to even, as every other whole field; the
// shipped figures are whole and print as before.
TEST(Messages, FractionalMassesAreRoundedNotCut) {
    const std::string dir = mission_dir("messages_rounded");
    write_file(dir + "/f.toml",
               "[upper]\nbelow_tank_oxidiser = 376.6\nbelow_tank_fuel = 59.3\nstartup_propellant = 771.5\n"
               "fuel_bias = 656.5\n");
    const Outcome o = run_command(dir, {"fly", "--turn-time", "1.5", "--maxa", "12", "--vehicle", "f.toml", "--out", "o.txt"});
    ASSERT_EQ(o.status, 0) << o.error;
    const std::string report = read_file(dir + "/o.txt"), constants = read_file(dir + "/const_n.pas");
    for (const char* line : {"  S3_Mbto =     377; {kg, oxidiser below tank mass}\r\n",
                             "  S3_Mbtf =      59; {kg, fuel below tank mass}\r\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line;
    for (const char* part : {"  S3_Mp1   =     772; {kg, startup propellant mass}\r\n",
                             "\r\n                           772 kg startup - ", " kg reserve - 436 kg below tank\r\n",
                             "\r\n                           - 656 kg fuel bias - "})
        EXPECT_NE(constants.find(part), std::string::npos) << part << "\n" << constants;
}

}  // namespace ascent

namespace ascent {

// Ctrl-C at a terminal signals the whole foreground process group. gnuplot,
// a member of it, would take the interrupt for the end of one command and
// read the rest of the script as commands, each "invalid" on standard
// error; the program stops gnuplot itself.
TEST(Messages, AnInterruptFromTheTerminalLeavesGnuplotQuiet) {
    const std::string dir = mission_dir("messages_plot_interrupt");
    ASSERT_EQ(run_command(dir, {"fly", "--turn-time", "1.5", "--maxa", "12", "--csv", "t.csv"}).status, 0);
    fs::create_directories(dir + "/fake");
    // gnuplot as far as signals go, and a watcher in its process group that
    // outlives it and notes an interrupt, however soon gnuplot is killed,
    // and, asked by SIGUSR1, that it has handled every signal before that
    // one (Python runs the handlers of pending signals in their numbers' order).
    write_file(dir + "/fake/gnuplot",
               "#!/bin/sh\n"
               "python3 -c 'import signal, time\n"
               "signal.signal(signal.SIGINT, lambda *a: open(\"interrupted\", \"w\").close())\n"
               "signal.signal(signal.SIGUSR1, lambda *a: open(\"asked\", \"w\").close())\n"
               "open(\"listening\", \"w\").close()\n"
               "time.sleep(20)' &\n"
               "echo $! > watcher\n"
               "while [ ! -e listening ]; do sleep 0.01; done\n"
               ": > started\n"
               "cat > /dev/null\n"
               ": > drawing\n"
               "exec sleep 20\n");
    fs::permissions(dir + "/fake/gnuplot", fs::perms::owner_all);
    const std::string path = "PATH=" + dir + "/fake:/usr/bin:/bin";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);  // the group a terminal would signal
        const int err = ::open((dir + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_RDWR);
        if (err < 0 || null < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        char* argv[] = {const_cast<char*>(ASCENT_BINARY), const_cast<char*>("plot"), const_cast<char*>("--csv"),
                        const_cast<char*>("t.csv"), const_cast<char*>("--out"), const_cast<char*>("p.png"), nullptr};
        char* envp[] = {const_cast<char*>(path.c_str()), nullptr};
        ::execve(ASCENT_BINARY, argv, envp);
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // The script written whole: the program waits for the picture.
    ASSERT_TRUE(wait_for([&] { return fs::exists(dir + "/drawing"); })) << "the stand-in for gnuplot never ran";
    ASSERT_TRUE(wait_until_listening(pid, false));
    ::kill(-pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const pid_t watcher = std::atoi(read_file(dir + "/watcher").c_str());
    EXPECT_GT(watcher, 0);
    if (watcher > 0) {
        ::kill(watcher, SIGUSR1);
        EXPECT_TRUE(wait_for([&] { return fs::exists(dir + "/asked"); })) << "the watcher never answered";
    }
    const bool interrupted = fs::exists(dir + "/interrupted");
    if (watcher > 0) ::kill(watcher, SIGKILL);
    ::kill(-pid, SIGKILL);  // whatever of the program's group is left
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status << ": " << read_file(dir + "/.stderr");
    EXPECT_FALSE(interrupted) << "the terminal's interrupt reached gnuplot's group";
    EXPECT_FALSE(fs::exists(dir + "/p.png"));
}

}  // namespace ascent
