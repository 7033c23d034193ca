// The commands under hostile input, output faults and signals, as the
// dialogue is tried in hostile_test: each ends at once with a reported
// run-time error, misuse (64) or 128 + the signal, holds little memory, and
// leaves no file that looks whole and is not.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>

#include "test_support.hpp"

namespace ascent {

using namespace testing;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> fly_args{"fly", "--turn-time", "1.5", "--maxa", "12"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A folder with the data files and output file of a two-run dialogue, and
// a trajectory CSV of fly.
std::string plot_dir(const std::string& name) {
    const std::string dir = mission_dir(name);
    EXPECT_EQ(run_binary(dir, "out.txt\n1.5\n12\nn\n1.5\n11\nn\n-1\n").status, 0);
    EXPECT_EQ(run_command(dir, with(fly_args, {"--csv", "t.csv"})).status, 0);
    return dir;
}

// A stand-in for gnuplot on a PATH of its own: `script` is its body.
std::string fake_gnuplot(const std::string& dir, const std::string& script) {
    fs::create_directories(dir + "/fake");
    write_file(dir + "/fake/gnuplot", "#!/bin/sh\n" + script);
    fs::permissions(dir + "/fake/gnuplot", fs::perms::owner_all);
    return "PATH=" + dir + "/fake:/usr/bin:/bin";
}

bool gnuplot_installed() { return ::access("/usr/bin/gnuplot", X_OK) == 0; }

// One "Runtime error N: ..." line for status N.
void expect_reported(const Outcome& o, const std::string& what) {
    EXPECT_TRUE(std::regex_match(o.error, std::regex("Runtime error " + std::to_string(o.status) + ": [^\r\n]+\r\n")))
        << what << ": status " << o.status << ": " << o.error;
}

}  // namespace

// The program's own files are never an output, whatever profile is flown
// and whatever the command.
TEST(Faults, OwnFilesAreNoOutputOfAnyCommand) {
    const std::string dir = plot_dir("faults_own");
    write_file(dir + "/prof.dat", fixture_profile());
    fs::create_symlink("s1.dat", dir + "/profile.png");
    fs::create_symlink("const_n.pas", dir + "/constants.svg");
    const std::string constants = read_file(dir + "/const_n.pas");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {with(fly_args, {"--profile", "prof.dat", "--out", "s1.dat"}), "s1.dat is the program's own file s1.dat"},
        {with(fly_args, {"--profile", "prof.dat", "--csv", "./s1.dat"}), "./s1.dat is the program's own file s1.dat"},
        {{"payload", "--turn-time", "1.5", "--profile", "prof.dat", "--trajectory-json", "s1.dat"},
         "s1.dat is the program's own file s1.dat"},
        {{"plot", "--csv", "t.csv", "--out", "profile.png"}, "profile.png is the program's own file s1.dat"},
        {{"plot", "--out", "constants.svg"}, "constants.svg is the program's own file const_n.pas"},
    };
    for (const Case& c : cases) {
        const Outcome o = run_command(dir, c.args);
        EXPECT_EQ(o.status, 5) << c.says;
        EXPECT_EQ(o.error, "Runtime error 5: File access denied: " + c.says + "\r\n");
    }
    EXPECT_EQ(read_file(dir + "/s1.dat"), fixture_profile());
    EXPECT_EQ(read_file(dir + "/const_n.pas"), constants);
}

