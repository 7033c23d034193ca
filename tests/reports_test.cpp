/*
 * Flies whole missions in process and checks what they report to a subscriber, in which order, and
 * that listening does not alter the flight. A Rig supplies the typed answers and the state; its
 * reports pointer decides who hears the run, so it must be set before fly is called. The recorder
 * turns each callback into a short string, and the tests compare that list, or the mission's
 * result, with what is expected. A last test checks the table of event texts on its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "integrator/reports.hpp"
#include "test_support.hpp"

namespace ascent {

using testing::Rig;

namespace {

// Keeps the kinds of the reports in the order they came, a run of rows as
// one "rows", and the events with their times.
class Recorder : public MissionReports {
public:
    std::vector<std::string> kinds;
    std::vector<MissionEvent> events;
    // Counts every row, since kinds merges neighbouring ones and so cannot show how many came.
    int rows = 0;

    void answer(const FlightState&, std::string_view prompt, double) override { add("answer " + std::string(prompt)); }
    void row(const FlightState&, const RowFigures&) override {
        ++rows;
        // Merging keeps the expected list independent of the number of integration steps between
        // two events.
        if (kinds.empty() || kinds.back() != "rows") kinds.push_back("rows");
    }
    void event(const FlightState& s, EventKind e, double) override {
        // The time is taken from the state at the moment of the report, so it can be compared with
        // the one stored in the result.
        events.push_back({e, s.t});
        add(std::string(event_text(e)));
    }
    void warning(const FlightState&, std::string_view line) override { add("warning " + std::string(line)); }
    void orbit(const FlightState&) override { add("orbit"); }
    void delta_v(const FlightState&, double, DeltaV form) override {
        add(form == DeltaV::stage ? "delta-V stage" : "delta-V ascent");
    }
    void separation_orbit(const FlightState&, double) override { add("separation orbit"); }
    void in_orbit(const FlightState&) override { add("in orbit"); }
    void summary(const FlightState&) override { add("summary"); }
    void injection(const FlightState&, double) override { add("injection"); }
    void abandoned(const FlightState&, std::string_view line) override { add("abandoned " + std::string(line)); }

private:
    void add(std::string k) { kinds.push_back(std::move(k)); }
};

// Stricter than ==: it tells 0.0 from -0.0 and accepts two NaNs with the same bits, so even a
// change in rounding is seen.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(Reports, AMissionReportsInMissionOrder) {
    Rig rig;
    // The turn time is set directly on the state, so the answers begin with the angle of attack.
    rig.answers("12\ny\n");
    rig.s.turn_time = 1.5;
    Recorder heard;
    // The recorder takes the place of the rig's own subscriber, which is why the rig's text is
    // expected to stay empty.
    rig.s.reports = &heard;
    const MissionResult r = rig.fly();
    const std::vector<std::string> want = {
        "rows", "Pitch over!", "rows", "End turn.", "rows", "Booster seperation!", "answer Maximum angle of attack (degrees)? ",
        "rows", "Core Engine Cutoff!", "rows", "Core Separation!", "rows", "Upper Stage Ignition!", "rows",
        "Upper Stage Mainstage!", "rows", "Ullage motor jettison!", "rows", "SMF Jettison!", "rows", "LAS Jettison!",
        "rows", "Upper Stage Engine Cutoff!", "rows", "Upper Stage Separation!", "separation orbit", "rows",
        "CPS LEO Ignition!", "rows", "CPS LEO Main Stage!", "rows", "CPS LEO Cutoff!", "delta-V stage", "rows",
        "in orbit", "Upper Stage in Orbit!", "orbit", "delta-V ascent", "summary", "CPS TLI Ignition!", "rows",
        "CPS TLI Mainstage!", "rows", "You are on your way to the Moon!", "injection", "delta-V stage"};
    EXPECT_EQ(heard.kinds, want);
    // The result's events are those reported, at the same times.
    ASSERT_EQ(r.events.size(), heard.events.size());
    for (std::size_t i = 0; i < r.events.size(); ++i) {
        EXPECT_EQ(r.events[i].kind, heard.events[i].kind);
        EXPECT_EQ(r.events[i].t, heard.events[i].t);
    }
    // The lower bound guards against a flight that gives the right events but hardly any rows.
    EXPECT_GT(heard.rows, 500);
    // Nothing reached the dialogue's text, which was not subscribed.
    EXPECT_EQ(rig.text(), "");
}

TEST(Reports, AnAbandonedRunReportsItsLineLast) {
    Rig rig;
    // An angle of -80 degrees makes the flight fail, so the run ends without reaching its end.
    rig.answers("-80\n");
    rig.s.turn_time = 1;
    Recorder heard;
    rig.s.reports = &heard;
    const MissionResult r = rig.fly();
    ASSERT_FALSE(r.flown_to_end());
    ASSERT_FALSE(heard.kinds.empty());
    // The line reported is the reason kept in the result, and nothing may follow it.
    EXPECT_EQ(heard.kinds.back(), "abandoned " + r.reason);
}

TEST(Reports, ARunNobodyHearsWritesNothingAndFliesTheSameFigures) {
    // Heard: the text takes every report; unheard: no subscriber at all,
    // the guided angle left to the step that flies on it.
    Rig heard, unheard;
    for (Rig* rig : {&heard, &unheard}) {
        rig->answers("12\ny\n");
        rig->s.turn_time = 1.5;
        rig->s.track_maxima = true;
    }
    // A null pointer means no subscriber; it is the only difference in setup between the two
    // flights.
    unheard.s.reports = nullptr;
    const MissionResult a = heard.fly();
    const MissionResult b = unheard.fly();
    EXPECT_NE(heard.text(), "");
    EXPECT_EQ(unheard.text(), "");
    EXPECT_TRUE(heard.files.exists("const_n.pas"));
    EXPECT_FALSE(unheard.files.exists("const_n.pas"));
    // Both flights must have got as far as the injection, or the injection figures compared below
    // would mean nothing.
    ASSERT_TRUE(a.tli_flown && b.tli_flown);
    // Only the first pair is spelled out; it gives the list its element type, and the bare braces
    // after it convert to that.
    for (auto [x, y] : {std::pair{a.perigee_km, b.perigee_km}, {a.apogee_km, b.apogee_km}, {a.sc_m_kg, b.sc_m_kg},
                        {a.delta_v_mps, b.delta_v_mps}, {a.recommended_maxa_deg, b.recommended_maxa_deg},
                        {a.qmax_pa, b.qmax_pa}, {a.amax_mps2, b.amax_mps2}, {a.Fmax_n[3], b.Fmax_n[3]},
                        {a.tli_apogee_km, b.tli_apogee_km}, {a.end_s, b.end_s}})
        EXPECT_TRUE(same_bits(x, y)) << x << " " << y;
    ASSERT_EQ(a.events.size(), b.events.size());
    for (std::size_t i = 0; i < a.events.size(); ++i) EXPECT_TRUE(same_bits(a.events[i].t, b.events[i].t));
}

TEST(Reports, EveryEventHasOneText) {
    // The texts the dialogue writes, a trajectory's event column and a
    // result's events read: one a kind, none twice.
    for (std::size_t i = 0; i < event_kind_count; ++i) {
        EXPECT_FALSE(event_texts[i].empty()) << i;
        // Comparing with the earlier texts only is enough to meet each pair once.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(event_texts[i], event_texts[j]);
    }
}

}  // namespace ascent
