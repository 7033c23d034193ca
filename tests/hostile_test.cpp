// Bad answers, bad profiles and bad output names, each given to the real
// program: every one ends within seconds, with status 0 or a reported
// run-time error, and leaves its files ending on a complete line.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "test_support.hpp"

namespace ascent {

using namespace testing;
namespace fs = std::filesystem;

namespace {

// Status 0, or a run-time error reported on one line of standard error.
void expect_clean_end(const Outcome& o, const std::string& what) {
    if (o.status == 0) {
        EXPECT_EQ(o.error, "") << what;
        return;
    }

    // The run-time errors accepted as a clean end. Death by a signal, a usage status such as 64 or
    // a number not listed here fails, even with a tidy message, so a test that provokes a new
    // error number has to add it.
    static const std::set<int> codes = {2, 3, 5, 100, 101, 106};
    EXPECT_TRUE(codes.count(o.status)) << what << ": status " << o.status << "\n" << o.error;
    // regex_match must cover the whole of standard error, and the class excludes CR and LF, so a
    // second line or a missing CR LF fails. The number in the text must equal the exit status:
    // status 106 needs "Runtime error 106: ...".
    EXPECT_TRUE(std::regex_match(o.error, std::regex("Runtime error " + std::to_string(o.status) + ": [^\r\n]+\r\n")))
        << what << ": " << o.error;
}

// Checks what a run left in dir, whether it succeeded or not. Skipped are dot files such as
// .stdin, the profile s1.dat, which is input and may be malformed on purpose, and whatever is not
// a regular file. An empty file passes, since a run may stop before its first line.
void expect_complete_files(const std::string& dir, const std::string& what) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name[0] == '.' || name == "s1.dat" || !entry.is_regular_file()) continue;
        std::string text = read_file(entry.path().string());
        if (!text.empty()) {
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << what << ": " << name;
        }
    }
}

// One run in a scratch directory named after the case, so names must differ between cases. The two
// checks here accept any clean end; a caller that expects one particular status compares it on the
// returned Outcome.
Outcome run_case(const std::string& name, const std::string& input, const std::string& profile) {
    std::string dir = scratch_dir("hostile_" + name);
    write_file(dir + "/s1.dat", profile);
    Outcome o = run_binary(dir, input, 20);
    expect_clean_end(o, name);
    expect_complete_files(dir, name);
    return o;
}

}  // namespace

// Makes 52 runs: 12 bad answers at each of 4 prompts, and 4 inputs that stop short. No status is
// pinned, because some of these answers are acceptable at some prompts; the checks are those of
// run_case.
TEST(Hostile, BadAnswersAtEveryPrompt) {
    // One acceptable answer for each prompt, in the order asked: output name, turn time, maximum
    // angle, go for TLI. The index is the prompt number used below.
    const std::string good[4] = {"out.txt", "1.5", "12", "n"};
    // The NUL case passes its length, 2, because a string built from the bare literal would stop
    // at the NUL and hold just "1". The last case gets its LF from the loop below, which makes it
    // a CR LF line.
    const std::pair<const char*, std::string> bad[] = {
        {"empty", ""},           {"blanks", "   "},          {"tab", "\t"},
        {"nan", "nan"},          {"inf", "inf"},            {"minus zero", "-0"},
        {"overflow", "1e400"},   {"subnormal", "1e-320"},   {"long line", std::string(100000, '7')},
        {"NUL", std::string("1\0", 2)}, {"control bytes", "\x01\x1b[2J\x7f"}, {"CR LF", "1.5\r"},
    };
    for (int prompt = 0; prompt < 4; ++prompt) {
        for (const auto& [label, answer] : bad) {
            // Good answers surround the bad one. For prompt 1 and "nan" the input is out.txt, nan,
            // 12, n, -1, one to a line.
            std::string input;
            for (int i = 0; i < prompt; ++i) input += good[i] + "\n";
            input += answer + "\n";
            for (int i = prompt + 1; i < 4; ++i) input += good[i] + "\n";
            // After a run the program asks for a turn time again; -1 there ends the session
            // normally.
            input += "-1\n";
            run_case("prompt" + std::to_string(prompt) + "_" + label, input, fixture_profile());
        }
        // The input ends at this prompt.
        std::string input;
        // For prompt 0 this adds nothing, so the program meets an empty standard input.
        for (int i = 0; i < prompt; ++i) input += good[i] + "\n";
        run_case("eof" + std::to_string(prompt), input, fixture_profile());
    }
}

