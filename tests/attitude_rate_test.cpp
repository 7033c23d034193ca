// A vehicle whose thrust turns no faster than [limits] max_attitude_rate:
// the figure in its file, the attitude flown as the exported rows show it,
// every law within the limit, and the studies flying such runs step by step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "analysis/dispersion.hpp"
#include "analysis/lane_pool.hpp"
#include "formats/vehicle_file.hpp"
#include "io/failure.hpp"
#include "state/vehicle.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// A trajectory CSV as rows of named figures.
struct Rows {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    explicit Rows(const std::string& csv) {
        const auto lines = lines_of(csv);
        header = csv_fields(lines.at(0));
        for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(csv_fields(lines[i]));
    }
    bool has(const std::string& name) const { return std::find(header.begin(), header.end(), name) != header.end(); }
    const std::string& text(std::size_t i, const std::string& name) const {
        return rows[i].at(static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin()));
    }
    double at(std::size_t i, const std::string& name) const { return full_number(text(i, name)); }
    // The rows of the path flown: a step back undoes the rows it retraces.
    std::vector<std::size_t> path() const {
        std::vector<std::size_t> p;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double t = at(i, "t_s");
            while (!p.empty() && at(p.back(), "t_s") > t + 1e-9) p.pop_back();
            if (text(i, "kind") == "back" && !p.empty() && std::fabs(at(p.back(), "t_s") - t) < 1e-9) p.pop_back();
            p.push_back(i);
        }
        return p;
    }
};

// [deg/s] the fastest the attitude turns between two rows of the path at
// least half a second apart; `attitude` gives a row's attitude in degrees.
template <class Attitude>
double fastest_turn(const Rows& r, Attitude attitude) {
    const std::vector<std::size_t> p = r.path();
    double fastest = 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = i + 1; j < p.size() && j < i + 40; ++j) {
            const double dt = r.at(p[j], "t_s") - r.at(p[i], "t_s");
            if (dt >= 0.5) fastest = std::max(fastest, std::fabs(attitude(p[j]) - attitude(p[i])) / dt);
        }
    return fastest;
}

const char* const rate2 = "[limits]\nmax_attitude_rate = 2\n";

struct Flight {
    const char* name;
    std::vector<std::string> args;
    const char* verdict;
    double tolerance_deg;  // of the attitude the velocities show
};

// The written law, the guided ascent of the sized vehicle and of a fixed
// one, and a fixed one so heavy that its CPS turns at the limit for seconds.
const Flight flights[] = {
    {"written", {"--maxa", "8.4"}, "in_orbit", 1e-3},
    {"guided", {"--guidance", "orbit", "--orbit", "200x200"}, "on_target", 0.1},
    {"guided, fixed", {"--guidance", "orbit", "--orbit", "200x200", "--spacecraft", "140000"}, "on_target", 0.1},
    {"guided, heavy", {"--guidance", "orbit", "--orbit", "200x200", "--spacecraft", "148400"}, "on_target", 0.1},
};

Rows flown(const std::string& dir, const Flight& f, bool limited, nlohmann::json* record = nullptr) {
    std::vector<std::string> args = {"fly", "--turn-time", "3", "--json", "--csv", "f.csv", "--trajectory-json", "f.json"};
    args.insert(args.end(), f.args.begin(), f.args.end());
    if (limited) args.insert(args.end(), {"--vehicle", "rate.toml"});
    const Outcome o = run_command(dir, args);
    EXPECT_EQ(o.status, 0) << f.name << o.error;
    if (record != nullptr) *record = nlohmann::json::parse(o.console);
    return Rows(read_file(dir + "/f.csv"));
}

}  // namespace