// The vehicle file is read once, before anything is written: an output
// over it, by its name or through a link, would lose the user's file.
TEST(Faults, TheVehicleFileIsNoOutputOfAnyCommand) {
    const std::string dir = mission_dir("faults_vehicle_own");
    const std::string vehicle = "[upper]\nlas = 9000\n";
    write_file(dir + "/vv.toml", vehicle);
    fs::create_symlink("vv.toml", dir + "/link.csv");
    const std::vector<std::string> v{"--vehicle", "vv.toml"};
    struct Case {
        std::vector<std::string> args;
        const char* name;  // as given
    } cases[] = {
        {with(fly_args, with(v, {"--csv", "vv.toml"})), "vv.toml"},
        {with(fly_args, with(v, {"--out", "./vv.toml"})), "./vv.toml"},
        {with(fly_args, with(v, {"--trajectory-json", "link.csv"})), "link.csv"},
        {with(fly_args, with(v, {"--resized", "vv.toml"})), "vv.toml"},
        {with({"--vehicle", "vv.toml"}, with(fly_args, {"--csv", "link.csv"})), "link.csv"},
        {with({"sweep", "--turn-time", "1.5", "--csv", "vv.toml"}, v), "vv.toml"},
        {with({"dispersions", "--turn-time", "1.5", "--maxa", "12", "--runs", "2", "--seed", "1", "--csv", "link.csv"}, v),
         "link.csv"},
        {with({"trade", "--turn-time", "1.5", "--figures", "upper.las", "--csv", "vv.toml"}, v), "vv.toml"},
        {with({"size", "--turn-time", "1.5", "--out", "vv.toml"}, v), "vv.toml"},
    };
    for (const Case& c : cases) {
        const Outcome o = run_command(dir, c.args);
        EXPECT_EQ(o.status, 5) << c.args[0] << " " << c.name;
        EXPECT_EQ(o.error, std::string("Runtime error 5: File access denied: ") + c.name + " is the vehicle file vv.toml\r\n");
        EXPECT_EQ(o.console, "") << c.args[0];
        EXPECT_EQ(read_file(dir + "/vv.toml"), vehicle) << c.args[0] << " " << c.name;
    }
    // The dialogue's output file too.
    const Outcome o = run_command(dir, {"--vehicle", "vv.toml"}, "link.csv\n1.5\n12\nn\n-1\n");
    EXPECT_EQ(o.status, 5);
    EXPECT_EQ(o.error, "Runtime error 5: File access denied: link.csv is the vehicle file vv.toml\r\n");
    EXPECT_EQ(read_file(dir + "/vv.toml"), vehicle);
}

// ulimit -f: the write fails with EFBIG on the error path instead of the
// program dying of SIGXFSZ unflushed.
TEST(Faults, AFileSizeLimitIsADiskWriteError) {
    const std::string dir = plot_dir("faults_fsize");
    struct Case {
        std::vector<std::string> args;
        const char* file;
    } cases[] = {
        {{"plot", "--session", "out.txt", "--out", "p.png"}, "p.png"},  // before fly rewrites the data files
        {with(fly_args, {"--out", "run.txt"}), "run.txt"},
        {{"dispersions", "--turn-time", "1.5", "--maxa", "12", "--runs", "300", "--seed", "1", "--csv", "d.csv"}, "d.csv"},
    };
    for (const Case& c : cases) {
        if (std::string(c.file) == "p.png" && !gnuplot_installed()) continue;
        Invocation how(c.args);
        how.max_file_bytes = 32 * 1024;
        const Outcome o = run_binary(dir, "", how);
        EXPECT_EQ(o.status, 101) << c.file;
        EXPECT_EQ(o.error, std::string("Runtime error 101: Disk write error: ") + c.file + "\r\n");
    }
    EXPECT_FALSE(fs::exists(dir + "/p.png")) << "a picture cut short is left";
}

// An output that fails is not left cut short, nor at 0 bytes in place of
// what the file held: a vehicle file cut inside a table reads back as a
// valid one, a CSV cut or emptied as a study that never flew. The failure
// is still reported; the file keeps its old content, and no temporary stays.
TEST(Faults, AFailedOutputLeavesTheFileAsItWas) {
    const std::string dir = mission_dir("faults_whole");
    const std::string old = "old content\r\n";
    struct Case {
        std::vector<std::string> args;
        std::vector<const char*> kept;
        long max_file_bytes;
    } cases[] = {
        {{"size", "--turn-time", "1.5", "--out", "o.toml"}, {"o.toml"}, 4096},
        {{"sweep", "--turn-time", "1:2:0.01", "--csv", "s.csv"}, {"s.csv"}, 8192},
        {{"trade", "--turn-time", "1.5", "--csv", "t.csv"}, {"t.csv"}, 4096},
        // The table fails first; the exports are not written, or not whole.
        {with(fly_args, {"--out", "run.txt", "--csv", "f.csv", "--trajectory-json", "f.json"}), {"f.csv", "f.json"}, 32 * 1024},
        {with(fly_args, {"--trajectory-json", "big.json"}), {"big.json"}, 64 * 1024},
    };
    for (const Case& c : cases) {
        for (const char* name : c.kept) write_file(dir + "/" + name, old);
        Invocation how(c.args);
        how.max_file_bytes = c.max_file_bytes;
        const Outcome o = run_binary(dir, "", how);
        EXPECT_EQ(o.status, 101) << c.args[0] << ": " << o.error;
        expect_reported(o, c.args[0]);
        for (const char* name : c.kept) EXPECT_EQ(read_file(dir + "/" + name), old) << name;
    }
    // A file that was not there is not made.
    fs::remove(dir + "/o.toml");
    Invocation how({"size", "--turn-time", "1.5", "--out", "o.toml"});
    how.max_file_bytes = 4096;
    EXPECT_EQ(run_binary(dir, "", how).status, 101);
    EXPECT_FALSE(fs::exists(dir + "/o.toml"));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".ascent-"), std::string::npos) << entry.path();
}

