// Winds aloft: the vehicle file's profile, the air-relative angle of attack
// it sets, checked against a recomputation from the exported rows, and the
// studies that disperse it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <fstream>
#include <set>
#include <sstream>

#include "environment/wind.hpp"
#include "formats/vehicle_file.hpp"
#include "io/failure.hpp"
#include "io/shortest.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// The jet the README shows: 60 m/s at 12 km.
const char* const jet = "[wind]\nprofile = [[0, 0], [8000, 20], [12000, 60], [16000, 20], [30000, 0]]\n";
const double jet_points[][2] = {{0, 0}, {8000, 20}, {12000, 60}, {16000, 20}, {30000, 0}};

// The jet's speed at h, worked out here and not by the program's code.
double jet_at(double h, double k = 1) {
    for (std::size_t i = 1; i < std::size(jet_points); ++i) {
        const double h0 = jet_points[i - 1][0], h1 = jet_points[i][0];
        if (h >= h0 && h <= h1) return k * (jet_points[i - 1][1] + (jet_points[i][1] - jet_points[i - 1][1]) * (h - h0) / (h1 - h0));
    }
    return 0;
}

std::string jet_scaled(double k) {
    std::string p = "[wind]\nprofile = [";
    for (std::size_t i = 0; i < std::size(jet_points); ++i)
        p += std::string(i ? ", " : "") + "[" + shortest_text(jet_points[i][0]) + ", " + shortest_text(jet_points[i][1] * k) + "]";
    return p + "]\n";
}

const std::vector<std::string> guided = {"--turn-time", "3", "--guidance", "orbit", "--orbit", "200x200"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

std::size_t column(const std::vector<std::string>& header, const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
}

}  // namespace

