// The dispersions command, run as a process on the tests' own profile.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <cstdio>

#include "analysis/sweep.hpp"
#include "environment/thrust_profile.hpp"
#include "app/library.hpp"
#include "io/shortest.hpp"
#include "io/signals.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// Runs the built program as a child process in a mission directory made for each test, then
// compares its exit status, console, standard error and CSV files with exact expected text. The
// dispersions tests build on study(), which supplies a common command line, and check that thread
// count, lanes, shards and resumption leave the bytes unchanged. The interruption tests go through
// two helpers that start a command, wait for a sign of progress, signal it and collect what it
// left. The sweep tests do the same for turn times, and two of them also call the library in
// process. Later steps in a test often read CSV files written by earlier ones, so the order inside
// a test matters.
const std::string golden_dir = std::string(ASCENT_SOURCE_DIR) + "/tests/golden/";

// Puts the written-law flight options first and the caller's after them. Cases that need those
// options absent or different, such as a missing --turn-time, spell out their whole command line
// instead.
std::vector<std::string> study(std::vector<std::string> more) {
    std::vector<std::string> args = {"dispersions", "--turn-time", "1.5", "--maxa", "12"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

}  // namespace

// With each sigma at zero, every factor has to come out as exactly 1, so all three runs must
// reproduce the single flight of the fly command to the last bit.
TEST(DispersionsCommand, ZeroSigmasRepeatTheFlyCommandExactly) {
    const std::string dir = mission_dir("disp_zero");
    Outcome fly = run_command(dir, {"fly", "--turn-time", "1.5", "--maxa", "12", "--json"});
    ASSERT_EQ(fly.status, 0) << fly.error;
    const auto j = nlohmann::json::parse(fly.console);
    // The numbers are compared below as equal doubles, not within a tolerance, so the CSV must
    // carry enough digits to read back to the value that fly put in its JSON.
    Outcome o = run_command(dir, study({"--runs", "3", "--seed", "9", "--sigma", "all=0", "--csv", "z.csv", "--exact"}));
    ASSERT_EQ(o.status, 0) << o.error;
    const auto lines = lines_of(read_file(dir + "/z.csv"));
    // A header and one row for each of the three runs.
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::string> header = csv_fields(lines[0]);
    // Finds a field by its header name, so columns can move without breaking the test.
    auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = csv_fields(lines[i]);
        ASSERT_EQ(f.size(), header.size());
        EXPECT_EQ(f[column("outcome")], "completed");
        // Compared as text: a factor of one must be written as a bare 1, not as 1.0 or a value
        // close to it.
        for (const char* factor : {"booster_thrust", "core_ve", "drag", "density"}) EXPECT_EQ(f[column(factor)], "1");
        for (const char* key : {"perigee_km", "apogee_km", "average_km", "sc_m_kg", "cps_propellant_left_kg",
                                "qmax_pa", "amax_mps2"})
            EXPECT_EQ(full_number(f[column(key)]), j[key].get<double>()) << key;
        // The CSV numbers the interfaces from 1 and the JSON array from 0: fmax1_n pairs with
        // interface_forces[0], and fmax4_n with interface_forces[3].
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(full_number(f[column("fmax" + std::to_string(k + 1) + "_n")]),
                      j["interface_forces"][k]["max_force_n"].get<double>());
    }
}

// Takes the console and CSV of a one-thread study as the reference, then demands the same bytes
// from four threads, from four merged shards and from the reference's own CSV summarized again.
TEST(DispersionsCommand, OneSeedGivesTheSameBytesOnAnyThreadsAndShards) {
    const std::string dir = mission_dir("disp_same");
    const std::vector<std::string> base = study({"--runs", "30", "--seed", "11"});
    // Appends to the common study and returns its console. The status check is an EXPECT because
    // ASSERT returns without a value, which a lambda returning a string does not allow.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> a = base;
        a.insert(a.end(), more.begin(), more.end());
        Outcome o = run_command(dir, a);
        EXPECT_EQ(o.status, 0) << o.error;
        return o.console;
    };
    // The CSV names differ between the runs being compared, so the console must not mention the
    // file it wrote.
    const std::string one = with({"--jobs", "1", "--csv", "one.csv"});
    EXPECT_EQ(with({"--jobs", "4", "--csv", "four.csv"}), one);
    EXPECT_EQ(read_file(dir + "/four.csv"), read_file(dir + "/one.csv"));
    const std::string one_json = with({"--jobs", "1", "--json"});

    // Shard k/4 takes runs k, k+4, k+8 and so on. Of 30 runs, shards 0 and 1 get 8 each and shards
    // 2 and 3 get 7 each, so the shards are deliberately of unequal size.
    for (const char* k : {"0", "1", "2", "3"})
        with({"--shard", std::string(k) + "/4", "--csv", std::string("part") + k + ".csv"});
    // The files are named out of order: the summary must depend on the run numbers in the rows,
    // not on the order of the arguments.
    Outcome merged = run_command(dir, {"dispersions", "--summarize", "part2.csv", "part0.csv", "part3.csv", "part1.csv"});
    EXPECT_EQ(merged.status, 0) << merged.error;
    EXPECT_EQ(merged.console, one);
    merged =
        run_command(dir, {"dispersions", "--summarize", "part1.csv", "part0.csv", "part3.csv", "part2.csv", "--json"});
    EXPECT_EQ(merged.console, one_json);
    EXPECT_EQ(run_command(dir, {"dispersions", "--summarize", "one.csv"}).console, one);

    // Another seed has to change the rows; otherwise the equalities above would also hold for a
    // program that ignored its seed.
    ASSERT_EQ(run_command(dir, study({"--runs", "30", "--seed", "12", "--csv", "other.csv"})).status, 0);
    EXPECT_NE(read_file(dir + "/other.csv"), read_file(dir + "/one.csv"));
    EXPECT_EQ(lines_of(read_file(dir + "/other.csv")).size(), 31u);
}

