#include <gtest/gtest.h>

#include <cmath>

#include "io/failure.hpp"
#include "io/files.hpp"
#include "io/text_out.hpp"
#include "phases/phases.hpp"

namespace ascent {

namespace {
constexpr double D = 8.407, H = 2.8023333333333333;
constexpr double D2 = D * D;
double ellipsoid() { return pi * D2 * H / 3; }
double caps(double x) { return pi * 0.5 * D2 * (x * ((x / H) * (x / H) / 3 - 1) + 2 * H / 3); }
}  // namespace

TEST(ShellCutLength, NewtonFindsTheCutThatLeavesTheVolume) {
    for (double V : {10.0, 60.0, 133.5, 150.0}) {
        const double x = shell_cut_length(D, H, V);
        EXPECT_GT(x, 0) << V;
        EXPECT_LT(x, H) << V;
        EXPECT_NEAR(caps(x), V, 1e-4) << V;
    }
}

TEST(ShellCutLength, TheBaseSquaresTheDiameterFirst) {
    // A volume whose cut lies on the tie 0.6475 of the 7:3 field to within
    // a few roundings: pi * 0.5 * (D * D) puts it above, (pi * 0.5 * D) * D below.
    auto text = std::make_shared<std::string>();
    TextOut out(std::make_unique<StringSink>(text));
    out.real(shell_cut_length(D, H, 136.80407960068916), 7, 3);
    out.flush();
    EXPECT_EQ(*text, "  0.648");
}

TEST(ShellCutLength, TheWholeEllipsoidNeedsNoCut) {
    // The caps at x = 0 are the whole ellipsoid up to the last bit; the first
    // Newton step from 0 stays on 0 for exactly their volume.
    EXPECT_NEAR(caps(0), ellipsoid(), 1e-12);
    EXPECT_EQ(shell_cut_length(D, H, caps(0)), 0);
    EXPECT_NEAR(shell_cut_length(D, H, ellipsoid()), 0, 1e-15);
    EXPECT_LT(shell_cut_length(D, H, ellipsoid() * 1.2), 0);
}

TEST(ShellCutLength, AVolumeItCannotReachAbandonsTheRun) {
    // A volume gone non-finite in the sizing never lets the steps shrink.
    for (double V : {std::nan(""), HUGE_VAL}) EXPECT_THROW(shell_cut_length(D, H, V), RunAbandoned) << V;
}

}  // namespace ascent