TEST(Wind, TheProfileIsLinearBetweenItsPointsAndNoneOutside) {
    const Vehicle v = parse_vehicle_text(jet, "jet.toml").vehicle;
    ASSERT_EQ(v.wind_points, 5u);
    struct Case {
        double h, speed;
    } cases[] = {{-1, 0}, {0, 0}, {4000, 10}, {8000, 20}, {10000, 40}, {12000, 60}, {13000, 50}, {23000, 10}, {30000, 0}, {30001, 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(headwind(v, c.h), c.speed) << c.h;
    EXPECT_EQ(headwind(nominal_vehicle, 12000), 0);
    // A tailwind is a negative speed; the wind holds at its last point.
    const Vehicle tail = parse_vehicle_text("[wind]\nprofile = [[100, -5], [200, -15]]\n", "t.toml").vehicle;
    EXPECT_EQ(headwind(tail, 99), 0);
    EXPECT_DOUBLE_EQ(headwind(tail, 150), -10);
    EXPECT_DOUBLE_EQ(headwind(tail, 200), -15);
    EXPECT_EQ(headwind(tail, 200.5), 0);
}

// Each fault names wind.profile and its point; the run writes nothing.
TEST(Wind, AHostileProfileIsRefusedNamingTheKeyAndNothingIsWritten) {
    struct Case {
        const char* profile;
        const char* says;
    } cases[] = {
        {"[[0, 0], [8000, 20], [5000, 1]]", "wind.profile: point 3: altitude 5000 m is not above the point before's 8000 m"},
        {"[[0, 0], [0, 1]]", "wind.profile: point 2: altitude 0 m is not above the point before's 0 m"},
        {"[[0, nan], [1, 2]]", "wind.profile: point 1: expected a finite speed, got nan"},
        {"[[0, 0], [inf, 2]]", "wind.profile: point 2: expected a finite altitude, got inf"},
        {"[[0, 0], [1, -inf]]", "wind.profile: point 2: expected a finite speed, got -inf"},
        {"[[0, 0], [1, 2, 3]]", "wind.profile: point 2: expected a pair [ALTITUDE_M, SPEED_MPS], got an array of 3"},
        {"[[0, 0], 5]", "wind.profile: point 2: expected a pair [ALTITUDE_M, SPEED_MPS], got a number"},
        {"[[0, \"a\"], [1, 2]]", "wind.profile: point 1: expected a number for the speed, got a string"},
        {"[[0, 0]]", "wind.profile: expected from 2 to 64 points, got 1"},
        {"[]", "wind.profile: expected from 2 to 64 points, got 0"},
        {"5", "wind.profile: expected an array of points, got a number"},
    };
    const std::string dir = mission_dir("wind_hostile", shipped_profile());
    for (const Case& c : cases) {
        write_file(dir + "/bad.toml", std::string("[wind]\nprofile = ") + c.profile + "\n");
        const Outcome o = run_command(dir, with({"fly"}, with(guided, {"--vehicle", "bad.toml", "--csv", "out.csv"})));
        EXPECT_EQ(o.status, 106) << c.profile;
        EXPECT_NE(o.error.find(std::string("bad.toml line 2: ") + c.says), std::string::npos) << o.error;
        EXPECT_FALSE(std::ifstream(dir + "/out.csv").good()) << c.profile;
    }
    std::string many = "[wind]\nprofile = [[0, 0]";
    for (int i = 1; i <= 64; ++i) many += ", [" + std::to_string(i) + ", 1]";
    for (const auto& [text, says] : {std::pair{many + "]\n", "wind.profile: expected from 2 to 64 points, got 65"},
                                     std::pair{std::string("[wind]\nspeed = 3\n"), "wind.speed: unknown key; did you mean wind.profile?"}}) {
        try {
            parse_vehicle_text(text, "bad.toml");
            ADD_FAILURE() << says;
        } catch (const IoError& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
    }
}

// `ascent vehicle` prints the wind only when set, and its description reads
// back to the same bytes.
TEST(Wind, TheDescriptionCarriesTheProfileAndReadsBack) {
    const std::string dir = mission_dir("wind_describe", shipped_profile());
    write_file(dir + "/jet.toml", jet);
    const Outcome plain = run_command(dir, {"vehicle"});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.console.find("[wind]"), std::string::npos);
    const Outcome o = run_command(dir, {"vehicle", "--vehicle", "jet.toml"});
    ASSERT_EQ(o.status, 0) << o.error;
    std::string text = o.console;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_NE(text.find("[wind]\n"), std::string::npos);
    EXPECT_NE(text.find("profile = [\n    [0, 0],\n    [8000, 20],\n    [12000, 60],\n    [16000, 20],\n    [30000, 0],\n]\n"),
              std::string::npos)
        << o.console;
    write_file(dir + "/full.toml", o.console);
    const Outcome again = run_command(dir, {"vehicle", "--vehicle", "full.toml"});
    ASSERT_EQ(again.status, 0) << again.error;
    auto body = [](const std::string& s) { return s.substr(s.find('\n')); };  // past the title, which names the file
    EXPECT_EQ(body(again.console), body(o.console));
}

// The jet raises the guided flight's largest q alpha; every row's angle of
// attack against the air is the attitude less the path against the air that
// the exported state and the jet give.
TEST(Wind, TheJetRaisesQAlphaAsTheExportedRowsGiveIt) {
    const std::string dir = mission_dir("wind_jet", shipped_profile());
    write_file(dir + "/jet.toml", jet);
    const Outcome calm = run_command(dir, with({"fly"}, with(guided, {"--json"})));
    ASSERT_EQ(calm.status, 0) << calm.error;
    const Outcome o = run_command(dir, with({"fly"}, with(guided, {"--vehicle", "jet.toml", "--json", "--csv", "f.csv"})));
    ASSERT_EQ(o.status, 0) << o.error;
    const auto j0 = nlohmann::json::parse(calm.console), j = nlohmann::json::parse(o.console);
    EXPECT_EQ(j["verdict"]["kind"], "on_target");
    const double qa0 = j0["q_alpha_max_pa_deg"].get<double>(), qa = j["q_alpha_max_pa_deg"].get<double>();
    EXPECT_GT(qa, 10 * qa0);

    const auto lines = lines_of(read_file(dir + "/f.csv"));
    ASSERT_GT(lines.size(), 100u);
    const std::vector<std::string> h = csv_fields(lines[0]);
    auto at = [&](const std::vector<std::string>& f, const char* name) { return full_number(f[column(h, name)]); };
    const double Vr = at(csv_fields(lines[1]), "vx_mps");  // on the pad the vehicle turns with the surface
    const double Re = 6378165.0, deg = 180 / std::acos(-1.0);
    double largest = 0, worst = 0;
    std::size_t checked = 0;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string> f = csv_fields(lines[i]);
        if (f[column(h, "kind")] == "pad" || f[column(h, "Pq_pa")].empty()) continue;
        const double vx = at(f, "vx_mps"), vy = at(f, "vy_mps"), h0 = at(f, "h0_m");
        const double vxa = vx - (h0 + Re) * Vr / Re + jet_at(h0);
        const double theta_air = std::atan2(vy, vxa) * deg;
        const double attitude = at(f, "alpha_deg") + at(f, "beta_deg") + at(f, "phi_deg");
        const double alpha_air = at(f, "alpha_air_deg");
        // Where the air is, the angle is the attitude less the path against it.
        if (at(f, "Pq_pa") > 1) {
            worst = std::max(worst, std::fabs(alpha_air - (attitude - theta_air)));
            ++checked;
        }
        EXPECT_DOUBLE_EQ(at(f, "q_alpha_pa_deg"), at(f, "Pq_pa") * std::fabs(alpha_air));
        largest = std::max(largest, at(f, "q_alpha_pa_deg"));
    }
    EXPECT_GT(checked, 100u);
    EXPECT_LT(worst, 1e-9);
    EXPECT_EQ(largest, qa);
    // At the jet the wind adds several degrees: 6.2 at 64 s, q 35.6 kPa.
    EXPECT_NEAR(j["t_q_alpha_max_s"].get<double>(), 64, 5);
    EXPECT_NEAR(qa, 221193, 1000);
}

// A wind at the pad would tip a rise that followed the path; the rise holds
// the vehicle upright to the pitch-over, whichever way the wind blows.
TEST(Wind, TheRiseStaysUprightInAGroundWind) {
    const std::string dir = mission_dir("wind_ground", shipped_profile());
    for (const char* w : {"10", "-10", "-40"}) {
        write_file(dir + "/w.toml", std::string("[wind]\nprofile = [[0, ") + w + "], [12000, " + w + "], [20000, 0]]\n");
        const Outcome o = run_command(dir, with({"fly"}, with(guided, {"--vehicle", "w.toml", "--json", "--csv", "f.csv"})));
        ASSERT_EQ(o.status, 0) << w << o.error;
        EXPECT_EQ(nlohmann::json::parse(o.console)["verdict"]["kind"], "on_target") << w;
        const auto lines = lines_of(read_file(dir + "/f.csv"));
        const std::vector<std::string> h = csv_fields(lines[0]);
        std::size_t upright = 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> f = csv_fields(lines[i]);
            if (f[column(h, "event")].find("Pitch over") != std::string::npos) break;
            const double attitude = full_number(f[column(h, "alpha_deg")]) + full_number(f[column(h, "beta_deg")]);
            EXPECT_NEAR(attitude, 90, 1e-12) << w << " at " << f[0];
            ++upright;
        }
        EXPECT_GT(upright, 5u) << w;
    }
}

