#pragma once
// The figures of a Vehicle by the names of its description file, with
// their units and the bounds a flyable vehicle keeps. The file's reader and
// writer, the dispersions and the trade study all go by this table.

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/vehicle.hpp"

namespace ascent {

// What a figure must be for the vehicle to fly.
enum class FigureBound {
    any,             // finite
    not_below_zero,  // masses, loads, pressures
    above_zero,      // thrusts, exhaust velocities, areas, times, speeds
    reserve,         // finite and not below 0: the CPS reserve
    limit,           // a load limit: absent (infinite) unless given, then not below 0
    throttle,        // a share of full thrust, above 0 and at most 1; absent: 1
    count,           // a whole count of at least 1; absent: NaN
    steering_limit,  // one the steering keeps to: absent (infinite) unless given, then above 0; described only when given
};

// One figure of a vehicle file. A plain double of the Vehicle is read and
// written through its member; any other (a load limit, inside LoadLimits)
// through its pair of accessors, with the member null.
struct VehicleFigure {
    const char* table;  // [table] in the file
    const char* key;
    const char* unit;   // as the comment and the trade table give it
    const char* what;
    double Vehicle::*member;
    FigureBound bound;
    double (*get)(const Vehicle&) = nullptr;
    void (*set)(Vehicle&, double) = nullptr;
    double example = 0;  // an absent limit is described commented out at this value

    double of(const Vehicle& v) const { return member != nullptr ? v.*member : get(v); }
    // Whether a description gives it: a figure a study moves always does, a
    // limit, a throttle or a count only when the vehicle sets it.
    bool given_in(const Vehicle& v) const {
        const double x = of(v);
        if (bound == FigureBound::throttle) return x != 1;
        return bound == FigureBound::any || bound == FigureBound::not_below_zero || bound == FigureBound::above_zero ||
               std::isfinite(x);
    }
    void put(Vehicle& v, double x) const {
        if (member != nullptr) v.*member = x;
        else set(v, x);
    }
};

// Every figure a vehicle file may give, in the order of the file within
// each table. The first vehicle_figure_count are those the trade study and
// the dispersions move; the rest, the CPS reserve the sizing leaves, the
// load and steering limits, the throttles and the engine counts, they leave alone.
inline constexpr std::size_t vehicle_figure_count = 68;
inline constexpr std::size_t figure_table_size = vehicle_figure_count + 10;
extern const std::array<VehicleFigure, figure_table_size> figure_table;
// The figures a study moves; a figure's index here is its stream of draws.
inline constexpr std::span<const VehicleFigure, vehicle_figure_count> vehicle_figures{figure_table.data(), vehicle_figure_count};
inline bool moved_by_studies(const VehicleFigure& f) { return &f < figure_table.data() + vehicle_figure_count; }

// The figures a lookup goes through.
enum class FigureScope {
    moved,  // those a study moves
    file,   // every figure of the table
};

// "table.key"
std::string figure_name(const VehicleFigure& f);
// The figure of that name, or nullptr.
const VehicleFigure* find_figure(std::string_view name, FigureScope among = FigureScope::moved);
// The tables of the figures, each once, in the order of the file.
std::vector<std::string_view> figure_tables();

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
