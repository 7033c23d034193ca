/*
 * Flies the booster phase on thrust profiles held in memory and checks what it prints, the state
 * it leaves and the errors it ends in. Booster hands a profile to the Rig it derives from and sets
 * the turn time; booster_phase then flies b.s, and lines() splits the printed text into rows. The
 * liftoff root is also checked alone through pad_force, and the limits on a profile's lines and
 * records through ThrustProfile, without a flight.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "io/failure.hpp"
#include "environment/atmosphere.hpp"
#include "phases/phases.hpp"
#include "test_support.hpp"

namespace ascent {

using testing::Rig;

namespace {

// The fixture with its first `skip` lines replaced by `head`.
std::string profile_with(const std::string& head, int skip = 1) {
    // Each pass erases up to and including the first line feed, so `head` has to bring its own
    // line ends. With skip 0 the text goes in front of the whole fixture.
    std::string p = testing::fixture_profile();
    for (int i = 0; i < skip; ++i) p.erase(0, p.find('\n') + 1);
    return head + p;
}

// A profile of records 1 s apart, 15 MN falling off slowly, to `end` s.
std::string long_profile(int end) {
    std::string p;
    // The fall stops at 100 s: 14.95 MN at 1 s, 10 MN at 100 s and 10 MN from there on.
    for (int t = 1; t <= end; ++t) p += std::to_string(t) + " " + std::to_string(15000000 - 50000 * (t > 100 ? 100 : t)) + "\n";
    return p;
}

struct Booster : Rig {
    explicit Booster(const std::string& profile, double turn_time = 1.5) {
        // An empty profile is passed on as a single space, which holds no record: the "empty" case
        // below expects the end-of-file error from it.
        answers("", profile.empty() ? std::string(" ") : profile);
        s.turn_time = turn_time;
    }
    std::vector<std::string> lines() {
        std::vector<std::string> v;
        std::string t = text();
        // Text after the last CR LF is dropped, so a row counts only once its line end has been
        // printed.
        for (std::size_t p = 0, e; (e = t.find("\r\n", p)) != std::string::npos; p = e + 2) v.push_back(t.substr(p, e - p));
        return v;
    }
};

}  // namespace

TEST(BoosterPhase, PadRowsAndLiftoff) {
    Booster b(profile_with("1.0 15000000\n"));
    booster_phase(b.s);
    auto lines = b.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "   0.00   9.8   391       0         0  90.00   0.00  90.00      0.0 2895882.0");
    EXPECT_EQ(lines[1], "   0.64   9.8   391       0         0  90.00   0.00  90.00      0.0 2891462.0");
    EXPECT_EQ(lines[2].substr(0, 7), "   1.00");
    EXPECT_NEAR(b.s.Vr, 391.131, 5e-4);
    // 2895882 kg is the mass in the first row; liftoff comes 4420 kg lighter, so the largest force
    // here is the one at time 0.
    EXPECT_EQ(b.s.record.Fmax[1], b.s.air->g_pad * 2895882) << "the whole vehicle never weighs less than the pad figure";
}

TEST(BoosterPhase, LiftoffRootOfTheFirstRecord) {
    FlightState s;
    Atmosphere air;
    air.g_pad = 9.798200881516824;
    s.air = &air;
    s.m0 = 2222630;
    s.Me = 673252;
    s.F = 13923822.24;
    s.mf = -s.F / 4420.8;
    s.dFdt = 2 * 15000000 / 1.0;
    s.dmfdt = -s.dFdt / 2605.4;
    const double loss0 = (2 * pi * 15.01407504 / 4 + 25.01056994818653) * 101325;
    // The net force on the pad is A t^2 + B t + C, and liftoff is its root. C is thrust less
    // pressure loss less weight: 13923822 - 4923848 - 28374434, about -19.37 MN. B is the thrust
    // slope of 3e7 plus the weight shed by the initial flow, 9.798 * 3149.6 = 30861. A is half the
    // growth of that flow times gravity, 9.798 * 11514.5 / 2 = 56411.
    PadForce f = pad_force(s, loss0);
    EXPECT_NEAR(f.A, 56410.92, 0.005);
    EXPECT_NEAR(f.B, 30030860.6, 0.05);
    EXPECT_NEAR(f.C, -19374461.6, 0.05);
    const double t = f.root();
    EXPECT_NEAR(t, 0.6444, 5e-5);
    EXPECT_NEAR(s.F + s.dFdt * t, 33254975.5, 0.5);
    EXPECT_NEAR(s.m0 + s.mf * t + s.dmfdt * t * t / 2 + s.Me, 2891462.0, 0.05);
}

TEST(BoosterPhase, LiftoffMassSquaresTheTimeFirst) {
    // This first record puts m0 + Me at liftoff on the tie 2891410.85 to
    // within a rounding: dmfdt * (t * t) / 2 leaves it below, (dmfdt * t) * t / 2 above.
    std::string p = testing::shipped_profile();
    p.replace(0, p.find('\n') + 1, "1.08 16014140.41627\r\n");
    Booster b(p, 3.5);
    booster_phase(b.s);
    auto lines = b.lines();
    ASSERT_GE(lines.size(), 2u);
    // The row shows one decimal, so a mass a rounding below 2891410.85 prints as .8 and one above
    // it as .9.
    EXPECT_EQ(lines[1], "   0.65   9.8   391       0         0  90.00   0.00  90.00      0.0 2891410.8");
}

TEST(BoosterPhase, InitialInterfaceForcesAreTheWeightsOnThePad) {
    Booster b("x y\n");
    // The first line of the profile is unreadable, so the forces found below were set before any
    // record was flown.
    EXPECT_THROW(booster_phase(b.s), IoError);
    const double expect[5] = {0, 28374434, 14083954, 3373521, 1498733};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_NEAR(b.s.record.Fmax[i], expect[i], 0.5) << i;
        EXPECT_EQ(b.s.record.tFmax[i], 0);
    }
}

TEST(BoosterPhase, LongRecordIntervalIsReportedOnceAndFlown) {
    // Records 50 and 51 replaced by one at 51.5 s.
    std::string p = testing::fixture_profile();
    // Finds the start of the line whose first column is `t`; the blank after it keeps "50" from
    // matching a longer number.
    auto at = [&](const std::string& t) { return p.find("\n" + t + " ") + 1; };
    std::size_t from = at("50"), to = at("52");
    p.replace(from, to - from, "51.5 13200000\r\n");
    Booster b(p);
    booster_phase(b.s);
    auto lines = b.lines();
    int count = 0;
    // The message must stand directly above the row of the record it concerns, which is still
    // flown. The 0.5 s from there to the record at 52 s is within the limit and adds no second
    // message.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "Error! Booster time increments must be at most 1 second") continue;
        ++count;
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1].substr(0, 7), "  51.50");
    }
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(b.s.t, 128.4, 1e-9);
}

TEST(BoosterPhase, SeparationOnARecordTimeLeavesNothingUnflown) {
    std::string p = testing::fixture_profile();
    std::size_t at = p.find("\n129 ") + 1;
    // Inserted ahead of the record at 129 s, because the reader rejects times that do not
    // increase.
    p.insert(at, "128.4 2000000\r\n");
    Booster b(p);
    booster_phase(b.s);
    EXPECT_NEAR(b.s.dt, 0, 1e-9);
    EXPECT_NEAR(b.s.t, 128.4, 1e-9);
}

// A kick of 0.8 deg/s held that long tips the vehicle past the horizontal:
// it meets the ground before the separation, and the run ends there.
TEST(BoosterPhase, TurnLongerThanTheBoostEndsInTheGround) {
    // The records reach past 128.4 s and the turn lasts 130 s, so neither the end of the profile
    // nor the end of the turn can stop this run first.
    Booster b(long_profile(200), 130);
    try {
        booster_phase(b.s);
        FAIL() << "flew on below the surface";
    } catch (const RunAbandoned& e) {
        EXPECT_STREQ(e.what(), "Error! Vehicle hit the ground.");
    }
    EXPECT_LT(b.s.t, 128.4);
    EXPECT_LT(b.s.h0, 0);
    EXPECT_GT(b.s.h0, -1000) << "ended at the step that crossed the surface";
}

TEST(BoosterPhase, EventLinesAndResidual) {
    Booster b(testing::fixture_profile());
    booster_phase(b.s);
    auto lines = b.lines();
    std::vector<std::string> events;
    // Data rows begin with a digit, a blank or a minus sign; what is left are the event lines.
    // Comparing the whole list also fixes their order and rules out an extra one.
    for (const auto& l : lines)
        if (!l.empty() && (l[0] < '0' || l[0] > '9') && l[0] != ' ' && l[0] != '-') events.push_back(l);
    EXPECT_EQ(events, (std::vector<std::string>{"Pitch over!", "End turn.",
                                                "Booster seperation! Residual booster propellant = 7133 kg."}));
    EXPECT_EQ(b.s.phi, 0);
    // Addresses are compared: the helm must be left on the rig's own gravity_turn object, not
    // merely on a law of that kind.
    EXPECT_EQ(&b.s.helm->law(), &b.helm.gravity_turn);
}

TEST(BoosterProfile, BadProfilesEndInARuntimeError) {
    struct Case {
        const char* name;
        std::string profile;
        int code;
        const char* says;
    } cases[] = {
        {"text", "1.0 lots\n", 106, "s1.dat line 1"},
        {"one column", "1.0\n2.0 15000000\n", 106, "s1.dat line 1"},
        {"first record at time 0", "0 15000000\n1 15000000\n", 106, "s1.dat line 1"},
        {"times not increasing", "1 15000000\n2 15100000\n2 15200000\n", 106, "s1.dat line 3"},
        {"too weak to lift off", "1 100000\n2 15000000\n", 106, "too weak to lift off"},
        {"empty", "", 100, "Read past end of file: s1.dat"},
        {"shorter than the flight", "1 15000000\n2 15100000\n3 15200000\n", 100, "Read past end of file"},
        {"blank lines after the last record", long_profile(100) + "\n\n   \n", 100, "Read past end of file"},
    };
    for (const Case& c : cases) {
        Booster b(c.profile);
        try {
            booster_phase(b.s);
            // ADD_FAILURE does not return, so the remaining profiles are still tried.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
        }
    }
    MemoryFiles none;
    try {
        ThrustProfile::read(none, "s1.dat");
        ADD_FAILURE() << "missing file: no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 2);
    }
}

TEST(BoosterProfile, ALineAndTheRecordsAreBounded) {
    // What a record past the bounds says, or "" when it reads.
    auto record = [](const std::string& text, std::size_t i) -> std::string {
        MemoryFiles files;
        files.put("s1.dat", text);
        // read() stands outside the try block: a limit has to be reported when the record is asked
        // for, and an error thrown here would fail the test. Record indices start at 0.
        ThrustProfile p = ThrustProfile::read(files, "s1.dat");
        try {
            p.record(i);
            return "";
        } catch (const IoError& e) {
            return std::to_string(e.code()) + " " + e.what();
        }
    };
    const std::string record_line = "1 15000000 ";  // a comment fills the rest
    // The 11 characters of record_line and 4085 of filler make 4096; the CR LF is not counted. One
    // more character is refused.
    const std::string fits = record_line + std::string(4096 - record_line.size(), 'x') + "\r\n";
    const std::string too_long = record_line + std::string(4097 - record_line.size(), 'x') + "\r\n";
    EXPECT_EQ(record(fits + "2 15000000\n", 1), "");
    EXPECT_EQ(record(too_long, 0), "106 Invalid numeric format: s1.dat line 1: longer than 4096 characters");
    EXPECT_EQ(record(std::string(5000, '\n') + too_long, 0),
              "106 Invalid numeric format: s1.dat line 5001: longer than 4096 characters");

    std::string many;
    for (int k = 1; k <= 100000; ++k) many += std::to_string(k) + " 15000000\n";
    // Index 99999 is the last record allowed. Asking for the next one gives end of file when no
    // line follows, and the limit error when one does.
    EXPECT_EQ(record(many, 99999), "");
    EXPECT_EQ(record(many, 100000), "100 Read past end of file: s1.dat");
    EXPECT_EQ(record(many + "100001 15000000\n", 100000),
              "106 Invalid numeric format: s1.dat line 100001: more than 100000 records");
    // Blank lines count too: an endless stream of them ends.
    EXPECT_EQ(record("1 15000000\n" + std::string(1000000, '\n'), 1),
              "106 Invalid numeric format: s1.dat line 1000001: more than 1000000 lines");
}

}  // namespace ascent
