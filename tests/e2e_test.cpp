// The real program, run as a process in a folder of its own on the tests'
// thrust profile with a scripted dialogue.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// Points into the source tree, so a test finds the golden files from whatever folder it runs in,
// and an update changes the files kept there.
const std::string golden_dir = std::string(ASCENT_SOURCE_DIR) + "/tests/golden/";

// Compares with a golden file; ASCENT_UPDATE_GOLDEN=1 writes it instead.
void expect_golden(const std::string& actual, const std::string& name) {
    // Being set is enough, whatever the value. The file is then read back below, so an updating
    // run compares the text with itself.
    if (std::getenv("ASCENT_UPDATE_GOLDEN") != nullptr) write_file(golden_dir + name, actual);
    EXPECT_EQ(actual, read_file(golden_dir + name)) << "differs from tests/golden/" << name;
}

// Everything but the table rows, each line with its CR LF.
std::string message_lines(const std::string& text, std::size_t* rows = nullptr) {
    std::string kept;
    std::size_t n = 0;
    for (const auto& line : lines_of(text)) {
        if (is_table_row(line)) {
            ++n;
            continue;
        }
        // The line end is put back because the kept text is compared byte for byte with a golden
        // file.
        kept += line + "\r\n";
    }
    if (rows != nullptr) *rows = n;
    return kept;
}

const std::string header_console =
    "\r\n   t      a     vi     h0       r0      alpha  beta  theta     Pq     m0+Me\r\n"
    "  sec    m/s\xfd  m/s   metres   metres     deg    deg   deg      Pa       kg\r\n" +
    std::string(77, '-') + "\r\n";

}  // namespace

TEST(EndToEnd, ConsoleSession) {
    std::string dir = mission_dir("console");
    // Longer than the new one: none of it may be left at its end.
    write_file(dir + "/const_n.pas", std::string(5000, 'x') + "\r\n");
    // The empty first answer chooses standard output, 1.5 and 12 are the turn time and maximum
    // angle, y goes on to TLI, and -1 at the next turn time ends the program with status 0.
    Outcome o = run_binary(dir, "\n1.5\n12\ny\n-1\n");
    ASSERT_EQ(o.status, 0) << o.error;
    EXPECT_EQ(o.error, "");
    const std::string prompt = "Enter output filename (return is standard output): ";
    // The header follows the prompt directly, because the console does not echo the answer read
    // from the input.
    ASSERT_EQ(o.console.substr(0, prompt.size() + header_console.size()), prompt + header_console);
    std::size_t rows = 0;
    expect_golden(message_lines(o.console, &rows), "console_session.txt");
    // The golden file holds no table rows, so only this count would notice a table that is missing
    // or cut short.
    EXPECT_GT(rows, 1000u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/speed.dat"));
    // Comparing the whole file also shows that nothing of the 5000 x's written beforehand is left.
    expect_golden(read_file(dir + "/const_n.pas"), "const_n.pas");
}

TEST(EndToEnd, FileSession) {
    std::string dir = mission_dir("file");
    // Longer than the new ones: none of them may be left at their ends.
    for (const char* name : {"out.txt", "speed.dat", "height.dat", "accel.dat", "dynpres.dat"})
        write_file(dir + "/" + name, std::string(3000000, 'x') + "\r\n");
    // The same answers as in the console session except for the file name, so both runs must end
    // with the same constants file.
    Outcome o = run_binary(dir, "out.txt\n1.5\n12\ny\n-1\n");
    ASSERT_EQ(o.status, 0) << o.error;
    // The console shows only the prompts.
    EXPECT_EQ(o.console,
              "Enter output filename (return is standard output): Turn time (s)? "
              "Maximum angle of attack (degrees)? Go for TLI? Turn time (s)? ");
    std::string out = read_file(dir + "/out.txt");
    std::size_t rows = 0;
    expect_golden(message_lines(out, &rows), "file_session.txt");
    // The same flight as on the console, so the same constants.
    EXPECT_EQ(read_file(dir + "/const_n.pas"), read_file(golden_dir + "const_n.pas"));

    // Time 7:2, then the value w:d; a value that fills its width gets one
    // blank before it, so that the two numbers never run together.
    struct DataFile {
        const char* name;
        std::size_t w, d;
        std::size_t filled;  // lines whose value fills its width, at least
    } files[] = {{"speed.dat", 6, 3, 1}, {"height.dat", 9, 3, 0}, {"accel.dat", 8, 3, 0}, {"dynpres.dat", 9, 4, 0}};
    for (const DataFile& f : files) {
        auto lines = lines_of(read_file(dir + "/" + f.name));
        // The table has two pad rows that are no steps, and message_lines counted them in rows,
        // hence the 2 taken off.
        EXPECT_EQ(lines.size(), rows - 2) << f.name << ": a line for every step, none for the pad rows";
        std::size_t filled = 0;
        for (const auto& l : lines) {
            ASSERT_GE(l.size(), 7 + f.w) << f.name << ": " << l;
            // A time printed 7:2 has four places before the point, so the point is at index 4 and
            // the value starts at index 7.
            ASSERT_EQ(l[4], '.') << f.name << ": " << l;
            const std::string value = l.substr(7);
            // The point is found from the end, as the value may be one character longer than w.
            // For speed.dat, d is 3, so it is the fourth character from the end.
            ASSERT_EQ(value[value.size() - 1 - f.d], '.') << f.name << ": " << l;
            ASSERT_EQ(value[0], ' ') << f.name << ": " << l;
            // A speed such as 10.123 fills all 6 places and gets a blank before it, making 7. A
            // speed such as 7.784 has its blank within the 6 already.
            if (value.size() > f.w) {
                ++filled;
                ASSERT_NE(value[1], ' ') << f.name << ": only one blank before a value that fills its width: " << l;
            }
        }
        // The injection passes 10 km/s.
        EXPECT_GE(filled, f.filled) << f.name;
    }
}

TEST(EndToEnd, ConstantsFileLayout) {
    // Reads the golden file, not a new run. The two session tests tie the program's output to it,
    // so this one guards the layout when the golden file is updated.
    auto lines = lines_of(read_file(golden_dir + "const_n.pas"));
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[11], "");
    // The indexes count from 0 and the messages from 1. On these lines the first 20 columns come
    // before the separator.
    for (int i : {2, 3, 4, 7, 8, 9, 10, 13, 14, 16, 18}) EXPECT_EQ(lines[i].substr(20, 2), "; ") << "line " << i + 1;
    // The character at index 27 is compared with itself, so it may be anything: what is checked is
    // 27 blanks before it and a length of at least 28.
    for (int i : {5, 6, 15, 17}) EXPECT_EQ(lines[i].substr(0, 28), std::string(27, ' ') + lines[i][27]) << i + 1;
    EXPECT_EQ(lines[16].substr(0, 20), "  S4_Ms    =       0");
}