// Every --lanes the option takes gives the default's bytes, for the written
// law, guidance and payload's searches alike.
TEST(DispersionsCommand, EveryLaneCountGivesTheSameBytes) {
    // Each study is flown once without --lanes as the reference, then once for each count from 1
    // to 8.
    const std::string dir = mission_dir("disp_lanes");
    const std::vector<std::string> studies[] = {
        study({"--runs", "20", "--seed", "3", "--csv", "lanes.csv"}),
        {"dispersions", "--turn-time", "1.5", "--guidance", "orbit", "--orbit", "200x200", "--runs", "20", "--seed", "3",
         "--csv", "lanes.csv"},
        {"payload", "--turn-time", "1.5", "--guidance", "orbit", "--orbit", "200x200", "--runs", "6", "--seed", "3",
         "--json"},
    };
    for (const std::vector<std::string>& args : studies) {
        // Removed before each run, so that a command that wrote no CSV cannot pass on the one left
        // by the run before it.
        std::filesystem::remove(dir + "/lanes.csv");
        const Outcome plain = run_command(dir, args);
        ASSERT_EQ(plain.status, 0) << plain.error;
        // The payload study is given no --csv, so an empty string stands for no file and skips the
        // CSV comparison below.
        const std::string csv = args[0] == "payload" ? "" : read_file(dir + "/lanes.csv");
        for (int lanes = 1; lanes <= 8; ++lanes) {
            std::vector<std::string> with = args;
            with.insert(with.end(), {"--lanes", std::to_string(lanes)});
            std::filesystem::remove(dir + "/lanes.csv");
            const Outcome o = run_command(dir, with);
            // args[4] tells the two dispersions studies apart in a failure message: it is 12 for
            // the written law and orbit for guidance.
            const std::string what = args[0] + " " + args[4] + " --lanes " + std::to_string(lanes);
            ASSERT_EQ(o.status, 0) << what << ": " << o.error;
            EXPECT_EQ(o.console, plain.console) << what;
            if (!csv.empty()) {
                EXPECT_EQ(read_file(dir + "/lanes.csv"), csv) << what;
            }
        }
    }
}

// Pins the whole console text of a small study, so any change of wording, spacing or rounding
// shows here. A study that flies all its runs must also leave standard error empty.
TEST(DispersionsCommand, SummaryBytes) {
    const std::string dir = mission_dir("disp_golden");
    Outcome o = run_command(dir, study({"--runs", "20", "--seed", "1"}));
    ASSERT_EQ(o.status, 0) << o.error;
    EXPECT_EQ(o.error, "");
    // Setting the variable to any value, even an empty one, rewrites the golden file in the source
    // tree first; the comparison below then reads back what was just written.
    if (std::getenv("ASCENT_UPDATE_GOLDEN") != nullptr) write_file(golden_dir + "dispersions_summary.txt", o.console);
    EXPECT_EQ(o.console, read_file(golden_dir + "dispersions_summary.txt"))
        << "differs from tests/golden/dispersions_summary.txt";
}

// A sigma of 300% on all factors drives more than half of the 40 runs to be abandoned, yet the
// command still succeeds, counts them and gives each one a row.
TEST(DispersionsCommand, RunsThatFailAreCountedNotFatal) {
    const std::string dir = mission_dir("disp_fail");
    Outcome o = run_command(dir, study({"--runs", "40", "--seed", "3", "--sigma", "all=300%", "--csv", "f.csv"}));
    ASSERT_EQ(o.status, 0) << o.error;
    const auto lines = lines_of(o.console);
    ASSERT_GT(lines.size(), 5u);
    // Abandoned runs count as flown, so the total stays at 40 of 40.
    EXPECT_EQ(lines[1], "Runs:              40 of 40");
    const auto abandoned_line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Abandoned: ", 0) == 0; });
    ASSERT_NE(abandoned_line, lines.end());
    // The label with its colon and space is 11 characters long; atoi skips any padding before the
    // number and stops at the first character that is not a digit.
    const int abandoned = std::atoi(abandoned_line->substr(11).c_str());
    EXPECT_GT(abandoned, 20);
    EXPECT_EQ(lines_of(read_file(dir + "/f.csv")).size(), 41u);
}

