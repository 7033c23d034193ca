// The bytes of the degree, plus-minus and squared signs: the single bytes
// on pipes and in files, UTF-8 on a terminal that speaks it, and whatever
// --charset says everywhere.

#include <gtest/gtest.h>

#include "io/charset.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// `text` with the three signs of `from` written in `to`.
std::string recoded(const std::string& text, Charset from, Charset to) {
    // Goes through the text once and never looks again at what it has written. Replacing one sign
    // after another would go wrong from latin1 to UTF-8: the squared sign becomes c2 b2, whose
    // second byte is the latin1 squared sign itself.
    const Signs a = signs_in(from), b = signs_in(to);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool hit = false;
        for (auto [x, y] : {std::pair{a.degree, b.degree}, {a.plus_minus, b.plus_minus}, {a.squared, b.squared}}) {
            if (text.compare(i, x.size(), x) == 0) {
                out += y;
                i += x.size();
                hit = true;
                break;
            }
        }
        // Reached only when no sign starts at i, so one byte is copied unchanged.
        if (!hit) out += text[i++];
    }
    return out;
}

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    // Counts matches that do not overlap. `what` must not be empty, or p would stand still and the
    // loop would not end.
    for (std::size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
    return n;
}

// The blank first line picks standard output; file_run names out.txt there instead. The next
// answers are turn time 1.5 s, maximum angle 12 degrees and no TLI.
const std::string console_run = "\n1.5\n12\nn\n-1\n";
const std::string file_run = "out.txt\n1.5\n12\nn\n-1\n";

// The locale is set here, whatever the machine running the tests has.
const std::vector<std::string> utf8_locale{"LC_ALL=C.UTF-8", "LC_CTYPE=", "LANG="};
// LC_ALL outranks the other two; they are emptied so that nothing inherited from the caller's
// environment can matter.
const std::vector<std::string> c_locale{"LC_ALL=C", "LC_CTYPE=", "LANG="};

}  // namespace

TEST(Charset, SignsAndNames) {
    EXPECT_EQ(signs_in(Charset::cp437).degree, "\xf8");
    EXPECT_EQ(signs_in(Charset::latin1).plus_minus, "\xb1");
    EXPECT_EQ(signs_in(Charset::utf8).squared, "\xc2\xb2");
    EXPECT_EQ(charset_named("utf8"), Charset::utf8);
    // Names are matched exactly as the option spells them, so the usual spelling of the encoding
    // is refused.
    EXPECT_EQ(charset_named("UTF-8"), std::nullopt);
    EXPECT_EQ(charset_named(""), std::nullopt);
}

TEST(Charset, ConsoleOnATerminalPipeOrFile) {
    std::string dir = scratch_dir("charset_console");
    write_file(dir + "/s1.dat", fixture_profile());
    // Today's bytes, with standard output a file.
    const Outcome base = run_binary(dir, console_run);
    ASSERT_EQ(base.status, 0) << base.error;
    // With two of each sign in the reference run, the comparisons below cannot pass merely because
    // the text has nothing to recode.
    ASSERT_EQ(count(base.console, "\xf8"), 2u);
    ASSERT_EQ(count(base.console, "\xf1"), 2u);
    ASSERT_EQ(count(base.console, "\xfd"), 2u);

    struct Case {
        const char* name;
        Stdout out;
        std::vector<std::string> env;
        std::vector<std::string> args;
        Charset expected;
    } cases[] = {
        {"pipe in a UTF-8 locale", Stdout::pipe, utf8_locale, {}, Charset::cp437},
        {"terminal in a UTF-8 locale", Stdout::terminal, utf8_locale, {}, Charset::utf8},
        {"terminal in the C locale", Stdout::terminal, c_locale, {}, Charset::cp437},
        {"terminal, UTF-8 locale not installed", Stdout::terminal, {"LC_ALL=", "LC_CTYPE=", "LANG=xx_YY.UTF-8"}, {},
         Charset::utf8},
        {"terminal, LC_ALL before LANG", Stdout::terminal, {"LC_ALL=C", "LANG=C.UTF-8"}, {}, Charset::cp437},
        {"pipe, forced utf8", Stdout::pipe, c_locale, {"--charset", "utf8"}, Charset::utf8},
        {"terminal, forced cp437", Stdout::terminal, utf8_locale, {"--charset", "cp437"}, Charset::cp437},
        {"terminal, forced latin1", Stdout::terminal, utf8_locale, {"--charset", "latin1"}, Charset::latin1},
    };
    // Each case must differ from the reference run in its signs alone. The locale that is not
    // installed still expects UTF-8, so the name in the environment has to decide, not whether the
    // locale can be loaded.
    for (const Case& c : cases) {
        Invocation how{c.args, c.env, c.out};
        const Outcome o = run_binary(dir, console_run, how);
        EXPECT_EQ(o.status, 0) << c.name << ": " << o.error;
        EXPECT_TRUE(o.console == recoded(base.console, Charset::cp437, c.expected)) << c.name;
    }
}

TEST(Charset, OutputFileKeepsLatin1UnlessForced) {
    std::string dir = scratch_dir("charset_file");
    write_file(dir + "/s1.dat", fixture_profile());
    ASSERT_EQ(run_binary(dir, file_run).status, 0);
    // Read before the loop, because each run there writes out.txt again. The plain run gives the
    // latin1 bytes the others are recoded from.
    const std::string base = read_file(dir + "/out.txt");
    ASSERT_EQ(count(base, "\xb0"), 2u);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        Charset expected;
    } cases[] = {
        {"terminal in a UTF-8 locale", {}, Charset::latin1},
        {"forced utf8", {"--charset", "utf8"}, Charset::utf8},
        {"forced cp437", {"--charset", "cp437"}, Charset::cp437},
    };
    for (const Case& c : cases) {
        // Standard output is a terminal in a UTF-8 locale here, which would turn the console to
        // UTF-8 but must not touch the file.
        Invocation how{c.args, utf8_locale, Stdout::terminal};
        const Outcome o = run_binary(dir, file_run, how);
        EXPECT_EQ(o.status, 0) << c.name << ": " << o.error;
        EXPECT_TRUE(read_file(dir + "/out.txt") == recoded(base, Charset::latin1, c.expected)) << c.name;
    }
}

TEST(Charset, FlyCommandOnATerminal) {
    std::string dir = scratch_dir("charset_fly");
    write_file(dir + "/s1.dat", fixture_profile());
    const std::vector<std::string> args{"fly", "--turn-time", "1.5", "--maxa", "12"};
    // Through a pipe, fly writes the cp437 bytes even in a UTF-8 locale, so this run serves as the
    // reference for the two terminal runs.
    const Outcome piped = run_binary(dir, "", Invocation{args, utf8_locale, Stdout::pipe});
    ASSERT_EQ(piped.status, 0) << piped.error;
    ASSERT_EQ(count(piped.console, "m/s\xfd"), 2u);
    const Outcome terminal = run_binary(dir, "", Invocation{args, utf8_locale, Stdout::terminal});
    EXPECT_TRUE(terminal.console == recoded(piped.console, Charset::cp437, Charset::utf8));
    std::vector<std::string> forced = args;
    // The option is given after the command's own options, and it has to win over the UTF-8
    // terminal.
    forced.insert(forced.end(), {"--charset", "latin1"});
    const Outcome latin1 = run_binary(dir, "", Invocation{forced, utf8_locale, Stdout::terminal});
    EXPECT_TRUE(latin1.console == recoded(piped.console, Charset::cp437, Charset::latin1));
}

}  // namespace ascent