TEST(EndToEnd, TurnTimeDialogueWithAFile) {
    std::string dir = mission_dir("dialogue");
    Outcome o = run_binary(dir, "out.txt\n0\n0.999\n-1\n");
    ASSERT_EQ(o.status, 0) << o.error;
    auto lines = lines_of(read_file(dir + "/out.txt"));
    // Skips the four lines of the table header: the blank one, the two of titles and the dashes.
    std::vector<std::string> tail(lines.begin() + 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Turn time (s)?  0.000", "Error! Turn time must be greater than one second.",
                                              "Turn time (s)?  0.999", "Error! Turn time must be greater than one second.",
                                              "Turn time (s)? -1.000"}));
    // The data files are opened along with the output file, so they exist, but stay empty because
    // no turn time was accepted and nothing flew.
    for (const char* name : {"speed.dat", "height.dat", "accel.dat", "dynpres.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + name)) << name;
        EXPECT_EQ(read_file(dir + "/" + name), "") << name;
    }
    o = run_binary(dir, "out.txt\n90\n");
    // The input ends after the turn time, so the status is not checked here, only that 90.000
    // fills its six places after the one blank.
    EXPECT_EQ(lines_of(read_file(dir + "/out.txt"))[4].substr(0, 21), "Turn time (s)? 90.000");
}

TEST(EndToEnd, TurnTimeDialogueOnTheConsole) {
    std::string dir = mission_dir("dialogue_console");
    Outcome o = run_binary(dir, "\n0\n-1\n");
    ASSERT_EQ(o.status, 0) << o.error;
    // With no echo and no line end after the question, the error message continues the line of the
    // prompt, unlike in the output file.
    EXPECT_EQ(o.console, "Enter output filename (return is standard output): " + header_console +
                             "Turn time (s)? Error! Turn time must be greater than one second.\r\nTurn time (s)? ");
    EXPECT_FALSE(std::filesystem::exists(dir + "/speed.dat"));
}