// A command that fails makes none of what it was to make: a sizing that
// does not settle, or a run that does not count, leaves the vehicle file it
// would have written as it was (a script that flies it next flies the
// last good one), and says so.
TEST(Faults, ACommandThatFailsLeavesItsOutputAsItWas) {
    const std::string dir = mission_dir("faults_failed_command", shipped_profile());
    const std::string old = "[upper]\nlas = 9000\n";
    struct Case {
        std::vector<std::string> args;
        const char* name;
        const char* says;  // the last line on standard error
    } cases[] = {
        {{"size", "--turn-time", "3.5", "--out", "o.toml"}, "o.toml",
         "ascent size: o.toml is not written: the sizing did not converge.\r\n"},
        // In orbit, but the CPS burns more than it carries.
        {{"fly", "--turn-time", "3.4", "--maxa", "13.437256349743762", "--resized", "r.toml"}, "r.toml",
         "ascent fly: r.toml is not written: the run does not count.\r\n"},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        write_file(path, old);
        Outcome o = run_command(dir, c.args);
        EXPECT_EQ(o.status, 1) << c.name << ": " << o.error;
        EXPECT_EQ(read_file(path), old) << c.name;
        ASSERT_GE(o.error.size(), std::strlen(c.says)) << o.error;
        EXPECT_EQ(o.error.substr(o.error.size() - std::strlen(c.says)), c.says) << o.error;
        fs::remove(path);
        o = run_command(dir, c.args);
        EXPECT_EQ(o.status, 1) << c.name;
        EXPECT_FALSE(fs::exists(path)) << c.name;
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".ascent-"), std::string::npos) << entry.path();
}

// Written whole, an output keeps what a file in its place was: its mode,
// the link that leads to it, the device it is.
TEST(Faults, AWholeOutputReplacesOnlyWhatItShould) {
    const std::string dir = mission_dir("faults_whole_kinds");
    fs::create_directory(dir + "/real");
    write_file(dir + "/real/s.csv", "old\r\n");
    fs::permissions(dir + "/real/s.csv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/s.csv", dir + "/link.csv");
    ASSERT_EQ(run_command(dir, {"sweep", "--turn-time", "1.5", "--csv", "link.csv"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir + "/link.csv"));
    EXPECT_EQ(read_file(dir + "/real/s.csv").rfind("turn_time_s,", 0), 0u);
    EXPECT_EQ(fs::status(dir + "/real/s.csv").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A device is written, not replaced by a file.
    Outcome o = run_command(dir, {"sweep", "--turn-time", "1.5", "--csv", "/dev/null"});
    EXPECT_EQ(o.status, 0) << o.error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    o = run_command(dir, {"size", "--turn-time", "1.5", "--out", "/dev/full"});
    EXPECT_EQ(o.status, 101);
    EXPECT_EQ(o.error, "Runtime error 101: Disk write error: /dev/full\r\n");
    // A file that may not be written is refused, not replaced.
    if (::geteuid() != 0) {
        write_file(dir + "/ro.csv", "old\r\n");
        fs::permissions(dir + "/ro.csv", fs::perms::owner_read);
        o = run_command(dir, {"sweep", "--turn-time", "1.5", "--csv", "ro.csv"});
        EXPECT_EQ(o.status, 5);
        EXPECT_EQ(read_file(dir + "/ro.csv"), "old\r\n");
    }
}

// A name of raw bytes cannot rewrite the terminal it is reported on.
TEST(Faults, NonPrintableBytesOfANameAreEscaped) {
    const std::string dir = mission_dir("faults_escape");
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"no\x1b[2Jwhere/x.txt", "no\\x1b[2Jwhere/x.txt"},
        {"no\xe9where/x.txt", "no\\xe9where/x.txt"},         // Latin-1, not UTF-8
        {"no\xc2\x9bwhere/x.txt", "no\\xc2\\x9bwhere/x.txt"},  // a C1 control in UTF-8
        {"nowh\xc3\xa9re/x.txt", "nowh\xc3\xa9re/x.txt"},      // UTF-8 prints as it is
    };
    for (const Case& c : cases) {
        Outcome o = run_command(dir, with(fly_args, {"--out", c.name}));
        EXPECT_EQ(o.status, 3);
        EXPECT_EQ(o.error, "Runtime error 3: Path not found: " + c.shown + "\r\n");
        o = run_command(dir, {"dispersions", "--summarize", c.name});
        EXPECT_EQ(o.error, "Runtime error 3: Path not found: " + c.shown + "\r\n");
    }
}

