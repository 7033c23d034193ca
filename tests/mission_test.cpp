/*
 * Flies whole missions from scripted answers and checks the printed lines, the state they leave
 * and the files they write. Some tests set the turn time on a Rig and read its state after fly();
 * others run a whole session over MemoryFiles, where the script gives the output file name, then
 * turn time, angle and injection answer for each run, and -1 to end. Results are found by the
 * words a line starts with, so the tests also pin the printed wording. State that outlives a run,
 * such as the angle search and the maxima, is tested by flying several runs in one session.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "phases/phases.hpp"
#include "test_support.hpp"

namespace ascent {

using testing::lines_of;
using testing::Rig;

namespace {

// Matches a line as a whole, so trailing text or a stray blank counts as a miss.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines that start with `prefix`.
std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> v;
    for (const auto& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) v.push_back(l);
    return v;
}

// Reads the number after the first occurrence of the label. std::stod skips leading blanks and
// stops at the unit, so "Perigee = -12.2 km" gives -12.2. The label must occur in the line,
// because its position is used unchecked.
double number_after(const std::string& line, const std::string& label) {
    return std::stod(line.substr(line.find(label) + label.size()));
}

}  // namespace

TEST(Mission, FliesToOrbitAndThroughTli) {
    Rig rig;
    rig.answers("12\ny\n");
    rig.s.turn_time = 1.5;
    rig.fly();
    auto lines = lines_of(rig.text());
    EXPECT_TRUE(contains(lines, "You are on your way to the Moon!"));
    // The state holds the apogee in metres, while the printed line checked below gives it in
    // kilometres.
    EXPECT_GT(rig.s.ha, 400242535);
    // One tenth of a second of burn adds far less than 1 % to the apogee.
    EXPECT_LT(rig.s.ha, 400242535 * 1.01);
    EXPECT_EQ(rig.s.alpha, 0) << "the injection flies the vacuum attitude";
    auto tli = starting(lines, "Perigee = ");
    // A run that declines the injection prints two of these lines, so the third one is the orbit
    // after the burn.
    ASSERT_EQ(tli.size(), 3u);
    EXPECT_NE(tli[2].find("Apogee = "), std::string::npos);
    EXPECT_GT(number_after(tli[2], "Apogee = "), 400242.5);
}

// The answer is compared untrimmed: a blank before or after the letter, a longer word or an empty
// line all decline.
TEST(Mission, OnlyAWholeYFliesTheInjection) {
    struct Case {
        const char* answer;
        bool flies;
    } cases[] = {{"y", true}, {"Y", true}, {"yes", false}, {" y", false}, {"Y ", false}, {"", false}, {"n", false}};
    for (const Case& c : cases) {
        Rig rig;
        rig.answers(std::string("12\n") + c.answer + "\n");
        rig.s.turn_time = 1.5;
        rig.fly();
        auto lines = lines_of(rig.text());
        EXPECT_EQ(contains(lines, "CPS TLI Ignition!"), c.flies) << '"' << c.answer << '"';
        if (!c.flies) {
            ASSERT_GE(lines.size(), 2u);
            // The last element is empty, so the last line with text is the one before it.
            EXPECT_EQ(lines.back(), "");
            EXPECT_EQ(lines[lines.size() - 2].rfind("Recommended maxa = ", 0), 0u) << "declined: nothing after it";
        }
    }
}

// All three runs share one Rig, since the search lives in its state, and each takes two lines of
// the answers.
TEST(Mission, MaximumAngleSearchAcrossRuns) {
    Rig rig;
    rig.answers("12\nn\n12\nn\n11\nn\n");
    rig.s.turn_time = 1.5;

    rig.fly();
    const double maxa1 = rig.s.maxa, havg1 = rig.s.record.havg;
    EXPECT_DOUBLE_EQ(maxa1, 12 * pi / 180);
    // With no earlier run to compare, the angle is scaled by the target of 200000 m over the
    // average altitude reached: 12 degrees that gave 160000 m would recommend 15.
    EXPECT_DOUBLE_EQ(rig.s.record.maxa_rec, maxa1 * 200000 / havg1);

    // The same run again reaches the same altitude: the recommendation stands.
    const double rec1 = rig.s.record.maxa_rec;
    rig.fly();
    // Equal altitudes would make the secant's divisor zero, which is why the earlier
    // recommendation has to stand.
    EXPECT_EQ(rig.s.record.havg, havg1);
    EXPECT_EQ(rig.s.record.maxa_rec, rec1);

    // A different angle: the secant through the two runs.
    rig.fly();
    const double maxa3 = rig.s.maxa, havg3 = rig.s.record.havg;
    // Runs one and two are identical, so the first run's figures serve as the older point of the
    // secant.
    EXPECT_DOUBLE_EQ(rig.s.record.maxa_rec, maxa3 - (maxa3 - maxa1) * (havg3 - 200000) / (havg3 - havg1));
    auto recs = starting(lines_of(rig.text()), "Recommended maxa = ");
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0], recs[1]);
}

// Only the turn time differs between the runs. Both recommendations must follow the first-run
// scaling; a secant would mix altitudes flown with different turn times.
TEST(Mission, ChangedTurnTimeRestartsTheSearch) {
    MemoryFiles files;
    files.put("s1.dat", testing::fixture_profile());
    auto o = testing::run_in_process("\n1.5\n12\nn\n1.6\n12\nn\n-1\n", files);
    ASSERT_EQ(o.status, 0) << o.error;
    auto lines = lines_of(o.console);
    auto recs = starting(lines, "Recommended maxa = ");
    auto orbits = starting(lines, "Perigee = ");
    ASSERT_EQ(recs.size(), 2u);
    ASSERT_EQ(orbits.size(), 4u);
    for (int run = 0; run < 2; ++run) {
        // Each run prints two orbit lines and the average altitude is on the second, hence indices
        // 1 and 3. A rounding of 0.05 km in about 200 km is 2.5e-4, just inside the tolerance.
        const double havg = number_after(orbits[2 * run + 1], "Average Altitude = ");
        // Printed to 0.1 km, so the check is to that precision.
        EXPECT_NEAR(number_after(recs[run], "Recommended maxa = "), 12 * 200 / havg, 12 * 200 / havg * 3e-4) << run;
    }
}

TEST(Mission, AlphaHeldAtItsLimitShowsTheDigitsOfItsDegrees) {
    // On the shipped profile this run holds alpha at 10.695 degrees for five
    // rows of the core burn, a tie of the 7:2 column: (alpha * 180) / pi
    // comes out just below it.
    MemoryFiles files;
    files.put("s1.dat", testing::shipped_profile());
    auto o = testing::run_in_process("\n1\n10.695\nn\n-1\n", files);
    ASSERT_EQ(o.status, 0) << o.error;
    std::vector<std::string> held;
    // Characters 37 to 43 hold alpha. Both roundings are collected, so a row printed as 10.70
    // still counts and then fails the comparison below. The row test comes first because substr
    // throws on a line shorter than 37 characters.
    for (const auto& l : lines_of(o.console))
        if (testing::is_table_row(l) && (l.substr(37, 7) == "  10.69" || l.substr(37, 7) == "  10.70")) held.push_back(l);
    ASSERT_EQ(held.size(), 5u);
    EXPECT_EQ(held[0], " 130.00  13.5  1605   62329     32775  10.69  40.29  51.37    205.2 1027951.9");
    for (const auto& l : held) EXPECT_EQ(l.substr(37, 7), "  10.69") << l;
}

TEST(Mission, MaximaOutliveTheRunAndTheConstantsFileDoesNot) {
    // Every call gets its own MemoryFiles, so the sessions share nothing and the single runs can
    // serve as references for the double one.
    auto session = [](const std::string& runs) {
        MemoryFiles files;
        files.put("s1.dat", testing::fixture_profile());
        auto o = testing::run_in_process("out.txt\n" + runs + "-1\n", files);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda must
        // return one.
        EXPECT_EQ(o.status, 0) << o.error;
        return std::make_pair(lines_of(files.get("out.txt")), files.get("const_n.pas"));
    };
    auto [first, const_first] = session("1.5\n12\nn\n");
    auto [second, const_second] = session("2\n12\nn\n");
    auto [both, const_both] = session("1.5\n12\nn\n2\n12\nn\n");
    auto q1 = starting(first, "Maximum dynamic pressure = "), q2 = starting(second, "Maximum dynamic pressure = ");
    auto qb = starting(both, "Maximum dynamic pressure = ");
    ASSERT_EQ(q1.size(), 1u);
    ASSERT_EQ(q2.size(), 1u);
    ASSERT_EQ(qb.size(), 2u);
    const bool first_larger = number_after(q1[0], "= ") > number_after(q2[0], "= ");
    // The second summary shows the larger maximum of the two runs, whichever run it came from.
    EXPECT_EQ(qb[1], first_larger ? q1[0] : q2[0]);
    EXPECT_EQ(const_both, const_second);
    // Shows that the two runs write different constants, without which the equality above would
    // prove nothing.
    EXPECT_NE(const_first, const_second);
    // The stage interface maxima start afresh in every run.
    EXPECT_EQ(starting(both, "Stage 3 Maximum force = ")[1], starting(second, "Stage 3 Maximum force = ")[0]);
}

TEST(Mission, SummaryHasThreeLinesOnTheConsoleAndFiveWithAFile) {
    for (bool to_file : {false, true}) {
        MemoryFiles files;
        files.put("s1.dat", testing::fixture_profile());
        auto o = testing::run_in_process(std::string(to_file ? "out.txt" : "") + "\n1.5\n12\nn\n-1\n", files);
        ASSERT_EQ(o.status, 0) << o.error;
        auto lines = lines_of(to_file ? files.get("out.txt") : o.console);
        auto at = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("Stage 3 Maximum", 0) == 0; });
        ASSERT_NE(at, lines.end());
        int n = 0;
        while (at[n].rfind("  S3_Mt", 0) != 0) ++n;
        // The count includes the "Stage 3 Maximum" line itself and stops before the S3_Mt line.
        EXPECT_EQ(n, to_file ? 5 : 3);
        EXPECT_EQ(files.exists("speed.dat"), to_file);
    }
}

}  // namespace ascent

namespace ascent {

// The abandoned run takes only a turn time and an angle from the script, because it ends before
// the injection question; the next line is already the following run's turn time.
TEST(Mission, AnAbandonedRunLeavesTheConstantsAndTheSearchAlone) {
    MemoryFiles files;
    files.put("s1.dat", testing::fixture_profile());
    // A good run, one whose upper stage never reaches cutoff speed, the good run again.
    auto o = testing::run_in_process("\n1.5\n12\nn\n1.5\n3\n1.5\n12\nn\n-1\n", files);
    ASSERT_EQ(o.status, 0) << o.error;
    auto lines = testing::lines_of(o.console);
    auto recs = starting(lines, "Recommended maxa = ");
    // Three runs but two recommendations: the abandoned one prints none.
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0], recs[1]) << "the abandoned run fed the search";
    EXPECT_TRUE(contains(lines, "Error! Vehicle hit the ground."));

    MemoryFiles alone;
    alone.put("s1.dat", testing::fixture_profile());
    ASSERT_EQ(testing::run_in_process("\n1.5\n12\nn\n-1\n", alone).status, 0);
    EXPECT_EQ(files.get("const_n.pas"), alone.get("const_n.pas"));

    MemoryFiles only_bad;
    only_bad.put("s1.dat", testing::fixture_profile());
    ASSERT_EQ(testing::run_in_process("\n1.5\n3\n-1\n", only_bad).status, 0);
    // With no good run in the session the constants file is not even created.
    EXPECT_FALSE(only_bad.exists("const_n.pas"));
}

}  // namespace ascent

namespace ascent {

TEST(Mission, AnInOrbitReportUnderTheGroundSaysSo) {
    const std::string warning = "Warning! Perigee below the surface: the vehicle is not in orbit.";
    const std::string profile = testing::read_file(std::string(ASCENT_SOURCE_DIR) + "/data/s1.dat");
    struct Case {
        double turn_time;
        const char* maxa;
        const char* perigee;  // of the in-orbit report
    } cases[] = {{5, "10", "Perigee = -330.1 km"}, {2, "4.0946", "Perigee = -12.2 km"}, {3, "10", "Perigee = 216"}};
    for (const Case& c : cases) {
        Rig rig;
        rig.answers(std::string(c.maxa) + "\ny\n", profile);
        rig.s.turn_time = c.turn_time;
        rig.fly();
        auto lines = lines_of(rig.text());
        auto report = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("Upper Stage in Orbit!", 0) == 0; });
        ASSERT_NE(report, lines.end()) << c.turn_time;
        ASSERT_EQ(report[1].rfind(c.perigee, 0), 0u) << report[1];
        const bool below = number_after(report[1], "Perigee = ") < 0;
        // The lines scripts read stay as they are; the warning comes between them.
        EXPECT_EQ(report[2] == warning, below) << c.turn_time;
        // The warning pushes the delta-V line down by one, from index 2 to 3.
        EXPECT_EQ(report[below ? 3 : 2].rfind("Vacuum and zero gravity delta-V = ", 0), 0u) << c.turn_time;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), below ? 1 : 0) << c.turn_time;
    }
}

}  // namespace ascent
