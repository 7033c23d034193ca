// The sizing loop closed and the trade factors, through the real program
// on the shipped profile.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "formats/vehicle_file.hpp"
#include "test_support.hpp"
#include "io/shortest.hpp"

namespace ascent {

using namespace testing;
using nlohmann::json;

namespace {

// EXPECT_EQ does not stop the test, so after a wrong status the parse still runs; console text
// that is not JSON then throws, and the test fails on that too.
json run_json(const std::string& dir, const std::vector<std::string>& args, int expected_status = 0) {
    Outcome o = run_command(dir, args);
    EXPECT_EQ(o.status, expected_status) << o.error;
    return json::parse(o.console);
}

}  // namespace

TEST(Size, ConvergesAndItsVehicleFliesToItsLastSpacecraftMass) {
    const std::string dir = mission_dir("size", shipped_profile());
    // The run leaves sized.toml in the mission directory; the fly run below takes it as its
    // vehicle, so this must come first.
    const json size = run_json(dir, {"size", "--turn-time", "3", "--out", "sized.toml", "--json"});
    ASSERT_TRUE(size["converged"].get<bool>());
    const json& last = size["iterations"].back();
    // With a single iteration, first and last would be the same entry and the comparison of their
    // masses below would mean nothing.
    ASSERT_GE(size["iterations"].size(), 2u);
    EXPECT_LE(std::fabs(last["change_kg"].get<double>()), 1);
    EXPECT_NE(size["iterations"][0]["sc_m_kg"], last["sc_m_kg"]) << "the first resizing changes the spacecraft";

    // Flown at the last angle, the sized vehicle gives the last SC_M, and
    // its own sizing designs the stage it flew.
    const std::string maxa = std::to_string(last["maxa_deg"].get<double>());
    // std::to_string keeps six decimals, so the angle flown can differ from the sizing's by up to
    // 5e-7 degrees; the masses that follow from it are held to 1 kg, not to equality.
    const json fly = run_json(dir, {"fly", "--turn-time", "3", "--maxa", maxa, "--vehicle", "sized.toml", "--resized",
                                    "again.toml", "--json"});
    EXPECT_NEAR(fly["sc_m_kg"].get<double>(), last["sc_m_kg"].get<double>(), 1);
    MemoryFiles files;
    files.put("sized.toml", read_file(dir + "/sized.toml"));
    files.put("again.toml", read_file(dir + "/again.toml"));
    const Vehicle sized = read_vehicle_file(files, "sized.toml").vehicle;
    const Vehicle again = read_vehicle_file(files, "again.toml").vehicle;
    EXPECT_NEAR(again.m_main, sized.m_main, 1);
    // Unlike the main propellant, these must come back bit for bit. Both sides were read from
    // written files, so they passed through the same number formatting.
    for (double Vehicle::*f : {&Vehicle::M_interstage, &Vehicle::F_ullage, &Vehicle::m_ullage, &Vehicle::M_ullage_cases,
                               &Vehicle::m_reserve, &Vehicle::m_ullage_gas_ox, &Vehicle::m_ullage_gas_fuel,
                               &Vehicle::M_upper_dry, &Vehicle::M_cps_interstage})
        EXPECT_EQ(again.*f, sized.*f);
    // The run's SC_M holds what the CPS has left: the reserve it was sized with.
    EXPECT_EQ(sized.m_cps, last["s4_mp_kg"].get<double>() + 30);
    // M_spacecraft() leaves the reserve out while the run's figure includes it, hence the sum.
    EXPECT_NEAR(sized.M_spacecraft() + sized.m_cps_reserve, last["sc_m_kg"].get<double>(), 1e-6);
    EXPECT_NEAR(fly["cps_propellant_left_kg"].get<double>(), 30, 1) << "the reserve is left, not burnt";

    // A turn time whose flight cannot reach the target leaves orbit at once.
    const json lost = run_json(dir, {"size", "--turn-time", "3.6", "--json"}, 1);
    // Exit status 1 still comes with JSON on the console, which is how the verdict can be read
    // from a failed sizing.
    EXPECT_FALSE(lost["converged"].get<bool>());
    EXPECT_EQ(lost["verdict"], "leaves orbit");
}

TEST(Trade, TheSameBytesForAnyJobsAndAJettisonedMassAsByHand) {
    const std::string dir = mission_dir("trade", shipped_profile());
    const std::vector<std::string> args = {"trade", "--turn-time", "3", "--figures", "upper.las,core.thrust,ullage.cases",
                                           "--json"};
    // Each lambda extends its own copy of args, so the two runs differ in --jobs alone.
    Outcome one = run_command(dir, [&] { auto a = args; a.insert(a.end(), {"--jobs", "1"}); return a; }());
    Outcome many = run_command(dir, [&] { auto a = args; a.insert(a.end(), {"--jobs", "4"}); return a; }());
    ASSERT_EQ(one.status, 0) << one.error;
    // Comparing raw text instead of parsed JSON also catches a changed row order or a differently
    // printed digit.
    EXPECT_EQ(one.console, many.console);
    const json rows = json::parse(one.console)["rows"];
    ASSERT_EQ(rows.size(), 3u);
    // Rows come in falling order of effect per percent, sign ignored; ties are allowed.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(std::fabs(rows[i - 1]["dsc_m_per_percent"].get<double>()), std::fabs(rows[i]["dsc_m_per_percent"].get<double>()));

    // The LAS by hand: two solves of edited files, 1 % either way.
    double per_unit = 0;
    // Without a matching row per_unit stays 0, which fails the -0.3 bound below.
    for (const json& r : rows)
        if (r["figure"] == "upper.las") per_unit = r["dsc_m_per_unit"].get<double>();
    double sc_m[2];
    for (int k = 0; k < 2; ++k) {
        write_file(dir + "/las.toml", "[upper]\nlas = " + shortest_text(7643 * (k == 0 ? 0.99 : 1.01)) + "\n");
        sc_m[k] = run_json(dir, {"solve", "--turn-time", "3", "--vehicle", "las.toml", "--json"})["result"]["sc_m_kg"];
    }
    // Central difference: the masses are 7566.57 and 7719.43, so the divisor is 152.86, and
    // curvature cancels to second order.
    const double by_hand = (sc_m[1] - sc_m[0]) / (7643 * 0.02);
    EXPECT_LT(per_unit, -0.3) << "a heavier LAS leaves a lighter spacecraft";
    EXPECT_NEAR(per_unit, by_hand, 0.02 * std::fabs(by_hand));

    Outcome bad = run_command(dir, {"trade", "--turn-time", "3", "--figures", "upper.lass"});
    // 64 is the conventional usage-error status, distinct from the 1 of a sizing that does not
    // converge.
    EXPECT_EQ(bad.status, 64);
    EXPECT_NE(bad.error.find("unknown figure upper.lass; did you mean upper.las?"), std::string::npos) << bad.error;
}

}  // namespace ascent