// A profile's faults are named with the file, the line and why; the
// dialogue keeps its own words for them.
TEST(Faults, ProfileThrustsBeyondAnyEngineAreRefused) {
    std::string negative = fixture_profile();
    const std::size_t at = negative.find("\n60 ") + 1;
    negative.replace(at, negative.find('\n', at) - at, "60 -1e7");
    struct Case {
        const char* name;
        std::string profile;
        std::string says;  // after "Invalid data: " or "Invalid numeric format: "
    } cases[] = {
        {"below 0", negative, "s1.dat line 60: a thrust below 0 N"},
        {"1e308 first", "1 1e308\n" + fixture_profile().substr(fixture_profile().find('\n') + 1),
         "s1.dat line 1: a thrust beyond 1e10 N, more than any engine gives"},
        {"not two numbers", "1 x\n", "s1.dat line 1"},
    };
    for (const Case& c : cases) {
        const std::string dir = mission_dir("faults_thrust", c.profile);
        Outcome o = run_command(dir, with(fly_args, {"--csv", "t.csv", "--trajectory-json", "t.json"}));
        EXPECT_EQ(o.status, 106) << c.name;
        EXPECT_EQ(o.error, "Runtime error 106: Invalid data: " + c.says +
                               (std::string(c.name) == "not two numbers" ? ": not a time and a thrust" : "") + "\r\n");
        // A trajectory cut short is no CSV; the JSON says so by its null result.
        EXPECT_FALSE(fs::exists(dir + "/t.csv")) << c.name;
        EXPECT_NE(read_file(dir + "/t.json").find("\"result\":null"), std::string::npos) << c.name;
        o = run_binary(dir, "\n1.5\n12\nn\n-1\n");
        EXPECT_EQ(o.status, 106) << c.name;
        EXPECT_EQ(o.error, "Runtime error 106: Invalid numeric format: " + c.says + "\r\n");
    }
}

TEST(Faults, ATurnBeyondTheProfileIsSaidSoBeforeFlying) {
    const std::string dir = mission_dir("faults_turn");
    const std::string beyond = ": the turn would end after the thrust profile s1.dat, whose last record is at 130 s\n";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"fly", "--turn-time", "1e9", "--maxa", "8", "--csv", "t.csv"}, "ascent: --turn-time 1e+09" + beyond},
        {{"solve", "--turn-time", "128"}, "ascent: --turn-time 128" + beyond},
        {{"sweep", "--turn-time", "100:200:50"}, "ascent: --turn-time 200" + beyond},
        {{"dispersions", "--turn-time", "129", "--maxa", "8", "--runs", "2", "--seed", "1"}, "ascent: --turn-time 129" + beyond},
        // Fits the file, but not after the vertical rise.
        {{"fly", "--turn-time", "127", "--maxa", "8"}, "ascent: --turn-time 127" + beyond},
    };
    for (const Case& c : cases) {
        const Outcome o = run_command(dir, c.args);
        EXPECT_EQ(o.status, 64) << c.says;
        EXPECT_EQ(o.error.substr(0, o.error.find('\n') + 1), c.says);
        EXPECT_EQ(o.console, "");
    }
    EXPECT_FALSE(fs::exists(dir + "/t.csv"));
}

