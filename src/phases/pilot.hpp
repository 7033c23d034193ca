#pragma once
// Where a run's answers come from: the dialogue asks them at the console,
// a command has them from its options. The mission asks in this order.

#include <optional>
#include <string_view>

#include "guidance/linear_tangent.hpp"
#include "state/flight_state.hpp"

namespace ascent {

inline constexpr std::string_view turn_time_prompt = "Turn time (s)? ";
inline constexpr std::string_view maxa_prompt = "Maximum angle of attack (degrees)? ";
inline constexpr std::string_view tli_prompt = "Go for TLI? ";

// The maximum-angle search across the runs of one turn time: the angle and
// the average orbit altitude of the run before. A dialogue keeps it from
// run to run; a run of its own starts from nothing.
struct MaxaSearch {
    double maxa_prev = 0;  // [rad]
    double havg_prev = 0;  // [m]
};

class Pilot {
public:
    virtual ~Pilot() = default;
    // [deg] at the start of the core stage phase.
    virtual double maxa(FlightState& s) = 0;
    // At the end of the orbit insertion.
    virtual bool go_for_tli(FlightState& s) = 0;
    // The orbit of closed-loop guidance, before the run; none: the written law.
    virtual std::optional<OrbitTarget> orbit_target() const { return std::nullopt; }
    // The search the recommended angle steps on; none: a fresh one for the run.
    virtual MaxaSearch* maxa_search() { return nullptr; }
};

// The answers of a command, given before the run.
class FixedPilot : public Pilot {
public:
    FixedPilot(double maxa_deg, bool tli, std::optional<OrbitTarget> target = std::nullopt)
        : maxa_(maxa_deg), tli_(tli), target_(target) {}
    double maxa(FlightState&) override { return maxa_; }
    bool go_for_tli(FlightState&) override { return tli_; }
    std::optional<OrbitTarget> orbit_target() const override { return target_; }

private:
    double maxa_;
    bool tli_;
    std::optional<OrbitTarget> target_;
};

// Reports a numeric answer after its prompt, whoever gave it.
void echo_answer(FlightState& s, std::string_view prompt, double value);

}  // namespace ascent
