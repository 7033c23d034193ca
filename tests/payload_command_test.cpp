// payload stopped by a signal: it says where, keeps what it had found and
// exits as every command does after one.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "analysis/payload.hpp"
#include "environment/thrust_profile.hpp"
#include "io/files.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;
using json = nlohmann::ordered_json;

namespace {

PayloadSearch nominal_at(double turn_time_s) {
    DiskFiles files;
    const ThrustProfile profile = ThrustProfile::read(files, std::string(ASCENT_SOURCE_DIR) + "/data/s1.dat");
    PayloadGoal g;
    g.turn_time_s = turn_time_s;
    g.target = OrbitTarget{200, 200};
    return largest_payload(profile, nominal_vehicle, g, nominal_vehicle.M_spacecraft());
}

std::string nominal_line(double turn_time_s) {
    const PayloadSearch s = nominal_at(turn_time_s);
    const MissionResult& m = s.at.run;
    char line[256];
    std::snprintf(line, sizeof line,
                  "Nominal payload: SC_M = %.0f kg to 200.0 x 200.0 km at turn time %g s (perigee %.1f km, apogee %.1f km, "
                  "CPS left %.0f kg).\r\n",
                  s.payload_kg, turn_time_s, m.perigee_km, m.apogee_km, m.cps_propellant_left_kg);
    return line;
}

// Polls what the test can see of the program until it holds; false after
// two minutes, however busy the machine.
bool once(const std::function<bool()>& seen) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!seen()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The study's two threads beside the main one, which start once the
// nominal search is over; a sanitizer's thread of its own may be a third.
bool flying_runs(pid_t pid) {
    std::error_code e;
    std::size_t threads = 0;
    for (std::filesystem::directory_iterator t("/proc/" + std::to_string(pid) + "/task", e), end; !e && t != end; t.increment(e))
        ++threads;
    return threads >= 3;
}

}  // namespace

TEST(PayloadCommand, ASignalSaysWhereTheStudyStoppedAndKeepsTheNominalPayload) {
    const std::string dir = mission_dir("payload_signal", shipped_profile());
    const std::string study_runs = "Interrupted at turn time 3 s in the 1000000 dispersed runs: ";
    struct Case {
        const char* turn_time;
        bool json;
        int sig, status;
        std::string says;  // standard output, or of the JSON its "interrupted"
    } cases[] = {
        {"3", false, SIGINT, 130,
         nominal_line(3) + study_runs + "the nominal payload above is whole; no payload at 99.000 % is found.\r\n"},
        {"3", false, SIGTERM, 143,
         nominal_line(3) + study_runs + "the nominal payload above is whole; no payload at 99.000 % is found.\r\n"},
        {"3", true, SIGINT, 130,
         R"({"turn_time_s":3.0,"in":"dispersed runs","turn_times_finished":0,"turn_times_asked":1})"},
        // No line before the best is known; the first turn time's runs take minutes.
        {"best", false, SIGINT, 130,
         nominal_line(1) + "Interrupted at turn time 1 s in the 1000000 dispersed runs: no turn time of the 23 of --turn-time "
                           "best finished; the nominal payload above is that of 1 s.\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"payload", "--turn-time", c.turn_time, "--guidance", "orbit", "--orbit", "200x200",
                                         "--runs", "1000000", "--seed", "1", "--jobs", "2"};
        if (c.json) args.push_back("--json");
        const pid_t pid = start_binary(dir, "/dev/null", 0, args);
        ASSERT_TRUE(wait_until_listening(pid, false));
        // Text of one turn time shows its nominal payload first; else the
        // runs in flight say that it was found.
        const bool shown = c.json || std::string(c.turn_time) == "best";
        const bool seen = once([&] { return shown ? flying_runs(pid) : read_file(dir + "/.stdout") == nominal_line(3); });
        ::kill(pid, seen ? c.sig : SIGKILL);
        Outcome o = finish_binary(pid, dir, 120);
        ASSERT_TRUE(seen) << c.turn_time << (c.json ? " --json" : "") << ": " << read_file(dir + "/.stdout");
        o.console = read_file(dir + "/.stdout");
        EXPECT_EQ(o.status, c.status) << o.error;
        EXPECT_EQ(o.error, "");
        if (!c.json) {
            EXPECT_EQ(o.console, c.says);
            continue;
        }
        const json j = json::parse(o.console);
        EXPECT_EQ(j.begin().key(), "interrupted");
        EXPECT_EQ(j["interrupted"].dump(), c.says);
        EXPECT_EQ(j["nominal_payload_kg"].get<double>(), nominal_at(3).payload_kg);
        EXPECT_TRUE(j["payload_kg"].is_null() && j["reserve_payload_kg"].is_null());
    }
}

}  // namespace ascent

namespace ascent {

TEST(PayloadCommand, ATerminalSeesItsRunsSearchedThenCheckedAndTheJsonTheFiguresInterval) {
    const std::string dir = mission_dir("payload_progress", testing::shipped_profile());
    Terminal err;
    const pid_t pid = start_binary(dir, "/dev/null", 0,
                                   {"payload", "--turn-time", "3", "--orbit", "200x200", "--runs", "40", "--seed", "3",
                                    "--confidence", "90%", "--jobs", "2", "--json"},
                                   err.writer);
    err.close_writer();
    const Outcome o = finish_binary(pid, dir, 120);
    ASSERT_EQ(o.status, 0) << o.error;
    const std::string& shown = err.shown();
    EXPECT_NE(shown.find("\rpayload: 40 of 40 runs"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rpayload check: 40 of 40 runs"), std::string::npos) << shown;
    EXPECT_LT(shown.find("\rpayload: 40 of 40 runs"), shown.find("\rpayload check:")) << shown;
    const json j = json::parse(read_file(dir + "/.stdout"));
    ASSERT_TRUE(j["payload_interval_kg"].is_array()) << j.dump();
    EXPECT_LE(j["payload_interval_kg"][0].get<double>(), j["payload_kg"].get<double>());
    EXPECT_GE(j["payload_interval_kg"][1].get<double>(), j["payload_kg"].get<double>());
    EXPECT_EQ(j["gap_seen"], false);
    EXPECT_LE(j["flights"].get<double>(), 7.0 * 41) << "at most seven flights a run, the nominal one's included";
}

}  // namespace ascent