// Each run's largest q alpha is the flight of the vehicle whose profile is
// scaled by the run's wind factor; the other factors are drawn as without
// the wind's sigma, and the lanes or the exact steps give the same bytes.
TEST(Wind, AStudyDispersesTheWindAndCarriesEachRunsQAlpha) {
    const std::string dir = mission_dir("wind_study", shipped_profile());
    write_file(dir + "/jet.toml", jet);
    const std::vector<std::string> study = with({"dispersions"}, with(guided, {"--vehicle", "jet.toml", "--runs", "24", "--seed", "7", "--jobs", "2"}));
    const Outcome o = run_command(dir, with(study, {"--sigma", "wind=30%", "--csv", "d.csv"}));
    ASSERT_EQ(o.status, 0) << o.error;
    const Outcome exact = run_command(dir, with(study, {"--sigma", "wind=30%", "--exact"}));
    EXPECT_EQ(exact.console, o.console);
    const auto lines = lines_of(read_file(dir + "/d.csv"));
    ASSERT_EQ(lines.size(), 25u);
    const std::vector<std::string> h = csv_fields(lines[0]);
    ASSERT_GE(h.size(), 2u);
    EXPECT_EQ(h[h.size() - 2], "q_alpha_max_pa_deg");
    EXPECT_EQ(h.back(), "wind");
    // The factors of the same study without the wind's sigma, bit for bit.
    const Outcome calm = run_command(dir, with(study, {"--csv", "c.csv"}));
    ASSERT_EQ(calm.status, 0) << calm.error;
    const auto calm_lines = lines_of(read_file(dir + "/c.csv"));
    ASSERT_EQ(calm_lines.size(), 25u);
    const std::vector<std::string> ch = csv_fields(calm_lines[0]);
    EXPECT_EQ(ch.back(), "q_alpha_max_pa_deg");  // the vehicle has a wind
    std::set<double> seen;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = csv_fields(lines[i]), c = csv_fields(calm_lines[i]);
        for (const char* factor : {"booster_thrust", "core_thrust", "drag", "density", "booster_ve"})
            EXPECT_EQ(f[column(h, factor)], c[column(ch, factor)]) << factor;
        seen.insert(full_number(f[column(h, "q_alpha_max_pa_deg")]));
    }
    EXPECT_EQ(seen.size(), 24u);
    EXPECT_GT(*seen.rbegin(), 1.2 * *seen.begin());
    // Run 3 as a flight of its own: the drawn factors as figures of a file.
    {
        const std::vector<std::string> f = csv_fields(lines[4]);
        const double k = full_number(f[column(h, "wind")]);
        ASSERT_NE(k, 1);
        const Outcome one = run_command(dir, with({"dispersions"}, with(guided, {"--vehicle", "jet.toml", "--runs", "4", "--seed", "7", "--sigma",
                                                                                  "all=0", "--sigma", "wind=30%", "--csv", "one.csv"})));
        ASSERT_EQ(one.status, 0) << one.error;
        const std::vector<std::string> r = csv_fields(lines_of(read_file(dir + "/one.csv"))[4]);
        EXPECT_EQ(r[column(h, "wind")], f[column(h, "wind")]);
        write_file(dir + "/scaled.toml", jet_scaled(k));
        const Outcome fly = run_command(dir, with({"fly"}, with(guided, {"--vehicle", "scaled.toml", "--json"})));
        ASSERT_EQ(fly.status, 0) << fly.error;
        EXPECT_EQ(full_number(r[column(h, "q_alpha_max_pa_deg")]), nlohmann::json::parse(fly.console)["q_alpha_max_pa_deg"].get<double>());
    }
    // The summary's percentiles, the same from the CSV read back.
    EXPECT_NE(o.console.find("\nq_alpha_max_pa_deg            24 "), std::string::npos) << o.console;
    EXPECT_NE(o.console.find("\nwind                          24 "), std::string::npos) << o.console;
    const Outcome back = run_command(dir, {"dispersions", "--summarize", "d.csv"});
    ASSERT_EQ(back.status, 0) << back.error;
    EXPECT_EQ(back.console, o.console);
    const Outcome js = run_command(dir, with(study, {"--sigma", "wind=30%", "--json"}));
    ASSERT_EQ(js.status, 0) << js.error;
    const auto s = nlohmann::json::parse(js.console)["figures"]["q_alpha_max_pa_deg"];
    EXPECT_EQ(s["runs"], 24);
    EXPECT_EQ(s["p1"].get<double>(), *seen.begin());
    EXPECT_EQ(s["p99"].get<double>(), *seen.rbegin());
}

