/*
 * Runs step_span and step_to_altitude on short vacuum flights and judges them by the times of the
 * rows printed and by what is left in the state. Each test takes a fresh Rig, lets coasting fill
 * its state, then sets the step, the time left and any climb.
 */
#include <gtest/gtest.h>

#include "io/failure.hpp"
#include "integrator/attitude.hpp"
#include "integrator/drivers.hpp"
#include "test_support.hpp"

namespace ascent {

using testing::Rig;

namespace {

void coasting(FlightState& s) {
    s.h0 = 200000;
    // About circular speed at 200 km, so the height hardly changes unless a test sets vy.
    s.vx = 7784.245749961075;
    s.Me = 40000;
    fly_in_vacuum(s);
}

// Times of the rows printed, as the table shows them.
std::vector<std::string> row_times(const std::string& text) {
    std::vector<std::string> times;
    // Every line must end in CR LF: the next start is two past it, and the loop ends when that
    // reaches the size.
    for (std::size_t p = 0; p < text.size(); p = text.find("\r\n", p) + 2) times.push_back(text.substr(p, 7));
    return times;
}

}  // namespace

TEST(StepSpan, FullStepsThenTheRemainder) {
    struct Case {
        double tleft;
        std::vector<std::string> times;
        double dt_after;
    } cases[] = {
        {2.5, {"   1.00", "   2.00", "   2.50"}, 0.5},
        {1.0, {"   1.00"}, 1.0},
        {0.3, {"   0.30"}, 0.3},
        {0.0, {"   0.00"}, 0.0},
        {-0.5, {"  -0.50"}, -0.5},
    };
    for (const Case& c : cases) {
        Rig rig;
        coasting(rig.s);
        rig.s.dt = 1;
        rig.s.tleft = c.tleft;
        // With 2.5 s left, two steps of 1 s leave 0.5, which becomes dt for the last. A tleft of 0
        // or below still gives one row.
        step_span(rig.s);
        EXPECT_EQ(row_times(rig.text()), c.times) << "tleft " << c.tleft;
        EXPECT_DOUBLE_EQ(rig.s.dt, c.dt_after);
        EXPECT_DOUBLE_EQ(rig.s.tleft, c.dt_after);
    }
}

TEST(StepSpan, AStepThatDoesNotAdvanceAbandonsTheRun) {
    for (double dt : {0.0, -1.0}) {
        Rig rig;
        coasting(rig.s);
        rig.s.dt = dt;
        rig.s.tleft = 5;
        EXPECT_THROW(step_span(rig.s), RunAbandoned) << "dt " << dt;
    }
}

TEST(StepToAltitude, FirstStepAboveTheTargetComesStraightBack) {
    Rig rig;
    coasting(rig.s);
    rig.s.vy = 100;
    rig.s.dt = 1;
    rig.s.tleft = 1;
    rig.s.htarget = 200050;
    // One second at 100 m/s passes 200050, so a step of -1 returns to time 0 and gives tleft its
    // second back.
    step_to_altitude(rig.s);
    EXPECT_EQ(row_times(rig.text()), (std::vector<std::string>{"   1.00", "   0.00"}));
    EXPECT_NEAR(rig.s.t, 0, 1e-12);
    EXPECT_NEAR(rig.s.tleft, 1, 1e-12);
    EXPECT_EQ(rig.s.dt, -1);
}

TEST(StepToAltitude, TenthStepsBracketTheCrossing) {
    Rig rig;
    coasting(rig.s);
    rig.s.vy = 100;
    rig.s.dt = 0.1;
    rig.s.tleft = 1;
    rig.s.htarget = 200035;  // crossed in the fourth tenth
    step_to_altitude(rig.s);
    // At 10 m a step the fourth reaches about 200040 and is undone, leaving three.
    EXPECT_NEAR(rig.s.t, 0.3, 1e-12);
    EXPECT_NEAR(rig.s.tleft, 0.7, 1e-12);
    EXPECT_LT(rig.s.h0, 200035);
}

TEST(StepToAltitude, AVehicleThatNeverClimbsAbandonsTheRun) {
    Rig rig;
    coasting(rig.s);
    rig.s.vy = -10;
    rig.s.dt = 0.1;
    rig.s.tleft = 1;
    rig.s.htarget = 300000;
    EXPECT_THROW(step_to_altitude(rig.s), RunAbandoned);
    EXPECT_LE(row_times(rig.text()).size(), 45u);
}

}  // namespace ascent