TEST(AttitudeRate, TheVehicleFileTakesARateAboveZeroAndDescribesItOnlyWhenGiven) {
    const Vehicle v = parse_vehicle_text(rate2, "rate.toml").vehicle;
    EXPECT_EQ(v.limits.max_attitude_rate, 2);
    EXPECT_FALSE(nominal_vehicle.limits_attitude_rate());
    auto described = [](const Vehicle& x) {
        auto text = std::make_shared<std::string>();
        TextOut out(std::make_unique<StringSink>(text));
        write_vehicle_file(out, x, "t");
        out.close();
        return *text;
    };
    EXPECT_EQ(described(nominal_vehicle).find("max_attitude_rate"), std::string::npos);
    const std::string text = described(v);
    EXPECT_NE(text.find("\r\nmax_attitude_rate = 2                   # [deg/s] fastest the thrust turns; every law keeps to it\r\n"),
              std::string::npos);
    EXPECT_EQ(parse_vehicle_text(text, "back.toml").vehicle.limits.max_attitude_rate, 2);

    const struct {
        const char* value;
        const char* why;
    } refused[] = {
        {"0", "limits.max_attitude_rate: must be above 0, is 0"},
        {"-1.5", "limits.max_attitude_rate: must be above 0, is -1.5"},
        {"nan", "limits.max_attitude_rate: expected a finite number, got nan"},
        {"inf", "limits.max_attitude_rate: expected a finite number, got inf"},
    };
    for (const auto& c : refused) {
        try {
            parse_vehicle_text(std::string("[limits]\nmax_attitude_rate = ") + c.value + "\n", "rate.toml");
            ADD_FAILURE() << c.value << " is read";
        } catch (const IoError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid vehicle file: rate.toml line 2: ") + c.why);
        }
    }
}

TEST(AttitudeRate, TheThrustColumnsComeWithAFigureThatShapesTheThrust) {
    Vehicle v;
    EXPECT_FALSE(v.limits_attitude_or_throttles());
    for (double Vehicle::*throttle : {&Vehicle::core_min_throttle, &Vehicle::upper_min_throttle}) {
        Vehicle w;
        w.*throttle = 0.6;
        EXPECT_TRUE(w.limits_attitude_or_throttles());
    }
    v.limits.max_attitude_rate = 2;
    EXPECT_TRUE(v.limits_attitude_or_throttles());
    // The kick of the pitch-over too turns no faster.
    EXPECT_EQ(v.kick_rate(), nominal_vehicle.kick_rate());
    v.limits.max_attitude_rate = 0.5;
    EXPECT_EQ(v.kick_rate(), 0.5 * pi / 180);
}

// Every law turns the thrust within 2 deg/s and reaches its orbit; without
// the limit the guided ascent jumps at the booster separation, and its
// trajectory keeps the columns it had.
TEST(AttitudeRate, EveryLawTurnsTheThrustWithinTheLimit) {
    const std::string dir = mission_dir("attitude_rate", shipped_profile());
    write_file(dir + "/rate.toml", rate2);
    for (const Flight& f : flights) {
        nlohmann::json record;
        const Rows r = flown(dir, f, true, &record);
        EXPECT_EQ(record["verdict"]["kind"], f.verdict) << f.name;
        ASSERT_TRUE(r.has("attitude_deg") && r.has("throttle")) << f.name;
        EXPECT_EQ(r.header.back(), "event");
        EXPECT_LE(fastest_turn(r, [&](std::size_t i) { return r.at(i, "attitude_deg"); }), 2 + 1e-9) << f.name;
        for (std::size_t i = 0; i < r.rows.size(); ++i) ASSERT_EQ(r.at(i, "throttle"), 1) << f.name;
        // The JSON rows have them too, after the same numbers.
        const nlohmann::ordered_json j = nlohmann::ordered_json::parse(read_file(dir + "/f.json"));
        ASSERT_EQ(j["rows"].size(), r.rows.size());
        for (std::size_t i = 0; i < r.rows.size(); i += 50) {
            const auto& row = j["rows"][i];
            EXPECT_EQ(std::prev(row.end()).key(), "attitude_deg");
            EXPECT_EQ(row["attitude_deg"].get<double>(), r.at(i, "attitude_deg")) << f.name << " row " << i;
            EXPECT_EQ(row["throttle"].get<double>(), 1);
        }

        const Rows free = flown(dir, f, false);
        EXPECT_FALSE(free.has("attitude_deg") || free.has("throttle")) << f.name;
        EXPECT_EQ(read_file(dir + "/f.json").find("attitude_deg"), std::string::npos) << f.name;
        const double unlimited = fastest_turn(free, [&](std::size_t i) {
            return free.at(i, "alpha_deg") + free.at(i, "beta_deg") + free.at(i, "phi_deg");
        });
        if (std::string(f.name) != "written") {
            EXPECT_GT(unlimited, 5) << f.name;
        }
    }
}