// A study of a vehicle without wind or q alpha limit, whose sigmas leave
// the wind alone, writes the CSV it always has; the file's table disperses
// the wind as the option does.
TEST(Wind, OnlyAStudyThatTracksQAlphaGainsItsColumn) {
    const std::string dir = mission_dir("wind_columns", shipped_profile());
    const std::vector<std::string> study = with({"dispersions"}, with(guided, {"--runs", "3", "--seed", "2", "--jobs", "1"}));
    const Outcome plain = run_command(dir, with(study, {"--csv", "p.csv"}));
    ASSERT_EQ(plain.status, 0) << plain.error;
    EXPECT_EQ(read_file(dir + "/p.csv").find("q_alpha"), std::string::npos);
    EXPECT_EQ(plain.console.find("q_alpha"), std::string::npos);
    write_file(dir + "/limit.toml", "[limits]\nmax_q_alpha = 150000\n");
    write_file(dir + "/table.toml", std::string(jet) + "[dispersions]\nwind = \"30%\"\n");
    for (const auto& [args, last] : {std::pair{std::vector<std::string>{"--vehicle", "limit.toml"}, "q_alpha_max_pa_deg"},
                                     std::pair{std::vector<std::string>{"--sigma", "wind=1%"}, "wind"}}) {
        const Outcome o = run_command(dir, with(study, with(args, {"--csv", "q.csv"})));
        ASSERT_EQ(o.status, 0) << o.error;
        const std::vector<std::string> h = csv_fields(lines_of(read_file(dir + "/q.csv"))[0]);
        EXPECT_EQ(h.back(), last);
        EXPECT_NE(column(h, "q_alpha_max_pa_deg"), h.size());
    }
    const Outcome table = run_command(dir, with(study, {"--vehicle", "table.toml"}));
    const Outcome option = run_command(dir, with(study, {"--vehicle", "table.toml", "--sigma", "wind=30%"}));
    ASSERT_EQ(table.status, 0) << table.error;
    EXPECT_EQ(table.console, option.console);
}

