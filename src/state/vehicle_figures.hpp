#pragma once
// The figures of a Vehicle by the names of its description file, with
// their units and the bounds a flyable vehicle keeps. The file's reader and
// writer, the dispersions and the trade study all go by this table.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "state/vehicle.hpp"

namespace ascent {

// What a figure must be for the vehicle to fly.
enum class FigureBound {
    any,       // finite
    not_below_zero,  // masses, loads, pressures
    above_zero,      // thrusts, exhaust velocities, areas, times, speeds
};

struct VehicleFigure {
    const char* table;  // [table] in the file
    const char* key;
    const char* unit;   // as the comment and the trade table give it
    const char* what;
    double Vehicle::*member;
    FigureBound bound;
};

inline constexpr std::size_t vehicle_figure_count = 68;
// In the order of the file.
extern const std::array<VehicleFigure, vehicle_figure_count> vehicle_figures;

// "table.key"
std::string figure_name(const VehicleFigure& f);
// The figure of that name, or nullptr.
const VehicleFigure* find_figure(std::string_view name);

#include <vector>

// Figures a vehicle file may give beside those above, which neither the
// trade study nor the dispersions move: the CPS reserve the sizing leaves,
// and the load limits, each absent (infinite) unless the file gives it.
struct SettingFigure {
    const char* table;
    const char* key;
    const char* unit;
    const char* what;
    double& (*of)(Vehicle&);
    bool optional;  // absent unless given; the description shows it commented out
    double example;  // the value shown then
};
inline constexpr std::size_t setting_figure_count = 5;
extern const std::array<SettingFigure, setting_figure_count> setting_figures;
std::string figure_name(const SettingFigure& f);
const SettingFigure* find_setting(std::string_view name);
inline double setting(const Vehicle& v, const SettingFigure& f) { return f.of(const_cast<Vehicle&>(v)); }

// [plan] events, a text beside the figures: "written" (the default, which
// a description leaves out) or "exact".
inline constexpr std::string_view events_setting = "plan.events";
const char* event_method_name(EventMethod m);
// The method of that name, false for none.
bool event_method_named(std::string_view name, EventMethod& m);

// Why a vehicle cannot fly, and the figures (table.key) that make it so,
// the one named in `why` first; "drag" with the segment for the curve.
struct VehicleFault {
    std::string why;  // empty: it can fly
    std::vector<std::string> figures;
    std::size_t drag_segment = 0;  // from 0, when figures[0] is "drag"
};

// Each figure against its bound, then the spacecraft mass left, the order
// of the events and the drag curve.
VehicleFault vehicle_fault(const Vehicle& v);

}  // namespace ascent
