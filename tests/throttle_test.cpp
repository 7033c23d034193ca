// Stages that throttle to hold the load limits, and a stage that loses an
// engine: the program run on the shipped profile, the figures read back
// from its JSON and CSV.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

const std::vector<std::string> guided = {"--guidance", "orbit", "--orbit", "200x200"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

nlohmann::json fly_json(const std::string& dir, const std::vector<std::string>& args) {
    const Outcome o = run_command(dir, with(with({"fly", "--json"}, guided), args));
    return nlohmann::json::parse(o.console);
}

// [kg] the nominal payload payload --json finds; 0 for none.
double payload_kg(const std::string& dir, const std::vector<std::string>& args) {
    const Outcome o = run_command(dir, with(with({"payload", "--json"}, guided), args));
    const auto j = nlohmann::json::parse(o.console);
    return j["nominal_payload_kg"].is_number() ? j["nominal_payload_kg"].get<double>() : 0;
}

std::string limits_dir() {
    const std::string dir = mission_dir("throttle", shipped_profile());
    write_file(dir + "/q.toml", "[limits]\nmax_dynamic_pressure = 33000\n[core]\nmin_throttle = 0.6\n");
    write_file(dir + "/q_fixed.toml", "[limits]\nmax_dynamic_pressure = 33000\n");
    write_file(dir + "/a.toml",
               "[limits]\nmax_axial_acceleration = 25\n[core]\nmin_throttle = 0.5\n[upper]\nmin_throttle = 0.5\n");
    write_file(dir + "/e4.toml", "[core]\nengines = 4\n");
    write_file(dir + "/q_jet.toml",
               "[limits]\nmax_dynamic_pressure = 33000\n[core]\nmin_throttle = 0.2\n"
               "[wind]\nprofile = [[0, 0], [8000, 20], [12000, 60], [16000, 20], [30000, 0]]\n");
    return dir;
}

struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    double at(std::size_t row, const std::string& name) const {
        const auto k = static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
        return full_number(rows[row][k]);
    }
    const std::string& text(std::size_t row, const std::string& name) const {
        return rows[row][static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin())];
    }
};

Csv read_csv(const std::string& path) {
    Csv c;
    const auto lines = lines_of(read_file(path));
    c.header = csv_fields(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) c.rows.push_back(csv_fields(lines[i]));
    return c;
}

}  // namespace

// Throttled, the core holds the dynamic pressure a stage at full thrust
// breaks, and the guidance still flies it to the target.
TEST(Throttle, TheCoreHoldsTheDynamicPressureLimitOnTarget) {
    const std::string dir = limits_dir();
    for (const char* turn : {"3", "6.5"}) {
        const auto j = fly_json(dir, {"--turn-time", turn, "--vehicle", "q.toml"});
        EXPECT_LE(j["qmax_pa"].get<double>(), 33000 * 1.001) << turn;
        EXPECT_EQ(j["verdict"]["kind"], "on_target") << turn;
    }
    const auto fixed = fly_json(dir, {"--turn-time", "6.5", "--vehicle", "q_fixed.toml"});
    EXPECT_EQ(fixed["verdict"]["kind"], "limit_broken");
    // Where full thrust leaves no payload within the limit, the throttle gives one.
    EXPECT_EQ(payload_kg(dir, {"--turn-time", "6.5", "--vehicle", "q_fixed.toml"}), 0);
    const double throttled = payload_kg(dir, {"--turn-time", "6.5", "--vehicle", "q.toml"});
    EXPECT_GT(throttled, 150000);
    const auto at_payload =
        fly_json(dir, {"--turn-time", "6.5", "--vehicle", "q.toml", "--spacecraft", std::to_string(throttled)});
    EXPECT_EQ(at_payload["verdict"]["kind"], "on_target");
    EXPECT_LE(at_payload["qmax_pa"].get<double>(), 33000 * 1.001);
}

// In a jet the air speed the throttle holds is the air's, and the shear
// within a step is in its prediction: q stays under the limit, not a hair over.
TEST(Throttle, TheLimitHoldsInAJet) {
    const std::string dir = limits_dir();
    for (const char* turn : {"3", "6.5"}) {
        const auto j = fly_json(dir, {"--turn-time", turn, "--vehicle", "q_jet.toml"});
        EXPECT_LE(j["qmax_pa"].get<double>(), 33000) << turn;
        EXPECT_EQ(j["verdict"]["kind"], "on_target") << turn;
    }
}