TEST(Hostile, LineEndsAreAllAlike) {
    const std::string script = "out.txt|1.5|12|n|-1|";
    std::string outputs[3];
    const char* ends[3] = {"\n", "\r\n", "\r"};
    for (int e = 0; e < 3; ++e) {
        std::string input = script;
        // Each | becomes the line end under test. The search restarts from the front every time,
        // which terminates because no replacement contains a |.
        for (std::size_t p; (p = input.find('|')) != std::string::npos;) input.replace(p, 1, ends[e]);
        std::string dir = scratch_dir("line_end" + std::to_string(e));
        write_file(dir + "/s1.dat", fixture_profile());
        Outcome o = run_binary(dir, input);
        ASSERT_EQ(o.status, 0) << o.error;
        outputs[e] = read_file(dir + "/out.txt");
    }
    // The tables must match byte for byte, so a CR LF read as two line ends, which would slip in
    // an empty answer, shows up here.
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
}

TEST(Hostile, BadProfiles) {
    const std::string f = fixture_profile();
    // The blank first answer names no output file, so the status expected below comes from the
    // profile and not from the name.
    const std::string input = "\n1.5\n12\nn\n-1\n";
    // A malformed or unusable record gives 106; a profile that runs out of records gives 100. The
    // last case cuts the fixture just after the line end before its record for 20 s, so its last
    // line is whole. It needs a line starting "20 " in the fixture: without one, npos + 1 is 0 and
    // the profile would be empty, like the first case.
    struct Case {
        const char* name;
        std::string profile;
        int status;
    } cases[] = {
        {"empty", "", 100},
        {"one column", "1\n2\n3\n", 106},
        {"text", "time thrust\n1 15000000\n", 106},
        {"times not increasing", "1 15000000\n2 15100000\n1.5 15200000\n", 106},
        {"too weak", "1 1000000\n2 15000000\n", 106},
        {"first at time 0", "0 15000000\n" + f, 106},
        {"shorter than the turn", f.substr(0, f.find("\n20 ") + 1), 100},
    };
    for (const Case& c : cases) EXPECT_EQ(run_case(c.name, input, c.profile).status, c.status) << c.name;

    // run_case always writes a profile, so the missing one is run by hand.
    std::string dir = scratch_dir("hostile_missing");
    Outcome o = run_binary(dir, input, 20);
    EXPECT_EQ(o.status, 2);
    expect_clean_end(o, "missing");
}

// All names are tried in one directory, so each pass has to clear what the one before it left.
TEST(Hostile, BadOutputNames) {
    std::string dir = scratch_dir("hostile_names");
    write_file(dir + "/s1.dat", fixture_profile());
    fs::create_directory(dir + "/folder");
    write_file(dir + "/locked.txt", "");
    ::chmod((dir + "/locked.txt").c_str(), 0444);
    // The statuses separate the ways a name can fail: 5 for access denied, 3 for a path that
    // cannot be resolved, and 101 for /dev/full, which opens but fails on writing. "./s1.dat"
    // shows that the comparison with the program's own files goes beyond the spelling.
    struct Case {
        std::string name;
        int status;
    } cases[] = {
        {"folder", 5},
        {"nowhere/out.txt", 3},
        {"locked.txt", ::geteuid() == 0 ? 0 : 5},  // root writes anyway
        {"/dev/full", 101},
        {std::string(300, 'n'), 0},  // the first 255 characters name the file
        {"s1.dat", 5},
        {"speed.dat", 5},
        {"height.dat", 5},
        {"accel.dat", 5},
        {"dynpres.dat", 5},
        {"const_n.pas", 5},
        {"./s1.dat", 5},
    };
    const std::string profile = fixture_profile();
    for (const Case& c : cases) {
        // Removes the program's own files left by the previous name; otherwise the check for
        // speed.dat below would find an old one.
        for (const char* own : {"speed.dat", "height.dat", "accel.dat", "dynpres.dat", "const_n.pas"})
            fs::remove(dir + "/" + own);
        Outcome o = run_binary(dir, c.name + "\n1.5\n12\nn\n-1\n", 20);
        EXPECT_EQ(o.status, c.status) << c.name;
        expect_clean_end(o, c.name);
        EXPECT_EQ(read_file(dir + "/s1.dat"), profile) << c.name << ": the profile is untouched";
        // locked.txt may also end with 5, but it is an ordinary name that the system refuses, so
        // nothing is claimed about the files created by then.
        if (c.status == 5 && c.name != "locked.txt") {
            EXPECT_FALSE(fs::exists(dir + "/speed.dat")) << c.name << ": refused before anything is created";
        }
    }
    EXPECT_TRUE(fs::exists(dir + "/" + std::string(255, 'n')));
}

