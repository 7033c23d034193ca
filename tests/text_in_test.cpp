/*
 * Checks TextIn's line and token reading and parse_real's number grammar on text held in memory.
 * Each reader test wraps one string through input() and reads it in sequence, so an expectation
 * depends on where the read before it stopped.
 */
#include <gtest/gtest.h>

#include "dialogue/dialogue.hpp"
#include "io/files.hpp"
#include "io/text_in.hpp"

namespace ascent {

namespace {
TextIn input(const std::string& text) { return TextIn(std::make_unique<StringSource>(text), 4); }
}  // namespace

TEST(TextIn, LinesEndAtLfCrLfOrLoneCr) {
    TextIn in = input("one\ntwo\r\nthree\rfour");
    std::string line;
    std::vector<std::string> lines;
    while (in.read_line(line, 255)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST(TextIn, EmptyLinesAreLinesAndTheEndIsNot) {
    // Split as CR LF, a lone CR, then CR LF: three empty lines. Were CR and LF each an end of
    // their own, there would be five.
    TextIn in = input("\r\n\r\r\n");
    std::string line = "x";
    EXPECT_TRUE(in.read_line(line, 255));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(in.read_line(line, 255));
    EXPECT_TRUE(in.read_line(line, 255));
    EXPECT_FALSE(in.read_line(line, 255));
}

TEST(TextIn, LongLinesKeepTheirFirstCharacters) {
    // The 45 characters past the bound are dropped with their line, not handed out as the next
    // one.
    TextIn in = input(std::string(300, 'a') + "\nnext\n");
    std::string line;
    ASSERT_TRUE(in.read_line(line, 255));
    EXPECT_EQ(line, std::string(255, 'a'));
    ASSERT_TRUE(in.read_line(line, 255));
    EXPECT_EQ(line, "next");
}

TEST(TextIn, TokensSkipBlanksTabsAndLineEnds) {
    TextIn in = input(" \t\r\n  90 rest\n");
    bool skipped = false;
    EXPECT_EQ(in.read_token(skipped, 255), "90");
    EXPECT_TRUE(skipped);
    in.skip_line();
    // The end of the text gives an empty token and sets the flag back to false.
    EXPECT_EQ(in.read_token(skipped, 255), "");
    EXPECT_FALSE(skipped);
}

TEST(TextIn, ATokenEndsOneCharacterPastItsBound) {
    // Past the bound it is known to be too long; the rest is never held.
    TextIn in = input("7777 " + std::string(10, '8') + "\n9\n");
    bool skipped = false;
    EXPECT_EQ(in.read_token(skipped, 4), "7777");
    EXPECT_EQ(in.read_token(skipped, 4), "88888");
}

TEST(ParseReal, AcceptsFiniteDecimalNumbersOnly) {
    // 1e-320 is subnormal but finite and passes; 1e400 overflows a double and is refused.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"90", true, 90},       {"-1", true, -1},     {"+2.5", true, 2.5},   {".5", true, 0.5},
        {"5.", true, 5},        {"1e3", true, 1000},  {"1E-2", true, 0.01},  {"-0", true, -0.0},
        {"1e-320", true, 1e-320}, {"", false, 0},     {"90abc", false, 0},   {"1,5", false, 0},
        {"$10", false, 0},      {"nan", false, 0},    {"inf", false, 0},     {"1e400", false, 0},
        {".", false, 0},        {"e5", false, 0},     {"1e", false, 0},      {"--1", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(parse_real(c.text, v), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v = 0;
    // The length is given because a view of the bare literal would stop at the NUL and read as
    // "1".
    EXPECT_FALSE(parse_real(std::string_view("1\0", 2), v)) << "a NUL inside the token";
}

}  // namespace ascent