// Each case must end with status 64, name the offending option on standard error and print nothing
// on the console.
TEST(DispersionsCommand, MisuseNamesTheOption) {
    const std::string dir = mission_dir("disp_misuse");
    // Runs and shards are numbered from 0, which sets the edges tried here: 4/4 is one past the
    // last shard, and run 100 one past the last of 100. Shard 1/3 of 10 runs holds runs 1, 4 and
    // 7, so --from-run 8 leaves it nothing to fly.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"dispersions"}, "--turn-time"},
        {{"dispersions", "--turn-time", "3", "--maxa", "8", "--runs", "5"}, "--seed"},
        {study({"--runs", "0", "--seed", "1"}), "--runs"},
        {study({"--runs", "5", "--seed", "-1"}), "--seed"},
        {study({"--runs", "5", "--seed", "1", "--sigma", "thrust=1%"}), "--sigma"},
        {study({"--runs", "5", "--seed", "1", "--sigma", "drag=-5%"}), "--sigma"},
        {study({"--runs", "5", "--seed", "1", "--sigma", "booster-thrust=1"}),
         "--sigma: a sigma of 1 is 100% or more; write 1% for one per cent"},
        {study({"--runs", "5", "--seed", "1", "--shard", "4/4"}), "--shard"},
        {{"dispersions", "--summarize", "a.csv", "--seed", "1"}, "--summarize"},
        // A resumption with nothing left to fly is a number mistyped, not an empty study.
        {study({"--runs", "100", "--seed", "1", "--from-run", "1000"}), "--from-run 1000: the study's runs are 0 to 99"},
        {study({"--runs", "100", "--seed", "1", "--from-run", "100", "--csv", "no.csv"}),
         "--from-run 100: the study's runs are 0 to 99"},
        {study({"--runs", "10", "--seed", "1", "--shard", "1/3", "--from-run", "8"}),
         "--from-run 8: shard 1/3 has no run from it on"},
    };
    for (const Case& c : cases) {
        Outcome o = run_command(dir, c.args);
        EXPECT_EQ(o.status, 64) << c.args.back();
        EXPECT_NE(o.error.find(c.says), std::string::npos) << o.error;
        EXPECT_EQ(o.console, "");
    }
    // The one case that names no.csv is refused without leaving a file behind, so a mistyped
    // resumption creates no empty CSV.
    EXPECT_FALSE(std::filesystem::exists(dir + "/no.csv"));
}

// Starts a long command that writes the CSV `csv`, signals it once the
// file holds `rows` rows and waits for it.
Outcome signalled_after_rows(const std::string& dir, const std::vector<std::string>& args, const std::string& csv,
                             std::size_t rows, int sig) {
    // A CSV left by an earlier call under the same name would meet the row count at once, and the
    // signal would come before the new process had written anything.
    std::filesystem::remove(dir + "/" + csv);
    const pid_t pid = start_binary(dir, "/dev/null", 0, args);
    EXPECT_TRUE(wait_until_listening(pid, false));
    // Strictly more lines than rows, because the header is a line too: for one row the file must
    // hold two lines.
    EXPECT_TRUE(wait_for([&] { return lines_in(dir + "/" + csv) > rows; })) << csv << " never had " << rows << " rows";
    ::kill(pid, sig);
    Outcome o = finish_binary(pid, dir, 60);
    o.console = read_file(dir + "/.stdout");
    return o;
}

// Starts a long command with its standard error on a terminal, signals it
// once its progress line counts `done` finished and waits for it.
Outcome signalled_after_progress(const std::string& dir, const std::vector<std::string>& args, const std::string& what,
                                 long done, int sig) {
    Terminal err;
    const pid_t pid = start_binary(dir, "/dev/null", 0, args, err.writer);
    // The child must be started first, since it is handed this writer as its standard error; the
    // parent gives up its own end only afterwards.
    err.close_writer();
    EXPECT_TRUE(wait_until_listening(pid, false));
    // The progress line counts finished work and has no header, so here the count may equal the
    // number asked for, unlike the CSV's line count.
    EXPECT_TRUE(wait_for([&] { return err.progress(what) >= done; })) << what << " never showed " << done << " done";
    ::kill(pid, sig);
    Outcome o = finish_binary(pid, dir, 60);
    o.console = read_file(dir + "/.stdout");
    return o;
}