// Every figure that shapes the thrust at once: in a jet, throttled to hold
// q and the acceleration, an engine lost, the thrust still turns within
// the limit from the vertical rise on, and the guidance reaches the orbit.
TEST(AttitudeRate, TheLimitHoldsWithWindThrottlesAndAnEngineOut) {
    const std::string dir = mission_dir("attitude_rate", shipped_profile());
    write_file(dir + "/all.toml",
               "[wind]\nprofile = [[0, 0], [8000, 20], [12000, 60], [16000, 20], [30000, 0]]\n"
               "[core]\nmin_throttle = 0.3\nengines = 4\n[upper]\nmin_throttle = 0.5\nengines = 2\n"
               "[limits]\nmax_dynamic_pressure = 33000\nmax_axial_acceleration = 30\nmax_attitude_rate = 2\n");
    for (const char* out : {"", "upper@450"}) {
        std::vector<std::string> args = {"fly", "--turn-time", "4", "--guidance", "orbit", "--orbit", "200x200", "--spacecraft",
                                         "140000", "--vehicle", "all.toml", "--json", "--csv", "f.csv"};
        if (*out != 0) args.insert(args.end(), {"--engine-out", out});
        const Outcome o = run_command(dir, args);
        ASSERT_EQ(o.status, 0) << out << o.error;
        const auto j = nlohmann::json::parse(o.console);
        EXPECT_EQ(j["verdict"]["kind"], "on_target") << out;
        EXPECT_LE(j["qmax_pa"].get<double>(), 33000) << out;
        const Rows r(read_file(dir + "/f.csv"));
        EXPECT_LE(fastest_turn(r, [&](std::size_t i) { return r.at(i, "attitude_deg"); }), 2 + 1e-9) << out;
        double least = 1;
        for (std::size_t i = 0; i < r.rows.size(); ++i) least = std::min(least, r.at(i, "throttle"));
        EXPECT_LT(least, 1) << out;
    }
}

