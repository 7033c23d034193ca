/*
 * Checks the text writer's number fields, raw bytes and buffering by comparing whole strings. The
 * writer tests go through Captured, which puts a 16-byte buffer in front of a string sink, so
 * longer output has to cross several flushes. get() flushes before it reads, because text still in
 * the buffer would be absent from the string. Rounding of ties is checked both through the fields
 * and on round_even itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "io/files.hpp"
#include "io/text_out.hpp"

namespace ascent {

namespace {
struct Captured {
    std::shared_ptr<std::string> text = std::make_shared<std::string>();
    TextOut out{std::make_unique<StringSink>(text), 16};  // tiny buffer: flushes mid-line
    std::string get() {
        out.flush();
        return *text;
    }
};
}  // namespace

TEST(TextOut, RealFieldsAreFixedPointRightAlignedAndNeverCut) {
    struct Case {
        double x;
        int w, d;
        const char* expect;
    } cases[] = {
        {0.0, 7, 2, "   0.00"},       {9.7982, 6, 1, "   9.8"},     {-8.444, 7, 2, "  -8.44"},
        {2895882.0, 10, 1, " 2895882.0"}, {1234.4, 1, 0, "1234"},   {1234.5, 1, 0, "1234"},
        {1235.5, 1, 0, "1236"},       {90.0, 6, 3, "90.000"},     {0.5, 4, 0, "   0"},
        {1.5, 4, 0, "   2"},          {123456789.25, 7, 1, "123456789.2"}, {-0.004, 7, 2, "  -0.00"},
        {1e20, 3, 0, "100000000000000000000"},
    };
    // An exact tie goes to the even digit: 1234.5 gives 1234, 1235.5 gives 1236, and 123456789.25
    // to one decimal ends in .2. The small negative -0.004 keeps its sign as -0.00.
    for (const Case& c : cases) {
        Captured cap;
        cap.out.real(c.x, c.w, c.d);
        EXPECT_EQ(cap.get(), c.expect) << c.x << " as " << c.w << ":" << c.d;
    }
}

TEST(TextOut, ASecondFieldThatFillsItsWidthKeepsOneBlankBeforeIt) {
    struct Case {
        double x;
        int w, d;
        const char* expect;
    } cases[] = {
        {9.999, 6, 3, " 9.999"},     {10.477, 6, 3, " 10.477"},  {123.4567, 6, 3, " 123.457"},
        {-1.5, 4, 1, " -1.5"},       {-0.25, 6, 3, " -0.250"},    {12345.678, 9, 3, " 12345.678"},
        {0.0, 9, 4, "   0.0000"},    {1234.5, 1, 0, " 1234"},
    };
    for (const Case& c : cases) {
        Captured cap;
        // The extra blank comes only when padding leaves none: 9.999 is five characters in a width
        // of 6 and has its blank already, while 10.477 fills the 6 and gets one more.
        cap.out.real(1330.47, 7, 2).real_apart(c.x, c.w, c.d);
        EXPECT_EQ(cap.get(), std::string("1330.47") + c.expect) << c.x << " as " << c.w << ":" << c.d;
    }
}

TEST(TextOut, IntegerAndRoundedFields) {
    Captured cap;
    cap.out.integer(376, 7).integer(-5, 3).integer(771, 1);
    // A negative value that rounds to zero loses its sign here, so -0.5 in width 3 prints as two
    // blanks and 0.
    cap.out.rounded(390.5, 6).rounded(391.5, 6).rounded(-0.5, 3).rounded(110.49, 8);
    EXPECT_EQ(cap.get(), "    376 -5771   390   392  0     110");

    // Beyond 64 bits the value is printed whole, not as a wrapped integer.
    Captured wide, same;
    wide.out.rounded(-5.4e58, 4);
    same.out.real(-5.4e58, 4, 0);
    EXPECT_EQ(wide.get(), same.get());
}

TEST(TextOut, LinesEndInCrLfAndBytesPassUnchanged) {
    Captured cap;
    cap.out.text("  sec    m/s").byte(178).text("  kg").end_line().end_line();
    EXPECT_EQ(cap.get(), "  sec    m/s\xb2  kg\r\n\r\n");
    // A sign left unset is an empty view without data (UBSan watches the copy).
    Captured empty;
    empty.out.text("m/s").text(std::string_view{}).text("\xc2\xb2");
    EXPECT_EQ(empty.get(), "m/s\xc2\xb2");
}

TEST(TextOut, TextLongerThanTheBufferArrivesWhole) {
    Captured cap;
    std::string long_text(1000, 'x');
    // The two letters already wait in the buffer when the long text comes, so they must go out
    // first.
    cap.out.text("ab").text(long_text).text("cd");
    EXPECT_EQ(cap.get(), "ab" + long_text + "cd");
}

TEST(TextOut, RoundEvenTiesToEven) {
    EXPECT_EQ(round_even(0.5), 0);
    EXPECT_EQ(round_even(1.5), 2);
    EXPECT_EQ(round_even(2.5), 2);
    EXPECT_EQ(round_even(-2.5), -2);
    EXPECT_EQ(round_even(1527.5), 1528);
}

}  // namespace ascent
