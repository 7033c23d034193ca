/*
 * Compares the atmosphere model with tabulated figures, from 500 m below the surface to far above
 * its tables. The fixture fills one Atmosphere with atmos_init before each test; the tests then
 * read its tables, call atmos_lower or atmos_upper directly, or go through air(), which returns
 * the three outputs of atmosphere() as one value. Tolerances follow the digits of the figure
 * compared, or are relative where pressure and density span many powers of ten.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "environment/atmosphere.hpp"

namespace ascent {

namespace {
struct Air {
    double p, d, a;
};
Air air(const ascent::Atmosphere& s, double h) {
    Air r{};
    atmosphere(s, h, r.p, r.d, r.a);
    return r;
}
// Agreement to the digits a figure is given with: within half its last unit.
void expect_digits(double actual, double expected, double last_unit, const char* what, double h) {
    // A figure of 1.2250 with a last unit of 1e-4 accepts 1.22495 to 1.22505, the values that
    // would round to it.
    EXPECT_NEAR(actual, expected, last_unit / 2) << what << " at h = " << h;
}
class AtmosphereTables : public ::testing::Test {
protected:
    void SetUp() override { atmos_init(s); }
    ascent::Atmosphere s;
};
}  // namespace

TEST_F(AtmosphereTables, GravityOnThePad) { EXPECT_DOUBLE_EQ(s.g_pad, 9.798200881516824); }

TEST_F(AtmosphereTables, LayerBasesMatchTheStandard) {
    const double Tb[8] = {288.15, 216.65, 216.65, 228.65, 270.65, 270.65, 214.65, 186.946};
    const double Pb[8] = {101325, 22632.064, 5474.8887, 868.01868, 110.90631, 66.938873, 3.9564204, 0.37338359};
    const double Pb_unit[8] = {1, 1e-3, 1e-4, 1e-5, 1e-5, 1e-6, 1e-7, 1e-8};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(s.Tb[i], Tb[i], 1e-9) << "Tb " << i;
        EXPECT_NEAR(s.Pb[i], Pb[i], Pb_unit[i] / 2) << "Pb " << i;
    }
}

TEST_F(AtmosphereTables, SplinesPassThroughEveryNode) {
    for (int j = 0; j <= 14; ++j) {
        double p, d, a;
        atmos_upper(s, Zu[j], p, d, a);
        // Ratios are compared because the lowest and highest nodes lie many powers of ten apart:
        // one absolute tolerance could not suit both ends.
        EXPECT_NEAR(p / Pu[j], 1, 1e-12) << "node " << j;
        EXPECT_NEAR(d / Du[j], 1, 1e-12) << "node " << j;
    }
    EXPECT_EQ(s.lnP_spl.c2[15], 0);
}

TEST_F(AtmosphereTables, ValuesAcrossTheLayersAndTables) {
    struct Case {
        double h, p, p_unit, d, d_unit, a, a_unit;
    } cases[] = {
        {0, 101325, 1, 1.2250, 1e-4, 340.294, 1e-3},
        {11000, 22733.6, 0.1, 0.365239, 1e-6, 295.195, 1e-3},
        {50000, 80.1975, 1e-4, 0.00103226, 1e-8, 329.799, 1e-3},
        {86100, 0.371441, 1e-6, 6.9224e-6, 1e-10, 274.096, 1e-3},
        {120000, 0.00252131, 1e-8, 2.25094e-8, 1e-13, 274.096, 1e-3},
        {400000, 1.45867e-6, 1e-11, 2.81701e-12, 1e-17, 274.096, 1e-3},
        {2000000, 7.5138e-9, 1e-13, 3.561e-15, 1e-19, 274.096, 1e-3},
    };
    for (const Case& c : cases) {
        Air r = air(s, c.h);
        expect_digits(r.p, c.p, c.p_unit, "pressure", c.h);
        expect_digits(r.d, c.d, c.d_unit, "density", c.h);
        expect_digits(r.a, c.a, c.a_unit, "speed of sound", c.h);
    }
    expect_digits(air(s, 86000).p, 0.378138, 1e-6, "pressure", 86000);
}

TEST_F(AtmosphereTables, BorderOfTheUpperTablesIsContinuous) {
    Air below = air(s, 86071.24), above = air(s, 86071.26);
    // The heights are 2 cm apart, over which the pressure itself falls by a few parts in a
    // million, so 1e-4 bounds the step between the two models.
    EXPECT_NEAR(above.p / below.p, 1, 1e-4);
    EXPECT_NEAR(above.d / below.d, 1, 1e-4);
    EXPECT_NEAR(above.a, below.a, 1e-9);
    // Just below the border the isothermal top layer holds.
    double p, d, a;
    atmos_lower(s, 84852.05, p, d, a);
    EXPECT_NEAR(a, std::sqrt(186.946 * sound_k), 1e-9);
}

TEST_F(AtmosphereTables, AboveTheTablesTheTopValuesHold) {
    Air top = air(s, 1000469.6), far = air(s, 5e7);
    EXPECT_NEAR(top.p / 7.5138e-9, 1, 1e-12);
    // Compared exactly: at 50 000 km the top value must be held, not extrapolated.
    EXPECT_EQ(far.p, top.p);
    EXPECT_EQ(far.d, top.d);
}

TEST_F(AtmosphereTables, BelowTheSurfaceTheLowestLayerExtends) {
    Air r = air(s, -500);
    EXPECT_GT(r.p, 101325);
    EXPECT_GT(r.a, 340.294);
}

}  // namespace ascent
