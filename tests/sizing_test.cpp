#include <gtest/gtest.h>

#include <cmath>

#include "io/failure.hpp"
#include "phases/phases.hpp"

namespace ascent {

namespace {
constexpr double D = 8.407, H = 2.8023333333333333;
double ellipsoid() { return pi * D * D * H / 3; }
double caps(double x) { return pi * 0.5 * D * D * (x * ((x / H) * (x / H) / 3 - 1) + 2 * H / 3); }
}  // namespace

TEST(ShellCutLength, NewtonFindsTheCutThatLeavesTheVolume) {
    for (double V : {10.0, 60.0, 133.5, 150.0}) {
        const double x = shell_cut_length(D, H, V);
        EXPECT_GT(x, 0) << V;
        EXPECT_LT(x, H) << V;
        EXPECT_NEAR(caps(x), V, 1e-4) << V;
    }
}

TEST(ShellCutLength, TheWholeEllipsoidNeedsNoCut) {
    EXPECT_EQ(shell_cut_length(D, H, ellipsoid()), 0);
    EXPECT_LT(shell_cut_length(D, H, ellipsoid() * 1.2), 0);
}

TEST(ShellCutLength, AVolumeItCannotReachAbandonsTheRun) {
    // A volume gone non-finite in the sizing never lets the steps shrink.
    for (double V : {std::nan(""), HUGE_VAL}) EXPECT_THROW(shell_cut_length(D, H, V), RunAbandoned) << V;
}

}  // namespace ascent
