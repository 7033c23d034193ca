// Where the model departs from the 1976 standard atmosphere or from
// physics, by how much: each figure the README gives, measured here
// against a formula or table of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "environment/atmosphere.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// The standard below 86 km from its own definition: geopotential from its
// radius and standard gravity, the seven layers and the hydrostatic law.
struct Standard {
    double pressure, density;
};

Standard standard_below_86km(double Z) {
    constexpr double r0 = 6356766, g0 = 9.80665, M = 0.0289644, R = 8.31432;
    constexpr double base[8] = {0, 11000, 20000, 32000, 47000, 51000, 71000, 84852};
    constexpr double lapse[7] = {-0.0065, 0, 0.001, 0.0028, 0, -0.0028, -0.002};
    const double H = r0 * Z / (r0 + Z);
    double T = 288.15, P = 101325;
    for (int i = 0; i < 7; ++i) {
        const double top = std::min(H, base[i + 1]);
        const double dH = top - base[i];
        const double T_top = T + lapse[i] * dH;
        P = lapse[i] == 0 ? P * std::exp(-g0 * M * dH / (R * T)) : P * std::pow(T / T_top, g0 * M / (R * lapse[i]));
        T = T_top;
        if (H <= base[i + 1]) break;
    }
    return {P, P * M / (R * T)};
}

struct Air {
    double pressure, density, sound;
};

Air model(double h) {
    Air a{};
    atmosphere(standard_atmosphere(), h, a.pressure, a.density, a.sound);
    return a;
}

}  // namespace

// Geopotential from the model's own pad gravity and radius, not the
// standard's: the air lies up to about 1.2 % denser than the standard's
// tables near 86 km.
TEST(ModelLimits, LowerAtmosphereAgainstTheStandard) {
    double worst_p = 0, worst_d = 0, at = 0;
    for (double Z = 0; Z < 86000; Z += 500) {
        const Standard s = standard_below_86km(Z);
        const Air a = model(Z);
        const double dp = a.pressure / s.pressure - 1, dd = a.density / s.density - 1;
        if (std::fabs(dp) > std::fabs(worst_p)) {
            worst_p = dp;
            at = Z;
        }
        if (std::fabs(dd) > std::fabs(worst_d)) worst_d = dd;
    }
    EXPECT_NEAR(worst_p, 0.0123, 0.0005) << "at " << at << " m";
    EXPECT_NEAR(worst_d, 0.0123, 0.0005);
    EXPECT_GT(at, 84000);
    EXPECT_NEAR(model(0).pressure, 101325, 1e-9) << "the same at the pad";
}

// Between the nodes of the upper tables the spline of log density strays
// from the standard's tabulated values, by up to about 1.7 % (at 110 km) of
// the levels from 90 to 180 km.
TEST(ModelLimits, UpperAtmosphereBetweenTheTableNodes) {
    // The standard's densities [kg/m^3] at levels between the model's nodes.
    const std::map<double, double> table = {
        {90000, 3.416e-6}, {95000, 1.393e-6}, {110000, 9.708e-8}, {120000, 2.222e-8},
        {140000, 3.831e-9}, {160000, 1.233e-9}, {180000, 5.194e-10},
    };
    double worst = 0;
    for (const auto& [Z, rho] : table) {
        worst = std::max(worst, std::fabs(model(Z).density / rho - 1));
    }
    EXPECT_NEAR(worst, 0.0172, 0.0005);
}

// The standard's kinetic temperature climbs past 86 km; the model keeps the
// speed of sound of 86 km all the way up.
TEST(ModelLimits, SpeedOfSoundHeldAbove86km) {
    const double at_86 = model(86500).sound;
    EXPECT_NEAR(at_86, 274.1, 0.05);
    for (double h : {100e3, 200e3, 500e3}) EXPECT_EQ(model(h).sound, at_86);
}

// "Travel Time" is half the transfer orbit's period; the Moon's mean
// distance lies well short of the apogee.
TEST(ModelLimits, TravelTimeIsHalfTheTransferPeriod) {
    const std::string dir = mission_dir("travel_time", shipped_profile());
    const Outcome o = run_command(dir, {"fly", "--turn-time", "3", "--maxa", "8.407593360748017", "--tli", "--json"});
    ASSERT_EQ(o.status, 0) << o.error;
    const auto tli = nlohmann::json::parse(o.console)["tli"];
    const double Re_m = 6378165, mu = 398600500000000.0;
    const double rp = tli["perigee_km"].get<double>() * 1000 + Re_m, ra = tli["apogee_km"].get<double>() * 1000 + Re_m;
    const double a = (rp + ra) / 2, e = (ra - rp) / (ra + rp);
    const double half_period_days = M_PI * std::sqrt(a * a * a / mu) / 86400;
    EXPECT_NEAR(tli["travel_time_days"].get<double>(), half_period_days, 1e-6);
    // Kepler's equation from perigee to the Moon's mean distance.
    const double r_moon = 384400e3;
    const double E = std::acos((1 - r_moon / a) / e);
    const double days_to_moon = (E - e * std::sin(E)) * std::sqrt(a * a * a / mu) / 86400;
    EXPECT_NEAR(days_to_moon, 3.8, 0.15);
}

// The written flight plan restarts its propellant count at two events: the
// upper stage's mainstage forgets what the ullage motors and the start-up
// burnt beyond their loads, and the injection leaves the CPS's insertion
// leftover behind with the 1825 kg it drops.
TEST(ModelLimits, PropellantTheFlightPlanDrops) {
    const std::string dir = mission_dir("dropped", shipped_profile());
    const Outcome o = run_command(dir, {"fly", "--turn-time", "3", "--maxa", "8.407593360748017", "--tli", "--json",
                                        "--csv", "t.csv"});
    ASSERT_EQ(o.status, 0) << o.error;
    const double cps_left = nlohmann::json::parse(o.console)["cps_propellant_left_kg"].get<double>();
    const auto rows = lines_of(read_file(dir + "/t.csv"));
    const auto header = csv_fields(rows[0]);
    auto col = [&](const char* name) { return std::find(header.begin(), header.end(), name) - header.begin(); };
    double mainstage_m0 = NAN, tli_m0 = NAN, after_tli_m0 = NAN;
    for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
        const auto f = csv_fields(rows[i]);
        const std::string& ev = f[col("event")];
        if (ev.find("Upper Stage Mainstage!") != std::string::npos) mainstage_m0 = full_number(f[col("m0_kg")]);
        if (ev.find("CPS TLI Ignition!") != std::string::npos) {
            tli_m0 = full_number(f[col("m0_kg")]);
            after_tli_m0 = full_number(csv_fields(rows[i + 1])[col("m0_kg")]);
        }
    }
    EXPECT_NEAR(mainstage_m0, -195, 5) << "burnt beyond the loads, then forgotten";
    EXPECT_EQ(tli_m0, cps_left);
    EXPECT_LT(after_tli_m0, 0) << "the injection burn counts from zero";
}

}  // namespace ascent
