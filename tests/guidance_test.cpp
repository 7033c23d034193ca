// Closed-loop guidance: the linear-tangent solution against a case solved
// in closed form, targets reached in flight, an unreachable target's
// verdict, and guided studies that come out the same on any threads.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "analysis/dispersion.hpp"
#include "analysis/quiet_run.hpp"
#include "guidance/linear_tangent.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

ThrustProfile shipped() {
    MemoryFiles files(true);
    files.put("s1.dat", shipped_profile());
    return ThrustProfile::read(files, "s1.dat");
}

}  // namespace

// Far from any mass (r ~ 1e15 m) with a near-infinite exhaust velocity the
// model is a constant acceleration a in free space, where linear-tangent
// steering integrates in closed form: with u = A + B t,
//   dvh = a/B (asinh uT - asinh u0),  dvr = a/B (sqrt(1+uT^2) - sqrt(1+u0^2)),
//   dr = vr0 T + T dvr - a/B^2 [(u sqrt(1+u^2) - asinh u)/2 - A sqrt(1+u^2)] from u0 to uT.
TEST(LinearTangent, SolvesTheFreeSpaceCaseInClosedForm) {
    struct Case {
        double A, B, T, vr0;
    } cases[] = {{0.3, -0.004, 200, 0}, {1.2, -0.01, 150, 50}, {-0.2, 0.002, 90, -30}};
    for (const Case& c : cases) {
        const double a = 20;  // [m/s^2]
        TangentProblem p;
        p.r0 = 1e15;
        p.vr0 = c.vr0;
        p.vh0 = 1000;
        p.segment[0] = {2e6, 1e18, 1e5, 0};  // F / m = 20 m/s^2, no mass to speak of burnt
        const double u0 = c.A, uT = c.A + c.B * c.T;
        const double s0 = std::sqrt(1 + u0 * u0), sT = std::sqrt(1 + uT * uT);
        const double dvh = a / c.B * (std::asinh(uT) - std::asinh(u0));
        const double dvr = a / c.B * (sT - s0);
        auto moment = [&](double u, double s) { return (u * s - std::asinh(u)) / 2 - c.A * s; };
        const double dr = c.vr0 * c.T + c.T * dvr - a / (c.B * c.B) * (moment(uT, sT) - moment(u0, s0));
        p.target = {p.r0 + dr, c.vr0 + dvr, p.vh0 + dvh};

        TangentSolution x{0, 0, c.T * 0.7};  // converged to a miss of 1 mm/s: the figures to a part in 1e5
        ASSERT_TRUE(solve_tangent(p, x, 50)) << c.A;
        EXPECT_NEAR(x.A, c.A, 1e-5) << c.A;
        EXPECT_NEAR(x.B, c.B, 1e-7) << c.A;
        EXPECT_NEAR(x.T, c.T, 1e-3) << c.A;
    }
}

// Under a rate limit the thrust first turns from the attitude flown at the
// limit until it meets the law: the solution is the law whose turn, then
// steering, reaches the target, found here by a fine midpoint sum.
TEST(LinearTangent, SolvesForTheLawAfterTheTurnAtTheRateLimit) {
    const double A = 0.3, B = -0.004, T = 200, a = 20, from = 0.6, rate = 2 * pi / 180;
    TangentProblem p;
    p.r0 = 1e15;
    p.vh0 = 1000;
    p.segment[0] = {2e6, 1e18, 1e5, 0};
    p.slew_rate = rate;
    p.slew_from = from;
    double vh = p.vh0, vr = 0, r = 0, turned = 0;
    const int n = 2000000;
    for (int i = 0; i < n; ++i) {
        const double t = (i + 0.5) * T / n;
        double psi = std::atan(A + B * t);
        if (from - rate * t > psi) psi = from - rate * t, turned = t;
        vh += a * std::cos(psi) * T / n;
        vr += a * std::sin(psi) * T / n;
        r += (T - t) * a * std::sin(psi) * T / n;
    }
    ASSERT_GT(turned, 5);
    p.target = {p.r0 + r, vr, vh};
    TangentSolution x{0, 0, T * 0.7};
    ASSERT_TRUE(solve_tangent(p, x, 50));
    EXPECT_NEAR(x.A, A, 1e-5);
    EXPECT_NEAR(x.B, B, 1e-7);
    EXPECT_NEAR(x.T, T, 1e-3);
    // A law flown from now would start elsewhere.
    p.slew_rate = 0;
    TangentSolution y{0, 0, T * 0.7};
    ASSERT_TRUE(solve_tangent(p, y, 50));
    EXPECT_GT(std::fabs(y.A - A), 0.01);
}

TEST(LinearTangent, KeepsTheGuessWhenThereIsNoSolution) {
    // Wanting more speed than the whole mass gives: the time to go would
    // pass the burnt-out mass, and the solver says so instead of guessing.
    TangentProblem p;
    p.r0 = Re + 200000;
    p.vh0 = 7000;
    p.segment[0] = {1e5, 3000, 1e4, 0};
    p.target = insertion_of({2000, 2000});
    p.target.vh = 40000;
    TangentSolution x{0.1, 0, 100};
    EXPECT_FALSE(solve_tangent(p, x, 20));
    EXPECT_EQ(x.A, 0.1);
    EXPECT_EQ(x.T, 100);
}