// An interrupted study must still print a summary and leave a CSV holding an unbroken run of rows
// from run 0. Two million runs are asked for so that the signal finds work still going on.
TEST(DispersionsCommand, ASignalKeepsTheFinishedPrefixAndItsSummary) {
    const std::string dir = mission_dir("disp_signal");
    // The exit status is 128 plus the signal number: 128 + 2 = 130 for SIGINT and 128 + 15 = 143
    // for SIGTERM.
    for (auto [sig, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        const Outcome o = signalled_after_rows(
            dir, study({"--runs", "2000000", "--seed", "4", "--jobs", "2", "--csv", "cut.csv"}), "cut.csv", 1, sig);
        ASSERT_EQ(o.status, status) << o.error;
        const auto lines = lines_of(o.console);
        ASSERT_GT(lines.size(), 3u);
        const std::string head = "Interrupted after ";
        ASSERT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
        // Where the signal falls is not known beforehand, so n is read from the program's own
        // message and all later expectations are built from it.
        const long n = std::atol(lines[0].c_str() + head.size());
        ASSERT_GT(n, 0);
        // Without shards, the n finished runs are 0 to n-1, so the first unfinished run has the
        // number n. After 57 runs the line names run 57 and --from-run 57.
        EXPECT_EQ(lines[0], head + std::to_string(n) +
                                " of 2000000 runs: the summary and the CSV hold the runs before the first unfinished one, run " +
                                std::to_string(n) + "; --from-run " + std::to_string(n) + " flies the rest.");
        char runs[64];
        // The count is padded to ten characters to match the summary's column. It stands at index
        // 2, one lower than in an undisturbed study, because the interruption line comes first.
        std::snprintf(runs, sizeof runs, "Runs:      %10ld of 2000000", n);
        EXPECT_EQ(lines[2], runs);
        // A header and rows 0 .. n-1, each whole.
        const std::string csv = read_file(dir + "/cut.csv");
        ASSERT_EQ(csv.substr(csv.size() - 2), "\r\n");
        const auto rows = lines_of(csv);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(n) + 1);
        const std::size_t columns = csv_fields(rows[0]).size();
        // Each row must be as wide as the header and carry the next run number, which rules out a
        // torn row, a gap, a repeat or rows out of order.
        for (long i = 1; i <= n; ++i) {
            const auto f = csv_fields(rows[static_cast<std::size_t>(i)]);
            ASSERT_EQ(f.size(), columns) << rows[static_cast<std::size_t>(i)];
            ASSERT_EQ(f[0], std::to_string(i - 1));
        }
    }
}

// Builds the interrupted file by hand from a whole study, so that the cut falls at a known run,
// then checks that the two parts summarize to the same bytes as the whole.
TEST(DispersionsCommand, TheRestOfAnInterruptedStudyFliesFromItsFirstMissingRun) {
    const std::string dir = mission_dir("disp_rest");
    const Outcome whole = run_command(dir, study({"--runs", "40", "--seed", "6", "--csv", "whole.csv"}));
    ASSERT_EQ(whole.status, 0) << whole.error;
    // What a study interrupted after 17 runs leaves.
    const auto lines = lines_of(read_file(dir + "/whole.csv"));
    std::string cut;
    // Index 0 is the header, so indexes 0 to 17 give the header and runs 0 to 16. The line ends
    // are put back because lines_of drops them, and the merge refuses a last record without one.
    for (std::size_t i = 0; i <= 17; ++i) cut += lines[i] + "\r\n";
    write_file(dir + "/cut.csv", cut);
    ASSERT_EQ(run_command(dir, study({"--runs", "40", "--seed", "6", "--from-run", "17", "--csv", "rest.csv"})).status, 0);
    // A header and the 23 runs from 17 to 39.
    EXPECT_EQ(lines_of(read_file(dir + "/rest.csv")).size(), 24u);
    const Outcome merged = run_command(dir, {"dispersions", "--summarize", "cut.csv", "rest.csv"});
    EXPECT_EQ(merged.status, 0) << merged.error;
    EXPECT_EQ(merged.console, whole.console);
    // With a shard too: its runs from 17 on.
    ASSERT_EQ(run_command(dir, study({"--runs", "40", "--seed", "6", "--shard", "1/3", "--from-run", "17", "--csv", "r1.csv"})).status, 0);
    // Run 17 does not belong to shard 1/3, which holds 1, 4, 7 and so on, so the shard starts at
    // its next own run, 19.
    const auto r1 = lines_of(read_file(dir + "/r1.csv"));
    ASSERT_EQ(r1.size(), 8u);  // 19, 22, ..., 37
    EXPECT_EQ(csv_fields(r1[1])[0], "19");
    // Run 19 is at index 20 of the whole study's lines, after the header, and must be the same row
    // byte for byte: a run does not depend on which shard or resumption flew it.
    EXPECT_EQ(r1[1], lines[20]);
}