// The README's example: the file it shows, and the lines of the summary it
// shows, in the program's order.
TEST(Wind, TheReadmeExampleIsTheProgramsOwn) {
    std::vector<std::string> readme;
    {
        std::istringstream in(read_file(std::string(ASCENT_SOURCE_DIR) + "/README.md"));
        for (std::string line; std::getline(in, line);) readme.push_back(line);
    }
    const std::string command =
        "    $ ascent dispersions --turn-time 3 --guidance orbit --orbit 200x200 --vehicle jet.toml --sigma wind=30% --runs 500 --seed 1";
    const auto at = std::find(readme.begin(), readme.end(), command);
    ASSERT_NE(at, readme.end());
    ASSERT_EQ(*(at - 3), "    $ cat jet.toml");
    const std::string dir = mission_dir("wind_readme", shipped_profile());
    write_file(dir + "/jet.toml", (at - 2)->substr(4) + "\n" + (at - 1)->substr(4) + "\n");
    const Outcome o = run_command(dir, {"dispersions", "--turn-time", "3", "--guidance", "orbit", "--orbit", "200x200", "--vehicle",
                                        "jet.toml", "--sigma", "wind=30%", "--runs", "500", "--seed", "1"});
    ASSERT_EQ(o.status, 0) << o.error;
    const auto lines = lines_of(o.console);
    auto next = lines.begin();
    std::size_t shown = 0;
    for (auto l = at + 1; l != readme.end() && l->rfind("    ", 0) == 0; ++l) {
        if (*l == "    ...") continue;
        next = std::find(next, lines.end(), l->substr(4));
        EXPECT_NE(next, lines.end()) << *l;
        ++shown;
    }
    EXPECT_EQ(shown, 2u);
}

}  // namespace ascent