TEST(Hostile, ALinkToAnOwnFileNotYetThereIsRefused) {
    // A leading @ in a target stands for the scratch directory, whose path is not known until the
    // case runs. In "relative to its folder" link.txt leads to sub/up.txt, whose ../height.dat
    // counts from sub and so lands on height.dat beside the profile.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, target
        int status;
    } cases[] = {
        {"to speed.dat", {{"link.txt", "speed.dat"}}, 5},
        {"to const_n.pas", {{"link.txt", "const_n.pas"}}, 5},
        {"through another link", {{"link.txt", "next.txt"}, {"next.txt", "dynpres.dat"}}, 5},
        {"relative to its folder", {{"link.txt", "sub/up.txt"}, {"sub/up.txt", "../height.dat"}}, 5},
        {"absolute", {{"link.txt", "@/accel.dat"}}, 5},
        {"to a name of the same file", {{"link.txt", "sub/../speed.dat"}}, 5},
        {"to a file of its own", {{"link.txt", "other.txt"}}, 0},
        {"to itself", {{"link.txt", "link.txt"}}, 3},
    };
    for (const Case& c : cases) {
        std::string dir = scratch_dir("link_" + std::to_string(&c - cases));
        write_file(dir + "/s1.dat", fixture_profile());
        // Must exist before the links are made, as one of them lies inside it.
        fs::create_directory(dir + "/sub");
        // Taken by value, so that target can be rewritten although the case is const.
        for (auto [link, target] : c.links) {
            if (target[0] == '@') target = dir + target.substr(1);
            // The target need not exist: in the refused cases the link dangles, and a check that
            // relied on the file being there would miss it.
            fs::create_symlink(target, dir + "/" + link);
        }
        Outcome o = run_binary(dir, "link.txt\n1.5\n12\nn\n-1\n", 20);
        EXPECT_EQ(o.status, c.status) << c.name << ": " << o.error;
        if (c.status == 5) {
            // rfind from position 0 can match only at the start, so this asks whether the message
            // begins with the text.
            EXPECT_EQ(o.error.rfind("Runtime error 5: File access denied: link.txt is the program's own file ", 0), 0u)
                << c.name << ": " << o.error;
            for (const char* own : {"speed.dat", "height.dat", "accel.dat", "dynpres.dat", "const_n.pas"})
                EXPECT_FALSE(fs::exists(dir + "/" + own)) << c.name << ": " << own << " created";
        }
        if (c.status == 0) {
            // The program wrote through the link and so created the file it points to.
            EXPECT_TRUE(fs::is_regular_file(dir + "/other.txt")) << c.name;
        }
    }
}

TEST(Hostile, AnyMaximumAngleEndsItsRun) {
    for (const char* maxa : {"0", "-10", "90"}) {
        std::string dir = scratch_dir(std::string("maxa") + maxa);
        write_file(dir + "/s1.dat", read_file(std::string(ASCENT_SOURCE_DIR) + "/data/s1.dat"));
        Outcome o = run_binary(dir, std::string("\n3\n") + maxa + "\n", 20);
        // The input ends after the run: the next turn time finds nothing.
        EXPECT_EQ(o.status, 106) << maxa << ": " << o.error;
        // Exactly one of the two endings must appear: an orbit with its recommended angle, or an
        // abandoned run. Both or neither fails.
        const bool orbit = o.console.find("Recommended maxa = ") != std::string::npos;
        const bool abandoned = o.console.find("\r\nError! ") != std::string::npos;
        EXPECT_TRUE(orbit != abandoned) << maxa;
        // The prompt is 15 characters long, and it must be the last thing on the console.
        EXPECT_EQ(o.console.substr(o.console.size() - 15), "Turn time (s)? ") << maxa;
    }
}

TEST(Hostile, SignalsEndTheProgramOnACompleteRow) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        std::string dir = scratch_dir("signal" + std::to_string(sig));
        // Records a ten-millionth of a second apart through a pipe keep the
        // vertical rise stepping for as long as the test needs.
        ASSERT_EQ(::mkfifo((dir + "/s1.dat").c_str(), 0644), 0);
        // Written before the fork, so the child finds it when it reopens its standard input.
        write_file(dir + "/.stdin", "out.txt\n1.5\n12\n");
        pid_t writer = ::fork();
        if (writer == 0) {
            ::signal(SIGPIPE, SIG_DFL);
            // Opening a pipe for writing blocks until the program opens it for reading. Times
            // start at 1000000 * 1e-7 = 0.1 s, and seven decimals keep neighbouring records
            // distinct: 0.1000000, 0.1000001.
            FILE* f = std::fopen((dir + "/s1.dat").c_str(), "w");
            for (long k = 1000000; f != nullptr && std::fprintf(f, "%.7f 15000000\n", k * 1e-7) > 0; ++k) {
            }
            ::_exit(0);
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            // The directory changes first, because .stdin, .stdout and the program's own files are
            // all relative to it. A 127 from here fails the status check below.
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            std::freopen(".stdin", "r", stdin);
            std::freopen(".stdout", "w", stdout);
            ::execl(ASCENT_BINARY, ASCENT_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the table is well under way.
        EXPECT_TRUE(wait_for([&] { return fs::exists(dir + "/out.txt") && fs::file_size(dir + "/out.txt") >= 200000; }));
        ::kill(pid, sig);
        // The program is reaped before the writer is killed: ending the writer first would close
        // the pipe, and the profile's end could stop the run instead of the signal. Both children
        // are gone before the first ASSERT can leave the test.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by a signal instead of ending";
        // The shell's convention, produced here by the program itself: SIGINT, 2, gives 130 and
        // SIGTERM, 15, gives 143.
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        auto lines = lines_of(read_file(dir + "/out.txt"));
        ASSERT_GT(lines.size(), 100u);
        std::string text = read_file(dir + "/out.txt");
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the file ends with a line end";
        // A line end alone could follow a row cut short, so the last line must also parse as a
        // row.
        EXPECT_TRUE(is_table_row(lines.back())) << lines.back();
        for (const char* data : {"speed.dat", "height.dat", "accel.dat", "dynpres.dat"}) {
            std::string text = read_file(dir + "/" + data);
            ASSERT_FALSE(text.empty()) << data;
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << data;
        }
    }
}