// The turn starts at the pitch-over, 8 s after ignition on the shipped
// profile, and the booster reads one record after it: turns from about 139 s
// fit the profile's 150 s only without the rise, and are refused before
// anything is flown or any file touched, as the turns beyond it are.
TEST(Faults, ATurnThatFitsTheProfileOnlyWithoutTheRiseIsRefusedBeforeFlying) {
    const std::string dir = mission_dir("faults_turn_rise", shipped_profile());
    write_file(dir + "/keep.csv", "kept\r\n");
    const std::string beyond = ": the turn would end after the thrust profile s1.dat, whose last record is at 150 s\n";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"fly", "--turn-time", "140", "--maxa", "8", "--csv", "keep.csv"}, "ascent: --turn-time 140" + beyond},
        {{"fly", "--turn-time", "138.95", "--maxa", "8"}, "ascent: --turn-time 138.95" + beyond},
        {{"sweep", "--turn-time", "1:139:1", "--csv", "keep.csv"}, "ascent: --turn-time 139" + beyond},
        {{"solve", "--turn-time", "147.5"}, "ascent: --turn-time 147.5" + beyond},
        {{"dispersions", "--turn-time", "145", "--maxa", "8", "--runs", "2", "--seed", "1", "--csv", "keep.csv"},
         "ascent: --turn-time 145" + beyond},
    };
    for (const Case& c : cases) {
        const Outcome o = run_command(dir, c.args);
        EXPECT_EQ(o.status, 64) << c.says;
        EXPECT_EQ(o.error.substr(0, o.error.find('\n') + 1), c.says);
        EXPECT_EQ(o.console, "");
    }
    EXPECT_EQ(read_file(dir + "/keep.csv"), "kept\r\n");
    // The last turn that fits flies through the booster phase.
    const Outcome o = run_command(dir, {"fly", "--turn-time", "138.9", "--maxa", "8"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.error, "Error! Vehicle hit the ground.\r\n");
    // A profile that ends after the turn but before the separation is its
    // end, said before anything is written.
    write_file(dir + "/short.dat", shipped_profile().substr(0, shipped_profile().find("\n126.0 ") + 1));
    const Outcome short_profile = run_command(dir, {"fly", "--turn-time", "3", "--maxa", "8", "--profile", "short.dat"});
    EXPECT_EQ(short_profile.status, 100);
    EXPECT_EQ(short_profile.console, "");
    EXPECT_EQ(short_profile.error,
              "Runtime error 100: Read past end of file: short.dat: the flight needs thrust after its last record at 125 s\r\n");
}

// gnuplot's faults: it cannot start, it writes no whole picture, the
// picture cannot be written. None leaves a picture behind.
TEST(Faults, PlotLeavesNoPictureThatIsNotWhole) {
    const std::string dir = plot_dir("faults_plot");
    struct Case {
        const char* name;
        std::string gnuplot;  // the stand-in's body, or "" for the real one
        std::vector<std::string> args;
        int max_open_files;
        int status;
        std::string says;
    } cases[] = {
        {"cut short", "cat > /dev/null; printf '\\211PNG\\r\\n\\032\\n'\n", {"plot", "--out", "p.png"}, 0, 1,
         "ascent plot: gnuplot drew no whole picture; p.png is not written\r\n"},
        {"nothing drawn", "cat > /dev/null\n", {"plot", "--out", "p.svg"}, 0, 1,
         "ascent plot: gnuplot drew no whole picture; p.svg is not written\r\n"},
        {"no descriptors for the pipes", "exit 9\n", {"plot", "--out", "p.png"}, 4, 1, ""},
        {"a full disk", "", {"plot", "--csv", "t.csv", "--out", "full.png"}, 0, 101,
         "Runtime error 101: Disk write error: full.png\r\n"},
    };
    fs::create_symlink("/dev/full", dir + "/full.png");
    for (const Case& c : cases) {
        if (c.gnuplot.empty() && !gnuplot_installed()) continue;
        // The sanitizer runtime needs descriptors of its own.
        if (c.max_open_files > 0 && sanitized) continue;
        const std::string path = c.gnuplot.empty() ? "PATH=/usr/bin:/bin" : fake_gnuplot(dir, c.gnuplot);
        Outcome o;
        if (c.max_open_files > 0) {
            write_file(dir + "/.stdin", "");
            // The environment is the test's: put the stand-in first on its PATH.
            const std::string saved = std::getenv("PATH");
            ::setenv("PATH", path.substr(5).c_str(), 1);
            o = finish_binary(start_binary(dir, dir + "/.stdin", c.max_open_files, c.args), dir);
            ::setenv("PATH", saved.c_str(), 1);
            EXPECT_EQ(o.error.rfind("ascent plot: could not start " + dir + "/fake/gnuplot; p.png is not written\r\n", 0), 0u)
                << o.error;
        } else {
            o = run_binary(dir, "", Invocation(c.args, {path}));
            EXPECT_EQ(o.error, c.says) << c.name;
        }
        EXPECT_EQ(o.status, c.status) << c.name;
        EXPECT_FALSE(fs::exists(dir + "/p.png")) << c.name;
        EXPECT_FALSE(fs::exists(dir + "/p.svg")) << c.name;
    }
}

