// Studies flown side by side in vector lanes: the scalar path's figures to
// within the stated tolerance, the same bits for any width and any number
// of threads, and the edges of the lanes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <map>
#include <set>
#include <string>

#include "analysis/dispersion.hpp"
#include "analysis/lane_pool.hpp"
#include "analysis/parallel.hpp"
#include "analysis/quiet_run.hpp"
#include "test_support.hpp"

namespace ascent {

namespace {

ThrustProfile shipped() {
    static MemoryFiles files;
    files.put("s1.dat", testing::shipped_profile());
    return ThrustProfile::read(files, "s1.dat");
}

std::vector<DispersionRow> fly(const ThrustProfile& profile, DispersionStudy st, bool exact, int width = max_lanes,
                               int jobs = 1) {
    st.lanes = {exact, width};
    st.jobs = jobs;
    return fly_dispersions(profile, st);
}

// The rows bit for bit, in every field a row carries.
void expect_same_rows(const std::vector<DispersionRow>& a, const std::vector<DispersionRow>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].end, b[i].end) << what << " run " << i;
        EXPECT_EQ(a[i].verdict, b[i].verdict) << what << " run " << i;
        EXPECT_EQ(a[i].verdict_of, b[i].verdict_of) << what << " run " << i;
        EXPECT_EQ(a[i].reason, b[i].reason) << what << " run " << i;
        EXPECT_EQ(a[i].phase, b[i].phase) << what << " run " << i;
        for (std::size_t k = 0; k < figure_count; ++k)
            EXPECT_TRUE(std::memcmp(&a[i].figure[k], &b[i].figure[k], sizeof(double)) == 0)
                << what << " run " << i << " " << figure_info[k].column;
    }
}

struct Case {
    const char* name;
    double sigma_scale;              // on the default sigmas
    std::optional<OrbitTarget> target;
    double max_q_alpha;              // [Pa deg] of the vehicle's limits
    double tolerance_km = 5;         // of the target
    EventMethod events = EventMethod::written;  // exact: the root's trials by the scalar step, its step in the lane
};

// The default sigmas times three give runs of every kind: in orbit,
// suborbital, overdrawn, abandoned; a low q alpha limit breaks some runs'
// loads; guided, on target, and off a target held to 10 cm.
const Case cases[] = {
    {"open loop", 3, std::nullopt, HUGE_VAL},
    {"open loop, limited", 1, std::nullopt, 3000},
    {"guided", 3, OrbitTarget{200, 200}, HUGE_VAL},
    {"guided, tight", 1, OrbitTarget{200, 200}, HUGE_VAL, 0.0001},
    {"guided, exact events", 3, OrbitTarget{200, 200}, HUGE_VAL, 5, EventMethod::exact},
};

DispersionStudy study_of(const Case& c, std::uint64_t runs, const Vehicle& v) {
    DispersionStudy st;
    st.key = {runs, 7, 4, 12, c.target};
    for (double& s : st.sigma) s *= c.sigma_scale;
    st.vehicle = &v;
    return st;
}

}  // namespace