// A shard counts its own runs; the line names the run to resume at, and
// the two files then hold the shard's rows, each once.
TEST(DispersionsCommand, AnInterruptedShardResumesAtTheRunItNames) {
    const std::string dir = mission_dir("disp_shard_rest");
    // Long enough that the signal after its first row finds the shard in flight.
    const std::vector<std::string> shard = study({"--runs", "30000", "--seed", "11", "--shard", "1/3"});
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> a = shard;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // One thread and a signal after the first row leave most of the shard's 10000 runs unflown, so
    // there is something to resume.
    const Outcome o = signalled_after_rows(dir, with({"--jobs", "1", "--csv", "a.csv"}), "a.csv", 1, SIGINT);
    ASSERT_EQ(o.status, 130) << o.error;
    const std::string head = "Interrupted after ";
    const std::string first = lines_of(o.console).at(0);
    ASSERT_EQ(first.rfind(head, 0), 0u) << first;
    const long n = std::atol(first.c_str() + head.size());
    ASSERT_GT(n, 0);
    ASSERT_LT(n, 10000);
    // Turns the shard's count into the study's numbering. After n = 5 the shard has flown runs 1,
    // 4, 7, 10 and 13, so the next is 3 * 5 + 1 = 16.
    const std::string rest_run = std::to_string(3 * n + 1);
    // The line mixes two numberings on purpose: the counts are the shard's own, out of 30000 / 3 =
    // 10000, while the run to resume at is numbered within the whole study.
    EXPECT_EQ(first, head + std::to_string(n) +
                         " of 10000 runs: the summary and the CSV hold the runs before the first unfinished one, run " +
                         rest_run + "; --from-run " + rest_run + " flies the rest.");
    ASSERT_EQ(run_command(dir, with({"--jobs", "4", "--from-run", rest_run, "--csv", "b.csv"})).status, 0);
    const Outcome whole = run_command(dir, with({"--jobs", "4", "--csv", "whole.csv"}));
    ASSERT_EQ(whole.status, 0) << whole.error;
    const std::string a = read_file(dir + "/a.csv"), b = read_file(dir + "/b.csv");
    // Drops the second file's header and joins the rows. The result must equal the uninterrupted
    // shard, although the two parts were flown on different numbers of threads.
    EXPECT_EQ(a + b.substr(b.find("\r\n") + 2), read_file(dir + "/whole.csv"));
    const Outcome merged = run_command(dir, {"dispersions", "--summarize", "a.csv", "b.csv"});
    // Both parts together make one shard of three, so the other 20000 runs are still reported as
    // missing.
    EXPECT_EQ(merged.error, "ascent: 20000 of the study's 30000 runs are missing from the files\r\n");
    EXPECT_EQ(merged.console, run_command(dir, {"dispersions", "--summarize", "whole.csv"}).console);
}

// A sweep works from the latest turn time down, so what an interruption keeps is the end of the
// range and what is left to fly is its beginning.
TEST(SweepCommand, ASignalKeepsTheTurnTimesFinished) {
    const std::string dir = mission_dir("sweep_signal");
    const Outcome o = signalled_after_progress(dir, {"sweep", "--turn-time", "1:5:0.005", "--jobs", "1", "--csv", "cut.csv"},
                                               "sweep", 1, SIGINT);
    ASSERT_EQ(o.status, 130) << o.error;
    const auto lines = lines_of(o.console);
    const std::string head = "Interrupted after ";
    ASSERT_EQ(lines.at(0).rfind(head, 0), 0u) << lines[0];
    const long n = std::atol(lines[0].c_str() + head.size());
    ASSERT_GT(n, 0);
    ASSERT_LT(n, 801);
    char rest[32];
    // The 801 turn times are 1 + 0.005 * i for i from 0 to 800. The last n are kept, so the latest
    // one missing has i = 800 - n: for n = 1 that is 4.995. Twelve digits hide the rounding error
    // of the product.
    std::snprintf(rest, sizeof rest, "%.12g", 1 + (800 - n) * 0.005);
    EXPECT_EQ(lines[0], head + std::to_string(n) + " of 801 turn times: the table and the CSV hold the latest that " +
                            "finished without a gap; --turn-time 1:" + rest + ":0.005 flies the rest.");
    // The longest first, each line as a whole sweep prints it.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(n) + 3);
    // The rows run upwards in turn time from index 2, below the interruption line and one more, so
    // 5 s is the last of them at n + 1, with a single line after it.
    EXPECT_EQ(lines[static_cast<std::size_t>(n) + 1].substr(0, 9), "    5.000");
    const Outcome tail = run_command(dir, {"sweep", "--turn-time", "4.9:5:0.005"});
    // The short sweep has 21 rows at indexes 1 to 21. Both tables are walked backwards from 5 s,
    // for as many rows as the interrupted one holds.
    for (std::size_t i = 0; i < 21 && i < static_cast<std::size_t>(n); ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(n) + 1 - i], lines_of(tail.console)[21 - i]);
    EXPECT_EQ(lines_of(read_file(dir + "/cut.csv")).size(), static_cast<std::size_t>(n) + 1);
}