// A signal while gnuplot draws stops it at once, removes the picture and
// ends with 128 + the signal.
TEST(Faults, ASignalStopsGnuplotAndRemovesThePicture) {
    const std::string dir = plot_dir("faults_plot_signal");
    // Reads the script, then draws for far longer than the test waits; it
    // notes when it has begun.
    const std::string path = fake_gnuplot(dir, "cat > /dev/null\nprintf '\\211PNG'\n: > drawing\nexec sleep 60\n");
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        fs::remove(dir + "/drawing");
        write_file(dir + "/.stdin", "");
        const std::string saved = std::getenv("PATH");
        ::setenv("PATH", path.substr(5).c_str(), 1);
        const pid_t pid = start_binary(dir, dir + "/.stdin", 0, {"plot", "--session", "out.txt", "--out", "p.png"});
        ::setenv("PATH", saved.c_str(), 1);
        ASSERT_TRUE(wait_until_listening(pid, false));
        EXPECT_TRUE(wait_for([&] { return fs::exists(dir + "/drawing") && fs::exists(dir + "/p.png"); }));
        ::kill(pid, sig);
        const Outcome o = finish_binary(pid, dir, 10);  // gnuplot alone would take a minute
        EXPECT_EQ(o.status, 128 + sig);
        EXPECT_EQ(o.error, "");
        EXPECT_FALSE(fs::exists(dir + "/p.png")) << sig;
    }
}

