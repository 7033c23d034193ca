// Any figure of the vehicle file dispersed, by --sigma or the file's
// [dispersions] table, through the real program on the tests' profile.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "formats/vehicle_file.hpp"
#include "test_support.hpp"
#include "io/shortest.hpp"

namespace ascent {

using namespace testing;

// A run whose LAS and hidden area were drawn flies as the vehicle file with
// the drawn figures, bit for bit, exact: the factor scales the figure where
// it is made.
TEST(FigureDispersions, ADrawnFigureFliesAsTheSameFigureInAFile) {
    const std::string dir = mission_dir("figure_disp");
    Outcome o = run_command(dir, {"dispersions", "--turn-time", "1.5", "--maxa", "12", "--runs", "3", "--seed", "5",
                                  "--sigma", "all=0", "--sigma", "upper.las=10%", "--sigma",
                                  "upper.startup_propellant=2%", "--csv", "d.csv", "--jobs", "2", "--exact"});
    ASSERT_EQ(o.status, 0) << o.error;
    const auto lines = lines_of(read_file(dir + "/d.csv"));
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::string> header = csv_fields(lines[0]);
    ASSERT_GE(header.size(), 2u);
    // In the file's order, whatever the options' order.
    EXPECT_EQ(header[header.size() - 2], "upper.startup_propellant");
    EXPECT_EQ(header.back(), "upper.las");
    auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = csv_fields(lines[i]);
        const double las = 7643 * full_number(f[column("upper.las")]);
        const double startup = 771 * full_number(f[column("upper.startup_propellant")]);
        EXPECT_NE(las, 7643);
        write_file(dir + "/v.toml", "[upper]\nlas = " + shortest_text(las) + "\nstartup_propellant = " +
                                        shortest_text(startup) + "\n");
        Outcome fly = run_command(dir, {"fly", "--turn-time", "1.5", "--maxa", "12", "--vehicle", "v.toml", "--json"});
        ASSERT_EQ(fly.status, 0) << fly.error;
        const auto j = nlohmann::json::parse(fly.console);
        for (const char* key : {"perigee_km", "apogee_km", "sc_m_kg", "cps_propellant_left_kg"})
            EXPECT_EQ(full_number(f[column(key)]), j[key].get<double>()) << key;
    }
}

TEST(FigureDispersions, TheFilesTableShardsAndMergesAsTheCommandLine) {
    const std::string dir = mission_dir("figure_disp_table");
    write_file(dir + "/v.toml", "[dispersions]\nall = 0\ncore.dry_mass = \"1%\"\n[dispersions.upper]\nlas = 0.1\n");
    const std::vector<std::string> base = {"dispersions", "--turn-time", "1.5", "--maxa", "12", "--runs", "8", "--seed", "3"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> a = base;
        a.insert(a.end(), more.begin(), more.end());
        return run_command(dir, a);
    };
    Outcome line = with({"--sigma", "all=0", "--sigma", "upper.las=10%", "--sigma", "core.dry_mass=0.01"});
    Outcome file = with({"--vehicle", "v.toml", "--jobs", "3"});
    ASSERT_EQ(line.status, 0) << line.error;
    EXPECT_EQ(file.console, line.console);
    EXPECT_NE(line.console.find("core.dry_mass "), std::string::npos);
    ASSERT_EQ(with({"--vehicle", "v.toml", "--shard", "0/2", "--csv", "a.csv"}).status, 0);
    ASSERT_EQ(with({"--vehicle", "v.toml", "--shard", "1/2", "--csv", "b.csv"}).status, 0);
    Outcome merged = run_command(dir, {"dispersions", "--summarize", "a.csv", "b.csv"});
    EXPECT_EQ(merged.status, 0) << merged.error;
    EXPECT_EQ(merged.console, line.console);
    // A shard of a study that disperses other figures is another study.
    ASSERT_EQ(with({"--sigma", "upper.smf=1%", "--shard", "1/2", "--csv", "c.csv"}).status, 0);
    merged = run_command(dir, {"dispersions", "--summarize", "a.csv", "c.csv"});
    EXPECT_EQ(merged.status, 106);
    EXPECT_NE(merged.error.find("a row of another study"), std::string::npos) << merged.error;

    // In the file's order, not the parser's: all = 0 after drag leaves no drag sigma.
    const auto sigmas = parse_vehicle_text("[dispersions]\ndrag = \"5%\"\nall = 0\n[dispersions.upper]\nlas = 0.1\n", "v.toml").sigmas;
    EXPECT_EQ(sigmas, (std::vector<std::pair<std::string, double>>{{"drag", 0.05}, {"all", 0}, {"upper.las", 0.1}}));

    Outcome bad = with({"--sigma", "upper.lass=1%"});
    EXPECT_EQ(bad.status, 64);
    write_file(dir + "/v.toml", "[dispersions]\nupper.lass = 0.1\n");
    bad = with({"--vehicle", "v.toml"});
    EXPECT_EQ(bad.status, 106);
    EXPECT_NE(bad.error.find("v.toml line 2: dispersions.upper.lass: unknown figure upper.lass"), std::string::npos)
        << bad.error;
}

}  // namespace ascent