// The turn times are handed out latest first, and on several threads an
// earlier one can finish while a later one is cut short: what a stopped
// sweep keeps is the run of finished ones that ends the range.
TEST(SweepCommand, AStoppedSweepKeepsNoHoleInTheRangeItReports) {
    // The expected value is the index just after the last unfinished entry. For false, true,
    // false, true, true that is 3; a value equal to the length means that nothing is kept.
    struct Case {
        std::vector<bool> finished;
        std::size_t first;
    } cases[] = {
        {{}, 0},
        {{true, true, true}, 0},
        {{false, true, true}, 1},
        {{true, false, true}, 2},                // an earlier one finished over a gap
        {{false, true, false, true, true}, 3},
        {{true, true, false}, 3},                // the latest cut short: none kept
        {{false, false, false}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(first_kept(c.finished), c.first) << c.finished.size();

    // The real program on eight threads, stopped at a few moments, once its
    // progress line counts so many finished: each time the turn times
    // printed and in the CSV end the range, 0.005 s apart.
    const std::string dir = mission_dir("sweep_no_hole", shipped_profile());
    int stopped = 0;
    for (long at : {1, 50, 200, 400, 600, 800}) {
        std::filesystem::remove(dir + "/s.csv");
        const Outcome o = signalled_after_progress(
            dir, {"sweep", "--turn-time", "1:5.99:0.005", "--jobs", "8", "--csv", "s.csv"}, "sweep", at, SIGINT);
        // On a fast machine the sweep may end before the signal arrives. Such a pass proves
        // nothing and is skipped, and the check after the loop makes sure that not all of them
        // were.
        if (o.status == 0) continue;  // finished before the signal
        ++stopped;
        ASSERT_EQ(o.status, 130) << o.error;
        const auto rows = lines_of(read_file(dir + "/s.csv"));
        // The header is there even if no turn time could be kept.
        ASSERT_GE(rows.size(), 1u);
        const std::size_t kept = rows.size() - 1;
        // Rows are counted back from the end of the range. With three kept they must be 5.98,
        // 5.985 and 5.99, so a hole anywhere would shift the rows before it.
        for (std::size_t i = 1; i <= kept; ++i)
            EXPECT_NEAR(full_number(csv_fields(rows[i])[0]), 5.99 - 0.005 * static_cast<double>(kept - i), 1e-9)
                << at << " done: row " << i << " of " << kept;
        // A signal after the last turn time leaves the sweep whole, without the line.
        const auto lines = lines_of(o.console);
        ASSERT_FALSE(lines.empty());
        const bool cut = lines[0].rfind("Interrupted after ", 0) == 0;
        // A whole table has two lines besides its rows, and an interrupted one has the message as
        // a third.
        EXPECT_EQ(lines.size(), kept + (cut ? 3 : 2)) << at << " done";
        // The range 1 to 5.99 in steps of 0.005 has 999 turn times, so the message must appear
        // exactly when fewer than that were kept.
        EXPECT_EQ(cut, kept < 999) << at << " done";
    }
    EXPECT_GT(stopped, 0) << "every sweep finished before its signal";
}

// An interrupted sweep keeps the latest turn times, and knows no best among
// them; resumed with --resume its CSV, from the turn times its line names
// or the whole range again, gives the whole sweep's table and CSV, with its
// one best.
TEST(SweepCommand, AResumedSweepIsTheWholeSweep) {
    const std::string dir = mission_dir("sweep_resume", shipped_profile());
    // The sweep to be interrupted runs inside the test, on the same profile bytes that the mission
    // directory holds, so that its CSV fits the sweeps the command runs later.
    MemoryFiles files;
    files.put("s1.dat", shipped_profile());
    const ThrustProfile profile = ThrustProfile::read(files, "s1.dat");
    SweepGoal goal;
    goal.turn_times_s = turn_time_range(2, 3.6, 0.01);
    goal.jobs = 1;
    goal.keep_on_signal = true;
    // Stopped once a turn time has finished, as Ctrl-C stops the command; on
    // one thread the 161 turn times take several of the ticks that tell it.
    std::atomic<int> stop{0};
    goal.progress = [&](std::size_t done, std::size_t) {
        if (done > 0) stop = SIGINT;
    };
    SweepResult cut;
    {
        // The inner block ends the scope as soon as the sweep returns, so the stop flag is tied to
        // this one sweep.
        const StopScope scope(&stop);
        cut = sweep_turn_times(profile, goal);
    }
    // The result carries the same number that the command would exit with, 130 for SIGINT.
    ASSERT_EQ(cut.interrupted, 128 + SIGINT) << "every turn time finished before the stop";
    ASSERT_GT(cut.rows.size(), 0u);
    // The turn times not flown come first in the range, so this is also the index of the first one
    // kept. It must be above zero because left - 1 is used as an index below.
    const std::size_t left = goal.turn_times_s.size() - cut.rows.size();
    ASSERT_GT(left, 0u);
    // The text is shared with the sink, so it can still be read after the writer has been closed.
    auto text = std::make_shared<std::string>();
    TextOut csv(std::make_unique<StringSink>(text));
    write_sweep_csv(csv, cut);
    csv.close();
    EXPECT_EQ(text->find(",true\r\n"), std::string::npos) << "a best it cannot know:\n" << *text;
    write_file(dir + "/cut.csv", *text);

    const Outcome whole = run_command(dir, {"sweep", "--turn-time", "2:3.6:0.01", "--csv", "whole.csv"}, "", 120);
    ASSERT_EQ(whole.status, 0) << whole.error;
    const std::string whole_csv = read_file(dir + "/whole.csv");
    std::size_t bests = 0;
    // Moving on by one character after each match keeps the search from finding the same row
    // again. The flag is the last field of a row, so the line end is part of the pattern.
    for (std::size_t at = 0; (at = whole_csv.find(",true\r\n", at)) != std::string::npos; ++at) ++bests;
    EXPECT_EQ(bests, 1u);
    // Ends the range at the latest turn time still missing. If ten rows were kept, 3.51 to 3.6,
    // then left is 151 and the range is 2:3.5:0.01.
    const std::string rest = "2:" + shortest_text(goal.turn_times_s[left - 1]) + ":0.01";
    // The first range stops just short of the kept rows and the second overlaps them. Both must
    // give the whole sweep, without repeating the overlapping turn times.
    for (const std::string& range : {rest, std::string("2:3.6:0.01")}) {
        const Outcome resumed = run_command(dir, {"sweep", "--turn-time", range, "--resume", "cut.csv", "--csv", "all.csv"}, "", 120);
        EXPECT_EQ(resumed.status, 0) << range << ": " << resumed.error;
        EXPECT_EQ(resumed.console, whole.console) << range;
        EXPECT_EQ(read_file(dir + "/all.csv"), whole_csv) << range;
    }
    // In place: the file becomes the whole sweep's.
    ASSERT_EQ(run_command(dir, {"sweep", "--turn-time", rest, "--resume", "cut.csv", "--csv", "cut.csv"}, "", 120).status, 0);
    EXPECT_EQ(read_file(dir + "/cut.csv"), whole_csv);

    // A CSV of another range, or a range that leaves a gap before it, is not the rest.
    write_file(dir + "/cut.csv", *text);
    const std::string first = csv_fields(lines_of(*text).at(1)).at(0);
    // The grid 2.005, 2.055 and so on never meets the file's steps of 0.01, so its first row is
    // refused. The range ending at 4 s fails from the other side: the file stops at 3.6 s and
    // would leave the end unflown.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"sweep", "--turn-time", "2.005:3.605:0.05", "--resume", "cut.csv"}, 106,
         "Runtime error 106: Invalid data: cut.csv line 2: turn time " + first + " s is not of --turn-time 2.005:3.605:0.05\r\n"},
        {{"sweep", "--turn-time", "2:2.5:0.01", "--resume", "cut.csv"}, 106,
         "Runtime error 106: Invalid data: cut.csv line 2: turn time " + first +
             " s does not follow --turn-time 2:2.5:0.01, which ends at 2.5 s\r\n"},
        {{"sweep", "--turn-time", "2:4:0.01", "--resume", "cut.csv"}, 106,
         "Runtime error 106: Invalid data: cut.csv: its last turn time, 3.6 s, is before --turn-time 2:4:0.01 ends\r\n"},
        {{"sweep", "--turn-time", "2:3.6:0.01", "--guidance", "orbit", "--orbit", "200x200", "--resume", "cut.csv"}, 106,
         "Runtime error 106: Invalid data: cut.csv line 2: a row of the written law, not of --guidance orbit\r\n"},
        {{"sweep", "--turn-time", "2:3.6:0.01", "--resume", "cut.csv", "--json"}, 64, "ascent: --resume excludes --json\n"},
        {{"sweep", "--turn-time", "2:3.6:0.01", "--resume", "s1.dat"}, 106,
         "Runtime error 106: Invalid data: s1.dat line 1: not the header of a sweep CSV\r\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = run_command(dir, c.args);
        EXPECT_EQ(o.status, c.status) << c.says;
        // Compares only the first line of standard error, line end included. The usage error ends
        // in a bare newline, while the runtime errors end in a carriage return and a newline.
        EXPECT_EQ(o.error.substr(0, o.error.find('\n') + 1), c.says);
        EXPECT_EQ(o.console, "") << c.says;
    }
}

TEST(DispersionsCommand, SummarizingKeepsEachReasonOnceHoweverLong) {
    // 5000 abandoned runs, each with the same 4000-character reason: kept
    // per row, 40 MB; kept once, nothing to speak of.
    const std::string dir = mission_dir("disp_long_reasons");
    ASSERT_EQ(run_command(dir, study({"--runs", "1", "--seed", "1", "--csv", "one.csv"})).status, 0);
    const std::string one = read_file(dir + "/one.csv");
    const std::string header = one.substr(0, one.find("\r\n") + 2);
    // The width is taken from the header, with its two line-end characters cut off, so the rows
    // made below fit it if columns are added at the end.
    const std::size_t columns = csv_fields(header.substr(0, header.size() - 2)).size();
    const std::string reason(4000, 'x');
    std::string csv = header;
    for (int i = 0; i < 5000; ++i) {
        // Five fields here, ten ones and the four fields from abandoned to abandoned make 19,
        // numbered 0 to 18; the loop from 19 leaves the remaining ones empty.
        csv += std::to_string(i) + ",5000,1,1.5,12";
        for (int k = 0; k < 10; ++k) csv += ",1";
        csv += ",abandoned,booster," + reason + ",abandoned";
        for (std::size_t k = 19; k < columns; ++k) csv += ",";
        csv += "\r\n";
    }
    write_file(dir + "/long.csv", csv);
    // A child counts what the test holds when it forks.
    std::string().swap(csv);
    const Outcome o = run_command(dir, {"dispersions", "--summarize", "long.csv"});
    ASSERT_EQ(o.status, 0) << o.error;
    // All 5000 rows must fall under a single line of the summary, with the reason printed in full.
    EXPECT_NE(o.console.find("5000  booster: " + reason), std::string::npos);
    EXPECT_LT(o.peak_kb, peak_limit_kb());
}

// Shard 0/2 of six runs gives a.csv runs 0, 2 and 4. The b.csv file holds the other shard but
// under another seed, so its rows fit by number and yet belong to a different study.
TEST(DispersionsCommand, MergingFaults) {
    const std::string dir = mission_dir("disp_merge");
    ASSERT_EQ(run_command(dir, study({"--runs", "6", "--seed", "2", "--shard", "0/2", "--csv", "a.csv"})).status, 0);
    ASSERT_EQ(run_command(dir, study({"--runs", "6", "--seed", "3", "--shard", "1/2", "--csv", "b.csv"})).status, 0);
    write_file(dir + "/bad.csv", "run\r\n");
    // A header, then one record of endless commas; and a file of the rows twice over.
    const std::string a_csv = read_file(dir + "/a.csv");
    // About a million commas with no line end: the reader has to give up at the field limit, as
    // the expected message says, and not at the end of the record.
    write_file(dir + "/commas.csv", a_csv.substr(0, a_csv.find("\r\n") + 2) + std::string(1 << 20, ','));
    // Cut inside the last field of its last row, as a full disk or a killed copy leaves it.
    write_file(dir + "/cut.csv", a_csv.substr(0, a_csv.size() - 5));
    write_file(dir + "/empty.csv", "");
    write_file(dir + "/twice.csv", a_csv + a_csv.substr(a_csv.find("\r\n") + 2) + a_csv.substr(a_csv.find("\r\n") + 2));

    // Missing runs are not fatal: the summary of those present is still printed, but the status is
    // 1 and standard error says how many are absent.
    Outcome o = run_command(dir, {"dispersions", "--summarize", "a.csv"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.error, "ascent: 3 of the study's 6 runs are missing from the files\r\n");
    EXPECT_EQ(lines_of(o.console)[1], "Runs:               3 of 6");

    struct Case {
        std::vector<std::string> files;
        int status;
        const char* says;
    } cases[] = {
        {{"a.csv", "b.csv"}, 106, "Runtime error 106: Invalid data: b.csv line 2: a row of another study"},
        {{"a.csv", "a.csv"}, 106, "Runtime error 106: Invalid data: run 0 appears twice"},
        {{"bad.csv"}, 106, "Runtime error 106: Invalid data: bad.csv line 1: not the header"},
        {{"nope.csv"}, 2, "Runtime error 2: File not found: nope.csv"},
        {{"commas.csv"}, 106, "Runtime error 106: Invalid data: commas.csv line 2: more than 33 fields"},
        {{"twice.csv"}, 106, "Runtime error 106: Invalid data: twice.csv line 8: more rows than the study's 6 runs"},
        {{"cut.csv"}, 106, "Runtime error 106: Invalid data: cut.csv line 4: the last record has no line end: the file is cut short"},
        {{"empty.csv"}, 106, "Runtime error 106: Invalid data: empty.csv line 1: empty, not a dispersions CSV"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"dispersions", "--summarize"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        o = run_command(dir, args);
        // For the runtime errors the exit status is the number given in the message.
        EXPECT_EQ(o.status, c.status) << c.says;
        EXPECT_EQ(o.error.rfind(c.says, 0), 0u) << o.error;
    }

    // Kept for last, since no study can be flown in this directory once its profile is gone. The
    // message gives the resolved path, so the test resolves the directory in the same way.
    std::filesystem::remove(dir + "/s1.dat");
    o = run_command(dir, study({"--runs", "6", "--seed", "2"}));
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.error, "Runtime error 2: File not found: s1.dat (in " + std::filesystem::canonical(dir).string() + ")\r\n");
}

}  // namespace ascent