// What plot and dispersions --summarize read is as hostile as any profile
// or answer: endless, huge, binary or cut, it is refused as it is read.
TEST(Faults, HostileInputsToPlotAndSummarize) {
    const std::string dir = plot_dir("faults_hostile");
    const std::string path = fake_gnuplot(dir, "cat > /dev/null; exit 9\n");  // never reached
    ASSERT_EQ(run_command(dir, {"dispersions", "--turn-time", "1.5", "--maxa", "12", "--runs", "4", "--seed", "1", "--csv",
                                "d.csv"})
                  .status,
              0);
    ASSERT_EQ(run_command(dir, {"sweep", "--turn-time", "1.5", "--csv", "s.csv"}).status, 0);
    const std::string d_csv = read_file(dir + "/d.csv"), t_csv = read_file(dir + "/t.csv"), s_csv = read_file(dir + "/s.csv");
    const std::string t_header = t_csv.substr(0, t_csv.find("\r\n") + 2);
    // A step back to the start, row after row: nothing is kept of them.
    // (Fields short enough for the strings to hold them in place, so that
    // a sanitizer's quarantine of freed blocks does not count as memory.)
    std::string back_row = "0,back";
    for (std::size_t k = std::count(t_header.begin(), t_header.end(), ',') - 2; k > 0; --k) back_row += ",0.000000000000";
    back_row.append(",").append(14, 'x').append("\r\n");
    const std::string long_line = "1.00 1" + std::string(1000, ' ') + "\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* fifo;  // written by a second process without end, or null
        std::string head, body;
        int status;
        std::string says;  // the start of the error line
    } cases[] = {
        {"200 MiB of line breaks", {"plot", "--data", "lf"}, "lf/speed.dat", "", "\n", 106,
         "Runtime error 106: Invalid data: lf/speed.dat line 1: not a time and a value"},
        {"endless long lines", {"plot", "--data", "long"}, "long/speed.dat", "", long_line, 106,
         "Runtime error 106: Invalid data: long/speed.dat: larger than 64 MiB"},
        {"an endless trajectory", {"plot", "--csv", "t.fifo"}, "t.fifo", t_header, back_row,
         106, "Runtime error 106: Invalid data: t.fifo: larger than 64 MiB"},
        {"an endless session", {"plot", "--session", "s.fifo"}, "s.fifo", "", "Turn time (s)?  1.500\r\n", 106,
         "Runtime error 106: Invalid data: s.fifo: larger than 64 MiB"},
        {"endless rows of a study", {"dispersions", "--summarize", "d.fifo"}, "d.fifo", d_csv, "\r\n", 106,
         "Runtime error 106: Invalid data: d.fifo line 6: 1 fields, not 33"},
        {"zero bytes to summarize", {"dispersions", "--summarize", "/dev/zero"}, nullptr, "", "", 106,
         "Runtime error 106: Invalid data: /dev/zero line 1: a field is too long"},
        {"zero bytes of a study to plot", {"plot", "--dispersions", "/dev/zero"}, nullptr, "", "", 106,
         "Runtime error 106: Invalid data: /dev/zero line 1: a field is too long"},
        {"a cut sweep to plot", {"plot", "--sweep", "cut_sweep.csv"}, nullptr, "", "", 106,
         "Runtime error 106: Invalid data: cut_sweep.csv line 2: the last record has no line end: the file is cut short"},
        {"binary", {"dispersions", "--summarize", "bin.csv"}, nullptr, "", "", 106,
         "Runtime error 106: Invalid data: bin.csv line 1: "},
        {"a folder", {"dispersions", "--summarize", "lf"}, nullptr, "", "", 5, "Runtime error 5: File access denied: lf"},
        {"a folder to plot", {"plot", "--csv", "lf"}, nullptr, "", "", 5, "Runtime error 5: File access denied: lf"},
        {"a cut trajectory", {"plot", "--csv", "cut.csv"}, nullptr, "", "", 106,
         "Runtime error 106: Invalid data: cut.csv line "},
    };
    for (const char* folder : {"lf", "long"}) {
        fs::create_directory(dir + "/" + folder);
        for (const char* data : {"height.dat", "accel.dat", "dynpres.dat"})
            fs::copy_file(dir + "/" + data, dir + "/" + folder + "/" + data);
    }
    write_file(dir + "/bin.csv", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    write_file(dir + "/cut.csv", t_csv.substr(0, t_csv.size() - 3));
    write_file(dir + "/cut_sweep.csv", s_csv.substr(0, s_csv.size() - 1));
    for (const Case& c : cases) {
        pid_t writer = -1;
        if (c.fifo != nullptr) {
            ASSERT_EQ(::mkfifo((dir + "/" + c.fifo).c_str(), 0644), 0) << c.name;
            writer = start_writer(dir + "/" + c.fifo, c.head, c.body);
        }
        write_file(dir + "/.stdin", "");
        const std::string saved = std::getenv("PATH");
        ::setenv("PATH", path.substr(5).c_str(), 1);
        const Outcome o = finish_binary(start_binary(dir, dir + "/.stdin", 0, c.args), dir, 20);
        ::setenv("PATH", saved.c_str(), 1);
        if (writer > 0) stop_writer(writer);
        if (c.fifo != nullptr) fs::remove(dir + "/" + c.fifo);
        EXPECT_EQ(o.status, c.status) << c.name << ": " << o.error;
        EXPECT_EQ(o.error.rfind(c.says, 0), 0u) << c.name << ": " << o.error;
        expect_reported(o, c.name);
        EXPECT_LT(o.peak_kb, peak_limit_kb()) << c.name;
        EXPECT_FALSE(fs::exists(dir + "/ascent.png")) << c.name;
    }
}

}  // namespace ascent
