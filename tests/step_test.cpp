#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "guidance/written_law.hpp"
#include "io/failure.hpp"
#include "integrator/attitude.hpp"
#include "integrator/step.hpp"
#include "test_support.hpp"

namespace ascent {

using testing::Rig;

namespace {

// The vehicle on the pad a moment after liftoff, boosters and core burning.
void on_pad(FlightState& s) {
    s.Vr = 391.131;
    s.vx = s.Vr;
    s.m0 = 2218000;
    s.Me = 673252;
    s.F = 40e6;
    s.mf = -12000;
    s.Ae = 48.5946239;
    s.Sref = 102.4501694;
    follow_path(s);
    s.dt = 1;
}

// Coasting in a 200 km circular orbit.
void in_orbit(FlightState& s) {
    s.h0 = 200000;
    s.vx = 7784.245749961075;
    s.Me = 40000;
    fly_in_vacuum(s);
    s.dt = 1;
}

std::string last_line(const std::string& text) {
    auto end = text.rfind("\r\n");
    auto begin = text.rfind("\r\n", end - 1);
    return text.substr(begin == std::string::npos ? 0 : begin + 2, end - (begin == std::string::npos ? 0 : begin + 2));
}

}  // namespace

TEST(Step, OnThePadTheThrustPointsStraightUp) {
    Rig rig;
    on_pad(rig.s);
    step(rig.s);
    EXPECT_GT(rig.s.vy, 0);
    EXPECT_GT(rig.s.h0, 0);
    // Slower than the air, so theta is 90 degrees and alpha + beta with it.
    EXPECT_NEAR(rig.s.alpha + std::atan(rig.s.vy / rig.s.vx), pi / 2, 1e-12);
    EXPECT_DOUBLE_EQ(rig.s.t, 1);
    std::string row = last_line(rig.text());
    EXPECT_EQ(row.size(), 77u);
    EXPECT_EQ(row.substr(51, 7), "  90.00") << row;  // theta
}

TEST(Step, PressureBeyondTheThrustLeavesTheVehicleFalling) {
    Rig rig;
    on_pad(rig.s);
    rig.s.h0 = 1000;
    rig.s.F = 1e5;  // less than 101325 Pa x Ae
    step(rig.s);
    EXPECT_EQ(rig.s.a, 0);
    EXPECT_LT(rig.s.vy, 0);
}

TEST(Step, VacuumModeIgnoresTheAtmosphereEvenLow) {
    Rig a, b;
    for (Rig* r : {&a, &b}) {
        on_pad(r->s);
        fly_in_vacuum(r->s);
        r->s.vx = 2000;
        r->s.h0 = 5000;
    }
    b.s.Ae = 1000;
    b.s.Sref = 1000;
    step(a.s);
    step(b.s);
    EXPECT_EQ(a.s.vx, b.s.vx);
    EXPECT_EQ(a.s.vy, b.s.vy);
    std::string row = last_line(a.text());
    EXPECT_EQ(row.substr(37, 7), "   0.00") << row;  // alpha
    EXPECT_EQ(row.substr(58, 9), "      0.0") << row;  // Pq
    EXPECT_EQ(a.s.a, a.s.F / (a.s.m0 + a.s.Me));
}

TEST(Step, RowLayoutInEveryMode) {
    // One step from the same state under each kind of steering (the
    // attitude held, the written law, the vacuum attitude), to the byte.
    const char* expect[3] = {
        "  11.00   9.0   978    1216      5021   2.00  38.67  58.64 278796.0 1980000.0",
        "  11.00   9.0   978    1216      5021  -0.32  38.66  58.63 278751.0 1980000.0",
        "  11.00  10.1   985    1218      5023   0.00  38.77  58.59      0.0 1980000.0",
    };
    for (int mode = 0; mode <= 2; ++mode) {
        Rig rig;
        FlightState& s = rig.s;
        s.t = 10;
        s.Vr = 391.131;
        s.vx = 760;
        s.vy = 620;
        s.h0 = 600;
        s.r0 = 4650;
        s.m0 = 1000000;
        s.Me = 1000000;
        s.F = 20e6;
        s.mf = -20000;
        s.Ae = 25;
        s.Sref = 58.6;
        s.alpha = 2 * pi / 180;
        s.maxa = 10 * pi / 180;
        WrittenLaw written;
        if (mode == 0) hold_attitude(s);
        if (mode == 1) written.begin(s, GuidedBurn{});  // kexp 1
        if (mode == 2) fly_in_vacuum(s);
        s.dt = 1;
        step(s);
        EXPECT_EQ(last_line(rig.text()), expect[mode]) << "mode " << mode;
    }
}

// A law of the test's own, plugged in at the helm as a new law would be:
// the step flies its accelerations alone and the row its angle.
TEST(Step, FliesTheLawAtTheHelmAndNothingElse) {
    struct Weightless final : SteeringLaw {
        Weightless() : SteeringLaw({false, false, false}) {}
        std::vector<Stage> stages;
        Acceleration thrust(FlightState&, const Stage& x, const Forces&, double Pq) override {
            stages.push_back(x);
            EXPECT_EQ(Pq, 0) << "no air for a law that flies without";
            return {0, 0};
        }
        void record(FlightState& s, const Forces&, double, bool) override { s.alpha = 0.25; }
        double elevation(const FlightState& s, double beta, double) const override { return s.alpha + beta; }
    } law;
    Rig rig;
    FlightState& s = rig.s;
    s.t = 10;
    s.h0 = 3000;  // in the air, which the law does not want
    s.vx = 2000;
    s.vy = 100;
    s.phi = 0.5;
    s.m0 = 1000;
    s.mf = -10;
    s.F = 1e5;
    s.Vr = 391.131;
    s.dt = 10;
    rig.helm.steer(s, law);
    step(s);
    EXPECT_EQ(s.vx, 2000);
    EXPECT_EQ(s.vy, 100);
    EXPECT_EQ(s.h0, 4000);
    ASSERT_EQ(law.stages.size(), 4u);
    const double times[4] = {10, 15, 15, 20};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(law.stages[i].i, i + 1);
        EXPECT_EQ(law.stages[i].t, times[i]);
        EXPECT_EQ(law.stages[i].F, 1e5);
        EXPECT_EQ(law.stages[i].phi, 0.5);
    }
    const std::string row = last_line(rig.text());
    EXPECT_EQ(row.substr(37, 7), "  14.32") << row;  // alpha, 0.25 rad
    EXPECT_EQ(row.substr(58, 9), "      0.0") << row;  // Pq
}