// Both stages throttle to hold the acceleration; each step of the core's
// burn gains what the rocket equation gives for the propellant it burnt,
// at whatever share of thrust it flew.
TEST(Throttle, BothStagesHoldTheAccelerationAndKeepTheRocketEquation) {
    const std::string dir = limits_dir();
    const auto j = fly_json(dir, {"--turn-time", "3", "--vehicle", "a.toml", "--spacecraft", "140000", "--csv", "a.csv"});
    EXPECT_LE(j["amax_mps2"].get<double>(), 25 * 1.001);
    EXPECT_EQ(j["verdict"]["kind"], "on_target");
    EXPECT_EQ(j["guidance"]["unconverged_cycles"], 0) << "the guidance knows the thrust flown";
    const Csv c = read_csv(dir + "/a.csv");
    const double c_core = 4420.8, F_core = 13923822.24;
    double lowest_share = 1;
    int steps = 0;
    for (std::size_t i = 0; i + 1 < c.rows.size(); ++i) {
        if (c.text(i, "phase") != "core" || c.text(i + 1, "phase") != "core") continue;
        // The step's share is set at its start: the row at its end has it.
        const double mf = c.at(i + 1, "mf_kgps"), F = c.at(i + 1, "F_n");
        // The core alone: thrust over flow is its exhaust velocity.
        if (!(mf < 0) || std::fabs(F / -mf - c_core) > 1e-6 * c_core) continue;
        const double burnt = c.at(i, "m0_kg") - c.at(i + 1, "m0_kg");
        if (burnt < 0) break;  // the shutdown ramp's propellant, counted apart
        const double M = c.at(i, "mass_kg");
        EXPECT_NEAR(c.at(i + 1, "dV_mps") - c.at(i, "dV_mps"), c_core * std::log(M / (M - burnt)), 1e-6) << c.text(i, "t_s");
        lowest_share = std::min(lowest_share, F / F_core);
        ++steps;
    }
    EXPECT_GT(steps, 150);
    EXPECT_LT(lowest_share, 0.95) << "the core throttled";
    EXPECT_GE(lowest_share, 0.5 - 1e-12) << "no lower than its minimum";
}

// The figures are read with their bounds, named when wrong, and written
// only when given.
TEST(Throttle, TheVehicleFileReadsAndRefusesTheNewFigures) {
    const std::string dir = limits_dir();
    const struct {
        const char* text;
        const char* key;
    } bad[] = {{"[core]\nmin_throttle = 0\n", "core.min_throttle"},    {"[core]\nmin_throttle = 1.5\n", "core.min_throttle"},
               {"[upper]\nmin_throttle = -0.2\n", "upper.min_throttle"}, {"[core]\nengines = 0\n", "core.engines"},
               {"[upper]\nengines = 2.5\n", "upper.engines"},           {"[core]\nengines = nan\n", "core.engines"}};
    for (const auto& b : bad) {
        write_file(dir + "/bad.toml", b.text);
        const Outcome o = run_command(dir, {"vehicle", "--vehicle", "bad.toml"});
        EXPECT_NE(o.status, 0) << b.text;
        EXPECT_NE(o.error.find(b.key), std::string::npos) << o.error;
        EXPECT_EQ(o.console, "") << b.text;
    }
    const Outcome shipped = run_command(dir, {"vehicle"});
    EXPECT_EQ(shipped.console.find("min_throttle"), std::string::npos);
    EXPECT_EQ(shipped.console.find("engines"), std::string::npos);
    write_file(dir + "/both.toml", "[core]\nmin_throttle = 0.6\nengines = 4\n");
    const Outcome o = run_command(dir, {"vehicle", "--vehicle", "both.toml"});
    EXPECT_NE(o.console.find("\nmin_throttle = 0.6 "), std::string::npos) << o.console;
    EXPECT_NE(o.console.find("\nengines = 4 "), std::string::npos) << o.console;
    // What it writes reads back to the same description.
    write_file(dir + "/again.toml", o.console);
    const Outcome again = run_command(dir, {"vehicle", "--vehicle", "again.toml"});
    EXPECT_EQ(again.console.substr(again.console.find('\n')), o.console.substr(o.console.find('\n')));
}