TEST(OrbitGuidance, ReachesTargetsWithinAKilometre) {
    const ThrustProfile profile = shipped();
    QuietRun runner(profile);
    const OrbitTarget targets[] = {{150, 150}, {200, 200}, {300, 300}, {162.8, 237.2}, {180, 400}};
    for (const OrbitTarget& t : targets) {
        const MissionResult m = runner.fly({3, 0, false, &nominal_vehicle, 0, t});
        ASSERT_TRUE(m.flown_to_end()) << t.perigee_km << " " << m.reason;
        EXPECT_TRUE(m.target_reached) << t.perigee_km;
        EXPECT_NEAR(m.perigee_km, t.perigee_km, 1) << t.perigee_km;
        EXPECT_NEAR(m.apogee_km, t.apogee_km, 1) << t.perigee_km;
        EXPECT_EQ(m.guidance.unconverged, 0) << t.perigee_km;
        EXPECT_GT(m.guidance.cycles, 300) << t.perigee_km;
    }
}

TEST(OrbitGuidance, PaysForItsOrbitNoMoreThanTheWrittenLaw) {
    // The orbit the written law reaches at 3 s and its solved angle.
    const ThrustProfile profile = shipped();
    QuietRun runner(profile);
    const MissionResult written = runner.fly({3, 8.407593360748017, false});
    ASSERT_TRUE(written.flown_to_end());
    const MissionResult guided =
        runner.fly({3, 0, false, &nominal_vehicle, 0, OrbitTarget{written.perigee_km, written.apogee_km}});
    ASSERT_TRUE(guided.target_reached);
    EXPECT_GE(guided.sc_m_kg, written.sc_m_kg);
}

TEST(OrbitGuidance, UnreachableTargetsGetAVerdictAndTheOrbitReached) {
    const std::string dir = mission_dir("guidance_unreachable", shipped_profile());
    struct Case {
        const char* orbit;
        const char* line;  // up to the orbit reached
        const char* end;   // after it
    } cases[] = {
        // Out of the vehicle's reach: the CPS burns on past its bound.
        {"2000x2000", "Unreachable: the target 2000.0 x 2000.0 km is not reached; the orbit reached is ",
         " km where the run was abandoned.\r\n"},
        // In orbit, but thousands of kilometres off at the apogee.
        {"100x1000000", "Unreachable: the target 100.0 x 1000000.0 km is not reached; the orbit reached is 100.0 x ",
         " km.\r\n"},
    };
    for (const Case& c : cases) {
        Outcome o = run_command(dir, {"fly", "--turn-time", "3", "--guidance", "orbit", "--orbit", c.orbit}, "", 60);
        EXPECT_EQ(o.status, 1) << c.orbit;
        for (const std::string& text : {o.error, o.console}) {
            const std::size_t at = text.find(c.line);
            ASSERT_NE(at, std::string::npos) << c.orbit << text.substr(text.size() > 300 ? text.size() - 300 : 0);
            EXPECT_NE(text.find(c.end, at), std::string::npos) << c.orbit;
        }
    }
    Outcome ok = run_command(dir, {"fly", "--turn-time", "3", "--guidance", "orbit", "--orbit", "200x200", "--json"});
    ASSERT_EQ(ok.status, 0) << ok.error;
    const auto j = nlohmann::json::parse(ok.console);
    EXPECT_EQ(j["guidance"]["verdict"], "reached");
    EXPECT_EQ(j["guidance"]["unconverged_cycles"], 0);
}

TEST(OrbitGuidance, CommandLineAsksEachLawForWhatItNeeds) {
    const std::string dir = mission_dir("guidance_options", shipped_profile());
    const std::vector<std::vector<std::string>> misuse = {
        {"fly", "--turn-time", "3", "--guidance", "orbit"},
        {"fly", "--turn-time", "3", "--guidance", "orbit", "--orbit", "200x200", "--maxa", "8"},
        {"fly", "--turn-time", "3", "--maxa", "8", "--orbit", "200x200"},
        {"fly", "--turn-time", "3", "--guidance", "orbit", "--orbit", "300x200"},
        {"fly", "--turn-time", "3", "--guidance", "orbit", "--orbit", "200"},
        {"fly", "--turn-time", "3", "--guidance", "best", "--orbit", "200x200"},
        {"dispersions", "--turn-time", "3", "--runs", "5", "--seed", "1"},
        {"sweep", "--turn-time", "3", "--guidance", "orbit"},
    };
    for (const auto& args : misuse) {
        Outcome o = run_command(dir, args);
        EXPECT_EQ(o.status, 64) << args.back() << o.error;
    }
}

TEST(OrbitGuidance, StudiesGiveTheSameBytesOnAnyThreads) {
    const ThrustProfile profile = shipped();
    std::string first;
    for (int jobs : {1, 3, 8}) {
        DispersionStudy study;
        study.key = {40, 11, 3, 0, OrbitTarget{200, 200}};
        study.jobs = jobs;
        const std::vector<DispersionRow> rows = fly_dispersions(profile, study);
        auto text = std::make_shared<std::string>();
        TextOut out(std::make_unique<StringSink>(text));
        write_dispersion_csv(out, study.key, rows);
        out.close();
        const DispersionSummary s = summarize(study.key, rows, 100);
        EXPECT_EQ(s.on_target, 40u) << jobs;
        EXPECT_LT(std::fabs(s.perigee_error.p99), 1) << jobs;
        if (first.empty()) first = *text;
        EXPECT_EQ(*text, first) << jobs;
    }
    // The guided study's file reads back as its own.
    MemoryFiles files(true);
    files.put("d.csv", first);
    auto in = files.open("d.csv");
    std::optional<StudyKey> key;
    std::vector<DispersionRow> rows;
    read_dispersion_csv(*in, "d.csv", key, rows);
    ASSERT_TRUE(key && key->target);
    EXPECT_EQ(*key->target, (OrbitTarget{200, 200}));
    EXPECT_EQ(rows.size(), 40u);
}

}  // namespace ascent
