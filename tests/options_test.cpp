// The table of options: its bounds are numbers, written as the table states
// them, and a number is held to them as its text would be.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "app/commands.hpp"
#include "app/options.hpp"
#include "io/shortest.hpp"

namespace ascent {

namespace {

// Checks the option table's bounds from three sides: the text a bound is written as, the phrase
// that states a range in a message, and the verdict on a value at or beside a bound. The same
// value is put to the text check and to the number check, and their messages are compared whole.
// The orbit tests then cover reading a PxA text into a target and the rules that tie a target to
// its guidance law.
TEST(OptionBounds, AreWrittenAsOneTypesThem) {
    EXPECT_STREQ(Bound::real(1e9).text(), "1e9");
    EXPECT_STREQ(Bound::real(1e6).text(), "1e6");
    EXPECT_STREQ(Bound::real(-90).text(), "-90");
    EXPECT_STREQ(Bound::real(0).text(), "0");
    EXPECT_STREQ(Bound::real(0.5).text(), "0.5");
    EXPECT_STREQ(Bound::real(1.5e-7).text(), "1.5e-7");
    EXPECT_STREQ(Bound::whole(10000000).text(), "10000000");
    // A double has no exact 2^64 - 1 and would round it to 2^64, so these digits have to come from
    // the integer.
    EXPECT_STREQ(Bound::whole(UINT64_MAX).text(), "18446744073709551615");
    EXPECT_STREQ(Bound().text(), "");
    EXPECT_FALSE(Bound().given());
}

TEST(OptionBounds, SayTheirNumbersInTheMessages) {
    EXPECT_EQ(option_bounds(*find_option("fly", "turn-time")), "from 1 to 1e9 s");
    EXPECT_EQ(option_bounds(*find_option("fly", "maxa")), "between -90 and 90 degrees, both excluded");
    EXPECT_EQ(option_bounds(*find_option("solve", "target")), "from 0 to 1e6 km");
    EXPECT_EQ(option_bounds(*find_option("solve", "tolerance")), "greater than 0");
    EXPECT_EQ(option_bounds(*find_option("dispersions", "seed")), "from 0 to 2^64 - 1");
    EXPECT_EQ(option_bounds(*find_option("sweep", "jobs")), "from 1 to 4096");
}

// The module checks a number as it is, the command line its text: the same
// verdict in the same words, at each bound and beside it.
TEST(OptionBounds, HoldANumberAsItsText) {
    for (const OptionRow& o : option_table()) {
        if (o.kind != OptionKind::number) continue;
        for (const Bound& b : {o.low, o.high}) {
            if (!b.given()) continue;
            // The bound and its nearest double on each side: for 90 these are 89.99999999999999
            // and 90.00000000000001, which tells an included bound from an excluded one.
            for (const double x : {b.number(), std::nextafter(b.number(), -HUGE_VAL), std::nextafter(b.number(), HUGE_VAL)}) {
                const std::string text = shortest_text(x);
                EXPECT_EQ(number_fault(o, x, text), option_fault(o, text)) << o.command << " --" << o.name << " " << text;
            }
        }
        // NaN compares false with any bound, so a range comparison alone cannot be relied on to
        // refuse it.
        for (const double x : {double(NAN), HUGE_VAL, -HUGE_VAL})
            EXPECT_EQ(number_fault(o, x, shortest_text(x)), "expected a finite decimal number, got " + shortest_text(x));
    }
}

TEST(OptionBounds, TakeBestOrATurnTime) {
    const OptionRow& o = *find_option("payload", "turn-time");
    EXPECT_EQ(turn_time_or_best_fault(o, "best"), "");
    EXPECT_EQ(turn_time_or_best_fault(o, "3"), "");
    EXPECT_EQ(turn_time_or_best_fault(o, 3, "3"), "");
    EXPECT_EQ(turn_time_or_best_fault(o, "bestx"), "expected best or a turn time from 1 to 1e9 s, got bestx");
    EXPECT_EQ(turn_time_or_best_fault(o, 0.5, "0.5"), "expected best or a turn time from 1 to 1e9 s, got 0.5");
    EXPECT_EQ(turn_time_or_best_fault(o, NAN, "nan"), "expected best or a turn time from 1 to 1e9 s, got nan");
}

// An orbit is read once: the target, or why not in the words of its check.
TEST(OrbitOption, IsReadOnceForTheTargetOrTheFault) {
    // The starting 1 and 2 differ from the values read, so the checks below show that both fields
    // were written.
    OrbitTarget t{1, 2};
    EXPECT_EQ(read_orbit("200x250.5", t), "");
    EXPECT_EQ(t.perigee_km, 200);
    EXPECT_EQ(t.apogee_km, 250.5);
    // Among these are a perigee above its apogee, a zero perigee, missing numbers, a capital X and
    // an apogee of 2000000 km, over the limit.
    for (const char* text : {"300x200", "0x200", "200", "200x", "x", "200X200", "200x2e6", ""}) {
        OrbitTarget u{1, 2};
        EXPECT_EQ(read_orbit(text, u), "expected PxA in km with 0 < P <= A <= 1000000, got " + std::string(text));
        EXPECT_EQ(orbit_fault(text), read_orbit(text, u));
        // A failed read leaves the caller's perigee as it was, here after two attempts.
        EXPECT_EQ(u.perigee_km, 1) << text;
    }
}

TEST(OrbitOption, IsGivenWhenTheGuidanceHoldsIt) {
    GuidanceOptions g;
    g.law = "orbit";
    EXPECT_EQ(guidance_misuse(g, AngleOption::none, false, 100, command_line_names).option, "orbit");
    g.orbit = OrbitTarget{200, 200};
    EXPECT_EQ(guidance_misuse(g, AngleOption::none, false, 100, command_line_names).option, "");
    // Only the lowest perigee allowed changes, from 100 to 250 km, so the 200 km target accepted
    // above is now refused.
    EXPECT_EQ(guidance_misuse(g, AngleOption::none, false, 250, command_line_names).why,
              "the target's perigee 200 km is below --min-perigee 250 km: a target must be an orbit");
    // The target stays set while the law changes, so the orbit is now given without its guidance.
    g.law = "maxa";
    EXPECT_EQ(guidance_misuse(g, AngleOption::none, false, 100, command_line_names).why, "needs --guidance orbit");
}

}  // namespace

}  // namespace ascent