// An engine out is asked of a stage with engines to spare, within its burn;
// any other is misuse, named, and nothing is written.
TEST(EngineOut, MisuseIsNamedAndWritesNothing) {
    const std::string dir = limits_dir();
    write_file(dir + "/one.toml", "[core]\nengines = 1\n");
    const struct {
        const char* vehicle;
        const char* value;
        const char* says;
    } cases[] = {
        {"", "core@200", "--engine-out: the vehicle gives no core.engines"},
        {"e4.toml", "upper@400", "--engine-out: the vehicle gives no upper.engines"},
        {"one.toml", "core@200", "--engine-out: core.engines is 1: no engine is left to fly on"},
        {"e4.toml", "core@400", "--engine-out: 400 s is past the core stage's burn"},
        {"e4.toml", "core@-1", "--engine-out"},
        {"e4.toml", "core@nan", "--engine-out"},
        {"e4.toml", "side@100", "--engine-out"},
    };
    for (const auto& c : cases)
        for (const char* command : {"fly", "payload"}) {
            std::vector<std::string> args = {command, "--turn-time", "3", "--engine-out", c.value, "--csv", "out.csv"};
            if (*c.vehicle != '\0') args = with(args, {"--vehicle", c.vehicle});
            const Outcome o = run_command(dir, with(args, guided));
            EXPECT_EQ(o.status, 64) << command << " " << c.value;
            EXPECT_NE(o.error.find(c.says), std::string::npos) << o.error;
            EXPECT_FALSE(std::filesystem::exists(dir + "/out.csv")) << command << " " << c.value;
        }
}

// The core's engine fails at the time asked, to the row: its thrust and
// flow fall by a quarter of the core's, and the payload with the failure
// lies between none and the nominal one.
TEST(EngineOut, TheCoreLosesAQuarterOfItsThrustAtTheTimeAndSomePayload) {
    const std::string dir = limits_dir();
    const double nominal = payload_kg(dir, {"--turn-time", "3", "--vehicle", "e4.toml"});
    const double with_failure = payload_kg(dir, {"--turn-time", "3", "--vehicle", "e4.toml", "--engine-out", "core@200"});
    EXPECT_GT(with_failure, 0);
    EXPECT_LT(with_failure, nominal);

    const auto j = fly_json(dir, {"--turn-time", "3", "--vehicle", "e4.toml", "--engine-out", "core@200", "--spacecraft",
                                  std::to_string(nominal), "--csv", "out.csv"});
    EXPECT_NE(j["verdict"]["kind"], "on_target") << "the nominal payload is beyond the vehicle that lost an engine";
    bool told = false;
    for (const auto& e : j["events"]) told = told || (e["text"] == "Core Engine Out!" && e["t_s"] == 200);
    EXPECT_TRUE(told) << j["events"].dump();
    const Csv c = read_csv(dir + "/out.csv");
    std::size_t at = 0;
    while (at < c.rows.size() && c.at(at, "t_s") < 200) ++at;
    ASSERT_LT(at + 1, c.rows.size());
    EXPECT_EQ(c.at(at, "t_s"), 200);
    const double F_core = 13923822.24;
    EXPECT_NEAR(c.at(at, "F_n") - c.at(at + 1, "F_n"), F_core / 4, 1e-3);
    EXPECT_NEAR(c.at(at + 1, "mf_kgps") - c.at(at, "mf_kgps"), F_core / 4 / 4420.8, 1e-6);
    const auto kept = fly_json(dir, {"--turn-time", "3", "--vehicle", "e4.toml", "--engine-out", "core@200", "--spacecraft",
                                     std::to_string(with_failure)});
    EXPECT_EQ(kept["verdict"]["kind"], "on_target");
    EXPECT_EQ(kept["guidance"]["unconverged_cycles"], 0);

    // One of the upper stage's two lost after its ignition: half its thrust, still some payload.
    write_file(dir + "/e42.toml", "[core]\nengines = 4\n[upper]\nengines = 2\n");
    const double upper_out = payload_kg(dir, {"--turn-time", "3", "--vehicle", "e42.toml", "--engine-out", "upper@400"});
    EXPECT_GT(upper_out, 0);
    EXPECT_LT(upper_out, nominal);
}

// Runs that lose an engine fly step by step: in lanes or not, a study of
// them has the same bytes.
TEST(EngineOut, AStudyGivesTheSameBytesInLanesAndByItself) {
    const std::string dir = limits_dir();
    const std::vector<std::string> study = {"dispersions", "--turn-time", "3", "--runs", "6", "--seed", "5", "--jobs", "1",
                                            "--vehicle", "e4.toml", "--engine-out", "core@150", "--spacecraft", "120000"};
    const Outcome lanes = run_command(dir, with(with(study, guided), {"--quiet"}));
    const Outcome exact = run_command(dir, with(with(study, guided), {"--quiet", "--exact"}));
    EXPECT_EQ(lanes.status, 0) << lanes.error;
    EXPECT_EQ(lanes.console, exact.console);
    EXPECT_NE(lanes.console, "");
}

}  // namespace ascent