// The attitude exported is the thrust the velocities show: in vacuum the
// change of velocity over two whole steps is the thrust acceleration along
// the attitude and gravity less the centrifugal term, Simpson's rule over
// the three rows (the outer two rows' thrust taken at their attitude). The
// rows are those where the attitude bends little; they include the CPS's
// turn at the limit, where the law asks for a thrust 10 deg away. Closed-loop
// guidance moves its command a little after each cycle's row.
TEST(AttitudeRate, TheAttitudeIsTheThrustTheVelocitiesShow) {
    const std::string dir = mission_dir("attitude_recomputed", shipped_profile());
    write_file(dir + "/rate.toml", rate2);
    for (const Flight& f : flights) {
        const Rows r = flown(dir, f, true);
        auto gravity = [&](std::size_t i, double& gx, double& gy) {
            const double vx = r.at(i, "vx_mps"), vy = r.at(i, "vy_mps"), radius = r.at(i, "h0_m") + Re;
            gx = -vy * vx / radius;
            gy = vx * vx / radius - GM / (radius * radius);
        };
        std::size_t checked = 0, at_the_limit = 0;
        for (std::size_t b = 1; b + 1 < r.rows.size(); ++b) {
            const std::size_t a = b - 1, c = b + 1;
            bool whole = true;
            for (std::size_t i : {a, b, c}) whole = whole && r.text(i, "kind") == "whole" && r.text(i, "phase") == r.text(b, "phase");
            if (!whole || !r.text(a, "event").empty() || !r.text(b, "event").empty()) continue;
            if (r.at(b, "Pq_pa") > 0.5 || !(r.at(b, "F_n") > 0)) continue;
            if (std::fabs(r.at(c, "t_s") - r.at(a, "t_s") - 2) > 1e-9) continue;
            const double psi[3] = {r.at(a, "attitude_deg") * pi / 180, r.at(b, "attitude_deg") * pi / 180,
                                   r.at(c, "attitude_deg") * pi / 180};
            if (std::fabs(psi[2] - 2 * psi[1] + psi[0]) > 0.01 * pi / 180) continue;
            double g[3][2];
            gravity(a, g[0][0], g[0][1]);
            gravity(b, g[1][0], g[1][1]);
            gravity(c, g[2][0], g[2][1]);
            const double A0 = r.at(a, "a_mps2"), A2 = r.at(c, "a_mps2");
            const double px = r.at(c, "vx_mps") - r.at(a, "vx_mps") - (A0 * std::cos(psi[0]) + A2 * std::cos(psi[2])) / 3 -
                              (g[0][0] + 4 * g[1][0] + g[2][0]) / 3;
            const double py = r.at(c, "vy_mps") - r.at(a, "vy_mps") - (A0 * std::sin(psi[0]) + A2 * std::sin(psi[2])) / 3 -
                              (g[0][1] + 4 * g[1][1] + g[2][1]) / 3;
            EXPECT_NEAR(std::atan2(py, px) * 180 / pi, r.at(b, "attitude_deg"), f.tolerance_deg) << f.name << " t " << r.text(b, "t_s");
            EXPECT_NEAR(std::hypot(px, py), 4 * r.at(b, "a_mps2") / 3, 1e-3) << f.name << " t " << r.text(b, "t_s");
            ++checked;
            if (std::fabs(std::fabs(psi[2] - psi[1]) - 2 * pi / 180) < 1e-9) ++at_the_limit;
        }
        EXPECT_GT(checked, 300u) << f.name;
        if (std::string(f.name) == "guided, heavy") {
            EXPECT_GE(at_the_limit, 5u) << f.name;
        }
    }
}

// A study of a rate-limited vehicle flies its runs step by step, in lanes
// or not: the same bits either way.
TEST(AttitudeRate, AStudyFliesTheLimitedRunsStepByStep) {
    if (!lanes_available()) GTEST_SKIP() << "no vector unit with FMA";
    MemoryFiles files;
    files.put("s1.dat", shipped_profile());
    const ThrustProfile profile = ThrustProfile::read(files, "s1.dat");
    Vehicle v = nominal_vehicle;
    v.limits.max_attitude_rate = 2;
    for (const std::optional<OrbitTarget>& target : {std::optional<OrbitTarget>(), std::optional(OrbitTarget{200, 200})}) {
        DispersionStudy st;
        st.key = {24, 7, 3, 8.4, target};
        st.vehicle = &v;
        st.lanes = {true, max_lanes};
        const std::vector<DispersionRow> scalar = fly_dispersions(profile, st);
        st.lanes = {false, max_lanes};
        const std::vector<DispersionRow> lanes = fly_dispersions(profile, st);
        ASSERT_EQ(scalar.size(), lanes.size());
        // The limit holds in them.
        st.vehicle = &nominal_vehicle;
        const std::vector<DispersionRow> free = fly_dispersions(profile, st);
        ASSERT_EQ(free.size(), scalar.size());
        EXPECT_NE(free[0].figure[3], scalar[0].figure[3]);
        std::size_t on_target = 0;
        for (std::size_t i = 0; i < scalar.size(); ++i) {
            EXPECT_EQ(scalar[i].verdict, lanes[i].verdict) << i;
            for (std::size_t k = 0; k < figure_count; ++k)
                EXPECT_EQ(std::memcmp(&scalar[i].figure[k], &lanes[i].figure[k], sizeof(double)), 0) << i << " " << k;
            on_target += scalar[i].kind() == (target ? VerdictKind::on_target : VerdictKind::in_orbit);
        }
        EXPECT_GT(on_target, 12u);
    }
}

}  // namespace ascent
