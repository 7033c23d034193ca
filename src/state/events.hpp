#pragma once
// The events of a mission and their texts, defined once for every reader:
// the dialogue's lines, a trajectory's event column, a result's events.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ascent {

// Every event of a mission. Its text is event_text's, for every reader.
enum class EventKind : std::uint8_t {
    pitch_over,
    end_turn,
    booster_separation,  // figure: the residual propellant of one booster [kg]
    core_cutoff,
    core_separation,     // figure: the vacuum zero-gravity delta-V of the run so far [m/s]
    upper_ignition,
    upper_mainstage,
    ullage_jettison,
    smf_jettison,
    las_jettison,
    upper_cutoff,
    upper_separation,
    cps_ignition,
    cps_mainstage,
    cps_cutoff,
    in_orbit,            // figure: the CPS propellant left [kg]
    tli_ignition,
    tli_mainstage,
    on_way_to_moon,
    core_engine_out,   // one engine of the core stage failed: the others burn on
    upper_engine_out,  // one of the upper stage's
};

inline constexpr std::size_t event_kind_count = static_cast<std::size_t>(EventKind::upper_engine_out) + 1;

// The events' texts, as the dialogue writes them at the start of the line.
inline constexpr std::array<std::string_view, event_kind_count> event_texts = {
    "Pitch over!",
    "End turn.",
    "Booster seperation!",
    "Core Engine Cutoff!",
    "Core Separation!",
    "Upper Stage Ignition!",
    "Upper Stage Mainstage!",
    "Ullage motor jettison!",
    "SMF Jettison!",
    "LAS Jettison!",
    "Upper Stage Engine Cutoff!",
    "Upper Stage Separation!",
    "CPS LEO Ignition!",
    "CPS LEO Main Stage!",
    "CPS LEO Cutoff!",
    "Upper Stage in Orbit!",
    "CPS TLI Ignition!",
    "CPS TLI Mainstage!",
    "You are on your way to the Moon!",
    "Core Engine Out!",
    "Upper Stage Engine Out!",
};

inline std::string_view event_text(EventKind k) { return event_texts[static_cast<std::size_t>(k)]; }

// An event of the run and the mission time it happened at.
struct MissionEvent {
    EventKind kind;
    double t;  // [s]
    std::string_view text() const { return event_text(kind); }
};

}  // namespace ascent
