#pragma once
// What a run reports as it flies, in mission order: its rows, its events,
// its answers, its orbits and its summary. The engine only reports; who
// subscribes decides what becomes of a report (the dialogue's text, a
// trajectory, nothing at all). A run nobody subscribes to formats nothing.

#include <array>
#include <cassert>
#include <cstddef>
#include <string_view>

#include "integrator/row_figures.hpp"
#include "state/events.hpp"
#include "state/flight_state.hpp"

namespace ascent {

// Which speed gain a delta-V report gives.
enum class DeltaV {
    stage,   // of the burn since the last report
    ascent,  // of the whole ascent, at the orbit insertion
};

// One subscriber's side of the reports; every report it ignores does
// nothing. The state `s` is the run's at the moment of the report.
class MissionReports {
public:
    virtual ~MissionReports() = default;

    // A numeric answer, as given, after its prompt.
    virtual void answer(const FlightState&, std::string_view /*prompt*/, double /*value*/) {}
    // A table row: the two pad rows and one after every step. On step rows
    // the osculating orbit (s.hp, s.ha) is that of the row's state.
    virtual void row(const FlightState&, const RowFigures&) {}
    // An event at s.t; `figure` as EventKind says, else NaN.
    virtual void event(const FlightState&, EventKind, double /*figure*/) {}
    // A line that warns of something wrong the run flies on with.
    virtual void warning(const FlightState&, std::string_view /*line*/) {}
    // The orbit of the last row: perigee, apogee and the average altitude (s.record.havg, s.record.hdev).
    virtual void orbit(const FlightState&) {}
    // The speed gain of a burn or of the whole ascent.
    virtual void delta_v(const FlightState&, double /*dV_mps*/, DeltaV) {}
    // The upper stage's separation: its orbit and the speed its burn gained.
    virtual void separation_orbit(const FlightState&, double /*dV_mps*/) {}
    // The run is in orbit: the answers it flew on (before the in-orbit event).
    virtual void in_orbit(const FlightState&) {}
    // The summary after the insertion: the loads, the sizing record
    // (s.record.stage3, s.record.S4_Mp) and the recommended angle (s.record.maxa_rec).
    virtual void summary(const FlightState&) {}
    // The injection reached the lunar apogee: its orbit, travel time `T_s`
    // and the propellant it burnt (-s.m0).
    virtual void injection(const FlightState&, double /*T_s*/) {}
    // The run is abandoned, with its "Error! ..." line.
    virtual void abandoned(const FlightState&, std::string_view /*line*/) {}
};

// Several subscribers, each told every report in turn in the order given.
class ReportFanout : public MissionReports {
public:
    static constexpr std::size_t capacity = 4;
    void add(MissionReports& r) {
        assert(n_ < capacity);
        to_[n_++] = &r;
    }
    std::size_t size() const { return n_; }

    void answer(const FlightState& s, std::string_view p, double v) override { each([&](MissionReports& r) { r.answer(s, p, v); }); }
    void row(const FlightState& s, const RowFigures& f) override { each([&](MissionReports& r) { r.row(s, f); }); }
    void event(const FlightState& s, EventKind e, double x) override { each([&](MissionReports& r) { r.event(s, e, x); }); }
    void warning(const FlightState& s, std::string_view l) override { each([&](MissionReports& r) { r.warning(s, l); }); }
    void orbit(const FlightState& s) override { each([&](MissionReports& r) { r.orbit(s); }); }
    void delta_v(const FlightState& s, double dV, DeltaV k) override { each([&](MissionReports& r) { r.delta_v(s, dV, k); }); }
    void separation_orbit(const FlightState& s, double dV) override { each([&](MissionReports& r) { r.separation_orbit(s, dV); }); }
    void in_orbit(const FlightState& s) override { each([&](MissionReports& r) { r.in_orbit(s); }); }
    void summary(const FlightState& s) override { each([&](MissionReports& r) { r.summary(s); }); }
    void injection(const FlightState& s, double T) override { each([&](MissionReports& r) { r.injection(s, T); }); }
    void abandoned(const FlightState& s, std::string_view l) override { each([&](MissionReports& r) { r.abandoned(s, l); }); }

private:
    template <class F>
    void each(F f) {
        for (std::size_t i = 0; i < n_; ++i) f(*to_[i]);
    }
    std::array<MissionReports*, capacity> to_{};
    std::size_t n_ = 0;
};

}  // namespace ascent