TEST(Step, NegativeStepIntegratesBackwards) {
    Rig rig;
    in_orbit(rig.s);
    const double h0 = rig.s.h0, vx = rig.s.vx;
    step(rig.s);
    rig.s.dt = -1;
    step(rig.s);
    EXPECT_NEAR(rig.s.t, 0, 1e-12);
    EXPECT_NEAR(rig.s.h0, h0, 1e-6);
    EXPECT_NEAR(rig.s.vx, vx, 1e-9);
}

TEST(Step, NonFiniteStateAbandonsTheRunBeforeItsRow) {
    Rig rig;
    in_orbit(rig.s);
    rig.s.vx = 0;
    rig.s.vy = 0;
    rig.s.h0 = -Re;  // the centre of the Earth
    EXPECT_THROW(step(rig.s), RunAbandoned);
    EXPECT_EQ(rig.text(), "");
}

TEST(Guidance, InsideTheLimitTheVerticalAccelerationIsTheCommand) {
    double kguid = 0.01, maxa = pi / 2;
    const double kexp = 1;
    Forces f{};
    f.r = Re + 100000;
    f.Mt = 500000;
    f.Fn = 10e6;
    f.Va = 3000;
    f.vxa = 2500;
    f.D = 1000;
    const double vx = 3000, vy = 500;
    f.beta = std::atan(vy / vx);
    double ax, ay, angle;
    guidance(kguid, maxa, f, vx, vy, guidance_power(kexp, vy), ax, ay, angle);
    EXPECT_EQ(ay, 0.01 * std::exp(std::log(500.0)));
    EXPECT_LT(std::fabs(angle), maxa);

    // A demand beyond the thrust saturates: straight up, then limited.
    kguid = 1;
    maxa = 10 * pi / 180;
    guidance(kguid, maxa, f, vx, vy, guidance_power(kexp, vy), ax, ay, angle);
    EXPECT_DOUBLE_EQ(angle, maxa);
}