// Per-run figures within the tolerance the README states, and the same
// verdict, for all but the runs whose figures sit on a verdict's edge.
TEST(Lanes, TheScalarFiguresOnTheSameDraws) {
    if (!lanes_available()) GTEST_SKIP() << "no vector unit with FMA";
    const ThrustProfile profile = shipped();
    std::set<VerdictKind> kinds;
    for (const Case& c : cases) {
        Vehicle v = nominal_vehicle;
        v.limits.max_q_alpha = c.max_q_alpha;
        v.target_tolerance_km = c.tolerance_km;
        v.events = c.events;
        const DispersionStudy st = study_of(c, 48, v);
        const std::vector<DispersionRow> exact = fly(profile, st, true), lanes = fly(profile, st, false);
        ASSERT_EQ(exact.size(), lanes.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < exact.size(); ++i) {
            kinds.insert(exact[i].kind());
            if (exact[i].kind() != lanes[i].kind()) {
                ++differ;
                continue;
            }
            if (!exact[i].flown_to_end()) continue;
            // The tolerance the README states.
            const double tol_km = 1e-4, tol_kg = 1e-6;
            EXPECT_NEAR(lanes[i].figure[0], exact[i].figure[0], tol_km) << c.name << " run " << i;
            EXPECT_NEAR(lanes[i].figure[1], exact[i].figure[1], tol_km) << c.name << " run " << i;
            EXPECT_NEAR(lanes[i].figure[3], exact[i].figure[3], tol_kg) << c.name << " run " << i;
            EXPECT_NEAR(lanes[i].figure[4], exact[i].figure[4], tol_kg) << c.name << " run " << i;
        }
        EXPECT_LE(differ, 1u) << c.name;
    }
    for (VerdictKind k : {VerdictKind::in_orbit, VerdictKind::suborbital, VerdictKind::on_target, VerdictKind::off_target,
                          VerdictKind::overdrawn, VerdictKind::limit_broken, VerdictKind::abandoned})
        EXPECT_TRUE(kinds.count(k)) << "no run of verdict " << static_cast<int>(k);
}

// The tolerance as the README states it, over the one of its studies whose
// overdrawn runs stray past it: every run flown to its end that overdraws
// nothing within it, the same verdict for every run. Under the sanitizers,
// the runs around the one that strays furthest.
TEST(Lanes, TheStatedToleranceOverAStudyWithOverdrawnRuns) {
    if (!lanes_available()) GTEST_SKIP() << "no vector unit with FMA";
    const ThrustProfile profile = shipped();
    DispersionStudy st;
    st.key = {10000, 42, 3, 8.544};
    apply_sigma("all=1.5%", st.sigma);
    if (testing::sanitized) st.first_run = 5400, st.end_run = 5600;
    const int jobs = default_jobs();
    const std::vector<DispersionRow> exact = fly(profile, st, true, max_lanes, jobs),
                                     lanes = fly(profile, st, false, max_lanes, jobs);
    ASSERT_EQ(exact.size(), lanes.size());
    std::size_t held = 0, overdrawn = 0;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        const std::uint64_t run = exact[i].run;
        ASSERT_EQ(lanes[i].kind(), exact[i].kind()) << "run " << run;
        if (exact[i].kind() == VerdictKind::overdrawn) {
            ++overdrawn;
            continue;
        }
        if (!exact[i].flown_to_end()) continue;
        ++held;
        for (std::size_t k : {0, 1}) EXPECT_NEAR(lanes[i].figure[k], exact[i].figure[k], 1e-4) << "run " << run;
        for (std::size_t k : {3, 4}) EXPECT_NEAR(lanes[i].figure[k], exact[i].figure[k], 1e-6) << "run " << run;
    }
    EXPECT_GT(held, exact.size() / 2);
    EXPECT_GT(overdrawn, 0u);
}

// A lane's figures are its own run's: any width, any threads, the same bits.
TEST(Lanes, TheSameBitsForAnyWidthAndThreads) {
    if (!lanes_available()) GTEST_SKIP() << "no vector unit with FMA";
    const ThrustProfile profile = shipped();
    for (const Case& c : {cases[0], cases[2], cases[4]}) {
        Vehicle v = nominal_vehicle;
        v.events = c.events;
        const DispersionStudy st = study_of(c, 40, v);
        const std::vector<DispersionRow> eight = fly(profile, st, false, 8, 1);
        for (const auto& [width, jobs] : {std::pair{1, 1}, {4, 1}, {8, 3}, {4, 5}})
            expect_same_rows(eight, fly(profile, st, false, width, jobs),
                             std::string(c.name) + " W=" + std::to_string(width) + " jobs=" + std::to_string(jobs));
    }
}