// Nothing the program reads may make it hold more than a line's worth: a
// huge answer or profile line is refused as soon as it passes its bound,
// or skipped without being kept.
TEST(Hostile, HugeInputsTakeLittleMemory) {
    const long peak_limit = peak_limit_kb();
    const std::string run = "1.5\n12\nn\n-1\n", profile = fixture_profile();
    auto chunk = [](char c) { return std::string(1 << 16, c); };  // 64 KiB
    // The input is head, then body repeated times times, then tail: 1024 chunks of 64 KiB make 64
    // MiB, 1600 make 100 MiB. Overlong numbers and profile lines are refused with 106, while an
    // overlong file name, text after a number or a yes/no answer is read past and the run ends
    // with 0.
    struct Case {
        const char* name;
        const char* fifo;  // written by a second process: standard input or the profile
        std::string head, body;
        long times;
        std::string tail;
        int status;
        const char* says;  // the error line starts with this
    } cases[] = {
        {"64 MB of digits for the turn time", ".stdin", "\n", chunk('7'), 1024, "\n-1\n", 106,
         "Runtime error 106: Invalid numeric format: \"7777777777"},
        {"64 MB of a number for the turn time", ".stdin", "\n1.", chunk('0'), 1024, "5\n" + run, 106,
         "Runtime error 106: Invalid numeric format: \"1.00000000"},
        {"64 MB of a file name", ".stdin", "", chunk('n'), 1024, "\n" + run, 0, ""},
        {"64 MB after a number", ".stdin", "\n1.5 ", chunk('x'), 1024, "\n12\nn\n-1\n", 0, ""},
        {"64 MB answer to go for TLI", ".stdin", "\n1.5\n12\n", chunk('y'), 1024, "\n-1\n", 0, ""},
        {"100 MB comment on a profile line", "s1.dat", "1 15000000 ", chunk('x'), 1600, "\n" + profile, 106,
         "Runtime error 106: Invalid numeric format: s1.dat line 1: longer than 4096 characters"},
    };
    for (const Case& c : cases) {
        std::string dir = scratch_dir("huge_" + std::to_string(&c - cases));
        const std::string fifo = dir + "/" + c.fifo;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        // Whichever of the two inputs is not the pipe is written as a plain file.
        if (std::string(c.fifo) == "s1.dat")
            write_file(dir + "/.stdin", "\n" + run);
        else
            write_file(dir + "/s1.dat", profile);
        pid_t writer = start_writer(fifo, c.head, c.body, c.times, c.tail);
        Outcome o = finish_binary(start_binary(dir, std::string(c.fifo) == "s1.dat" ? dir + "/.stdin" : fifo), dir, 20);
        // The program may have stopped reading long before the end, so the writer can still have
        // data to send.
        stop_writer(writer);
        EXPECT_EQ(o.status, c.status) << c.name << ": " << o.error;
        EXPECT_EQ(o.error.rfind(c.says, 0), 0u) << c.name << ": " << o.error;
        EXPECT_LT(o.peak_kb, peak_limit) << c.name;
    }

    // A profile without end.
    std::string dir = scratch_dir("huge_zero");
    // /dev/zero never gives a line end or an end of file, so only the bound on the line's length
    // can stop the read.
    fs::create_symlink("/dev/zero", dir + "/s1.dat");
    Outcome o = run_binary(dir, "\n" + run, 20);
    EXPECT_EQ(o.status, 106);
    EXPECT_EQ(o.error, "Runtime error 106: Invalid numeric format: s1.dat line 1: longer than 4096 characters\r\n");
    EXPECT_LT(o.peak_kb, peak_limit);
}

}  // namespace ascent