TEST(EndToEnd, FailuresReportAndKeepWhatWasWritten) {
    std::string dir = mission_dir("failures");
    // Opening a folder for output must give error 5, while a path through a folder that does not
    // exist gives 3.
    std::filesystem::create_directory(dir + "/folder");
    struct Case {
        const char* input;
        int status;
        const char* says;
    } cases[] = {
        {"/dev/full\n1.5\n", 101, "Runtime error 101: Disk write error: /dev/full"},
        {"folder\n", 5, "Runtime error 5: File access denied: folder"},
        {"missing/out.txt\n", 3, "Runtime error 3: Path not found: missing/out.txt"},
        {"out.txt\n90abc\n", 106, "Runtime error 106: Invalid numeric format: \"90abc\""},
        {"out.txt\n1.5\n12\nn\n", 106, "Runtime error 106: Invalid numeric format: end of input"},
    };
    // The order counts: the last case writes out.txt again, and the checks after the loop read
    // what that run left.
    for (const Case& c : cases) {
        Outcome o = run_binary(dir, c.input);
        EXPECT_EQ(o.status, c.status) << c.input;
        EXPECT_EQ(o.error, std::string(c.says) + "\r\n") << c.input;
    }
    // The whole run before the bad answer is in the file.
    auto lines = lines_of(read_file(dir + "/out.txt"));
    // rfind with position 0 tests whether the line starts with the text.
    EXPECT_EQ(lines.back().rfind("Recommended maxa = ", 0) == 0 || lines.back().empty(), true);
    EXPECT_NE(read_file(dir + "/out.txt").find("  SC_M    = "), std::string::npos);

    // Removed only now, as the cases above need the profile to get as far as their own errors.
    std::filesystem::remove(dir + "/s1.dat");
    Outcome o = run_binary(dir, "\n1.5\n");
    EXPECT_EQ(o.status, 2);
    // The folder is made canonical because the program reports its working folder with symbolic
    // links resolved.
    EXPECT_EQ(o.error, "Runtime error 2: File not found: s1.dat (in " + std::filesystem::canonical(dir).string() + ")\r\n");
    EXPECT_EQ(o.console, "") << "a missing profile is reported before the first question";
}

// Every front end names the profile it could not open, and where a relative
// name was looked for, before asking or flying anything.
TEST(EndToEnd, MissingProfileSaysWhereItLooked) {
    const std::string dir = scratch_dir("missing_profile");
    const std::string here = std::filesystem::canonical(dir).string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"--profile", "p.dat"}, 2, "File not found: p.dat (in " + here + ")"},
        {{"--profile", "none/p.dat"}, 3, "Path not found: none/p.dat (in " + here + ")"},
        {{"--profile", here + "/p.dat"}, 2, "File not found: " + here + "/p.dat"},
        {{"fly", "--turn-time", "3", "--maxa", "9", "--profile", "p.dat"}, 2, "File not found: p.dat (in " + here + ")"},
        {{"solve", "--turn-time", "3", "--profile", "p.dat"}, 2, "File not found: p.dat (in " + here + ")"},
        {{"sweep", "--turn-time", "3:4:1", "--profile", "p.dat"}, 2, "File not found: p.dat (in " + here + ")"},
    };
    for (const Case& c : cases) {
        // Every command gets the answers of a full dialogue, so one that went on without its
        // profile would have input to read and an out.txt to create.
        Outcome o = run_binary(dir, "out.txt\n1.5\n12\nn\n-1\n", Invocation{c.args});
        EXPECT_EQ(o.status, c.status) << c.args[1];
        EXPECT_EQ(o.error, "Runtime error " + std::to_string(c.status) + ": " + c.says + "\r\n") << c.args[1];
        EXPECT_EQ(o.console, "") << c.args[1] << ": nothing asked";
        EXPECT_FALSE(std::filesystem::exists(dir + "/out.txt")) << c.args[1];
    }
}

}  // namespace ascent

namespace ascent {

TEST(EndToEnd, ANumericAnswerLongerThan4096CharactersIsRefused) {
    // Every answer up to the bound is read as the number it is.
    const std::string fits = "1.5" + std::string(4093, '0'), too_long = fits + "0";
    MemoryFiles files;
    files.put("s1.dat", testing::fixture_profile());
    Outcome o = testing::run_in_process("\n" + fits + "\n12\nn\n-1\n", files);
    EXPECT_EQ(o.status, 0) << o.error;
    EXPECT_NE(o.console.find("Turn Time = 1.500 s"), std::string::npos);
    o = testing::run_in_process("\n" + too_long + "\n12\nn\n-1\n", files);
    EXPECT_EQ(o.status, 106);
    // The message quotes only the first 40 characters of the answer, 1.5 and 37 zeros, and then
    // three dots.
    EXPECT_EQ(o.error, "Runtime error 106: Invalid numeric format: \"1.5" + std::string(37, '0') + "...\"\r\n");
}

}  // namespace ascent