TEST(StepRecord, CircularOrbitFigures) {
    Rig rig;
    in_orbit(rig.s);
    step_record(rig.s);
    EXPECT_NEAR(rig.s.sma, Re + 200000, 1e-3);
    EXPECT_NEAR(rig.s.hp, 200000, 1);
    EXPECT_NEAR(rig.s.ha, 200000, 1);
}

TEST(StepRecord, InterfaceForcesTrackOnlyWhileTheStageBelowIsAttached) {
    Rig rig;
    in_orbit(rig.s);
    FlightState& s = rig.s;
    s.F = 1e6;
    s.Me = 100000;
    s.nstage = 2;
    s.record.Mst[1] = 100000;  // equal to the vehicle mass: not tracked
    s.record.Mst[2] = 50000;
    s.t = 7;
    step_record(s);
    EXPECT_EQ(s.record.Fmax[1], 0);
    EXPECT_DOUBLE_EQ(s.record.Fmax[2], 10 * 50000.0);
    EXPECT_EQ(s.record.tFmax[2], 7);
    s.t = 8;
    step_record(s);  // an equal force keeps the earlier time
    EXPECT_EQ(s.record.tFmax[2], 7);
}

TEST(StepRecord, AngleColumnsMultiplyBy180BeforeDividingByPi) {
    // 10.695 degrees lies on a tie of the 7:2 columns: (angle * 180) / pi
    // comes out just below it, angle * (180 / pi) just above.
    Rig rig;
    const double a = 10.695 * pi / 180;
    rig.s.alpha = a;
    rig.text_reports.row(rig.s, {StepKind::whole, rig.s.a, rig.s.vi, a, -a, a, 0, 0});
    EXPECT_EQ(rig.text().substr(37, 21), "  10.69 -10.69  10.69");
}

TEST(StepRecord, DynamicPressureSquaresTheSpeedFirst) {
    // A state whose Pq lies on the tie 90009.85 to within a rounding:
    // density * (Va * Va) / 2 falls below it, (density * Va) * Va / 2 above.
    Rig rig(true);
    FlightState& s = rig.s;
    s.t = 100;
    s.h0 = 37917.0006;
    s.vx = 5000;
    s.vy = 3428.25912789431;
    s.Vr = 391.131;
    s.Me = 100000;
    step_record(s);
    EXPECT_EQ(last_line(rig.text()).substr(58, 9), "  90009.8");
    EXPECT_EQ(rig.data_file(3), " 100.00  90.0098\r\n");
}

TEST(StepRecord, MaximaAndDataFilesOnlyWithAnOutputFile) {
    Rig console, file(true);
    for (Rig* r : {&console, &file}) {
        on_pad(r->s);
        step(r->s);
    }
    EXPECT_EQ(console.s.record.amax, 0);
    EXPECT_EQ(console.s.record.qmax, 0);
    EXPECT_GT(file.s.record.amax, 0);
    EXPECT_GT(file.s.record.qmax, 0);
    EXPECT_EQ(file.s.record.t_amax, 1);
    EXPECT_EQ(file.data_file(0), "   1.00 0.391\r\n");
    EXPECT_EQ(file.data_file(1).size(), 7u + 9u + 2u);
    EXPECT_EQ(file.data_file(2).substr(0, 7), "   1.00");
    EXPECT_EQ(file.data_file(3).size(), 7u + 9u + 2u);
}

}  // namespace ascent