// One run, fewer runs than lanes, a study whose every lane is abandoned, and
// lanes that end on their first step.
TEST(Lanes, TheEdgesOfTheLanes) {
    if (!lanes_available()) GTEST_SKIP() << "no vector unit with FMA";
    const ThrustProfile profile = shipped();
    const DispersionStudy many = study_of(cases[0], 11, nominal_vehicle);
    const std::vector<DispersionRow> all = fly(profile, many, false);
    for (std::uint64_t runs : {1, 3}) {
        DispersionStudy st = many;
        st.key.runs = runs;
        const std::vector<DispersionRow> few = fly(profile, st, false);
        expect_same_rows({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(runs)}, few,
                         std::to_string(runs) + " runs");
    }
    // Drag of no number: each run ends on its first step.
    Vehicle heavy = nominal_vehicle;
    heavy.drag_factor = std::numeric_limits<double>::quiet_NaN();
    DispersionStudy st = study_of(cases[0], 10, heavy);
    const std::vector<DispersionRow> sunk = fly(profile, st, false), sunk_exact = fly(profile, st, true);
    for (const DispersionRow& r : sunk) EXPECT_EQ(r.reason, "Error! Flight state is no longer finite.");
    ASSERT_EQ(sunk.size(), sunk_exact.size());
    for (std::size_t i = 0; i < sunk.size(); ++i) EXPECT_EQ(sunk[i].reason, sunk_exact[i].reason);
}

// A run that fails between the steps a pool flies for it (its boosters
// read a fault of the profile) ends alone, as it does flown exact: the same
// verdict, phase and reason.
TEST(Lanes, AFailureBetweenStepsEndsItsRunAlone) {
    if (!lanes_available()) GTEST_SKIP() << "no vector unit with FMA";
    // A fault just after the separation, which only boosters that burn
    // faster than the profile's read.
    const std::string text = testing::shipped_profile();
    std::size_t at = 0;
    for (int line = 0; line < 130; ++line) at = text.find('\n', at) + 1;
    MemoryFiles files;
    files.put("s1.dat", text.substr(0, at) + "131.0 x\n");
    const ThrustProfile profile = ThrustProfile::read(files, "s1.dat");
    const DispersionStudy st = study_of(cases[0], 12, nominal_vehicle);
    const std::vector<DispersionRow> lanes = fly(profile, st, false), exact = fly(profile, st, true);
    ASSERT_EQ(lanes.size(), exact.size());
    std::size_t failed = 0;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        failed += lanes[i].reason.rfind("Error! Booster thrust as drawn: ", 0) == 0;
        EXPECT_EQ(lanes[i].kind(), exact[i].kind()) << "run " << i;
        EXPECT_EQ(lanes[i].phase, exact[i].phase) << "run " << i;
        EXPECT_EQ(lanes[i].reason, exact[i].reason) << "run " << i;
    }
    EXPECT_GT(failed, 0u);
    EXPECT_LT(failed, lanes.size());
}

// A task that throws passes it on; the pool takes no more tasks after it and
// passes on the earliest index's.
TEST(Lanes, APoolPassesOnItsEarliestFailure) {
    LanePool pool(4);
    std::vector<int> ran(100, 0);
    try {
        pool.run(100, [&](std::size_t i) {
            ran[i] = 1;
            if (i == 37 || i == 41) throw std::runtime_error(std::to_string(i));
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "37");
    }
    EXPECT_EQ(ran[0], 1);
    EXPECT_EQ(ran[99], 0);
}

}  // namespace ascent

namespace ascent {

// Parked at every step and flown one by one by the scalar step, the runs of
// a pool are the runs flown one at a time, to the bit: the parking alone
// changes nothing.
TEST(Lanes, ParkingChangesNothing) {
    const ThrustProfile profile = shipped();
    for (const Case& c : {cases[0], cases[2]}) {
        const DispersionStudy st = study_of(c, 30, nominal_vehicle);
        const std::vector<DispersionRow> exact = fly(profile, st, true);
        std::vector<DispersionRow> parked(exact.size());
        LanePool pool(4, true);
        pool.run(exact.size(), [&](std::size_t i) { parked[i] = fly_dispersed_run(profile, st, i); });
        expect_same_rows(exact, parked, c.name);
    }
}

}  // namespace ascent
