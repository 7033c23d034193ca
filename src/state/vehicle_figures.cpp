/*
 * Gives the vehicle's figures names of the form table.key and judges whether a vehicle's figures
 * can be flown together. One constant table ties each name to its unit, its description, the way
 * to reach the value in a Vehicle and the bound it must keep; the name lookup, the list of tables
 * and the check all walk it. The check goes from single figures to relations between them and then
 * to the drag curve, and reports the first fault it meets with the names of the figures involved.
 * It reads derived figures as stored, so a changed vehicle needs derive() first.
 */
#include "state/vehicle_figures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ascent {

namespace {
// Short names for the bounds used most in the table. Even `any` is not without a rule:
// vehicle_fault still refuses a value that is not finite.
constexpr FigureBound any = FigureBound::any, mass = FigureBound::not_below_zero, positive = FigureBound::above_zero;

// A load limit, which lives in the vehicle's LoadLimits.
template <double LoadLimits::*limit>
double get_limit(const Vehicle& v) {
    // The limit is a template argument, so each one gets a plain function of its own, whose
    // address a constant table entry can hold.
    return v.limits.*limit;
}
template <double LoadLimits::*limit>
void set_limit(Vehicle& v, double x) {
    v.limits.*limit = x;
}
// Builds the entry of a load limit. A limit sits one level down, in Vehicle::limits, where a plain
// pointer to a member of Vehicle cannot reach it; the entry therefore carries a null member
// pointer and a getter and setter instead. The default bound lets infinity through, which stands
// for an absent limit.
template <double LoadLimits::*limit>
constexpr VehicleFigure limit_figure(const char* key, const char* unit, const char* what, double example,
                                     FigureBound bound = FigureBound::limit) {
    return {"limits", key, unit, what, nullptr, bound, get_limit<limit>, set_limit<limit>, example};
}

}  // namespace

// The order of the entries matters. A lookup with FigureScope::moved sees just the first
// vehicle_figure_count of them, so an entry put in or taken out before that point changes which
// names it finds. vehicle_fault also walks the table from the top, so of two figures out of bounds
// the earlier one is reported. A table name may come back further down, as cps, core and upper do.
const std::array<VehicleFigure, figure_table_size> figure_table = {{
    {"site", "latitude", "deg", "launch site", &Vehicle::latitude, any},
    {"site", "pad_pressure", "Pa", "air pressure on the pad, for the thrust loss at liftoff", &Vehicle::p_pad, mass},

    {"orbit", "inclination", "deg", "of the target orbit, above the latitude", &Vehicle::inclination, any},
    // A user after another orbit reads this line first: it is not where
    // closed-loop guidance goes.
    {"orbit", "circular_speed", "m/s",
     "the written law's CPS cuts off at it (and the launch azimuth); --orbit PxA sets the target of --guidance orbit",
     &Vehicle::v_circ, positive},
    {"orbit", "average_altitude", "m", "the maximum-angle search aims at", &Vehicle::h_goal, positive},
    {"orbit", "tli_apogee", "m", "apogee altitude the injection burns to", &Vehicle::ha_moon, positive},

    {"plan", "pitch_over_altitude", "m", "vertical rise before the pitch-over", &Vehicle::h_pitch, positive},
    {"plan", "pitch_rate", "deg/s", "of the pitch-over", &Vehicle::kick_rate_deg, positive},
    {"plan", "booster_separation", "s", "mission time", &Vehicle::t_separation, positive},
    {"plan", "ullage_ignition", "s", "after core cutoff", &Vehicle::t_ullage_ignition, positive},
    {"plan", "core_separation", "s", "after ullage ignition", &Vehicle::t_core_separation, positive},
    {"plan", "upper_ignition", "s", "after core separation", &Vehicle::t_coast, positive},
    {"plan", "ullage_burnout", "s", "after upper stage ignition, within its start-up", &Vehicle::t_ullage_burnout, positive},
    {"plan", "ullage_jettison", "s", "after upper stage ignition, after its start-up", &Vehicle::t_ullage_jettison, positive},
    {"plan", "smf_jettison", "s", "mission time", &Vehicle::t_smf, positive},
    {"plan", "las_jettison", "s", "after SMF jettison", &Vehicle::t_las_delay, positive},
    {"plan", "upper_cutoff_speed", "m/s", "inertial; at the 200 km apogee of a 37 x 200 km orbit", &Vehicle::v_cut, positive},
    {"plan", "upper_separation", "s", "after upper stage cutoff", &Vehicle::t_upper_sep_coast, positive},
    {"plan", "cps_ignition", "s", "after upper stage separation", &Vehicle::t_cps_coast, positive},
    {"plan", "cps_report", "s", "after CPS cutoff, the in-orbit report", &Vehicle::t_cps_sep_coast, positive},

    {"boosters", "exhaust_velocity", "m/s", "effective", &Vehicle::c_booster, positive},
    {"boosters", "propellant", "kg", "of one booster", &Vehicle::booster_load, mass},
    {"boosters", "dry_mass", "kg", "of one booster", &Vehicle::M_booster_dry, mass},
    {"boosters", "nozzle_exit_area", "m^2", "of one booster", &Vehicle::Ae_booster, positive},
    {"boosters", "cross_section", "m^2", "of one booster", &Vehicle::S_booster, positive},
    {"boosters", "hidden_cross_section", "m^2", "of one booster, behind the core", &Vehicle::S_booster_hidden, mass},

    {"core", "thrust", "N", "vacuum", &Vehicle::F_core, positive},
    {"core", "exhaust_velocity", "m/s", "effective", &Vehicle::c_core, positive},
    {"core", "nozzle_exit_area", "m^2", "", &Vehicle::Ae_core, positive},
    {"core", "propellant", "kg", "at ignition", &Vehicle::core_load, mass},
    {"core", "dry_mass", "kg", "", &Vehicle::M_core_dry, mass},
    {"core", "shutdown_propellant", "kg", "burnt in the linear shutdown ramp", &Vehicle::m_ramp, positive},
    {"core", "extra_cross_section", "m^2", "beside the body cross-section", &Vehicle::S_core_extra, mass},

    {"ullage", "thrust", "N", "vacuum, of all the motors", &Vehicle::F_ullage, mass},
    {"ullage", "cant", "deg", "of the thrust off the axis", &Vehicle::ullage_cant, mass},
    {"ullage", "propellant", "kg", "burnt from ignition to burnout", &Vehicle::m_ullage, mass},
    {"ullage", "cases", "kg", "jettisoned", &Vehicle::M_ullage_cases, mass},

    {"upper", "thrust", "N", "vacuum, full", &Vehicle::F_upper, positive},
    {"upper", "exhaust_velocity", "m/s", "effective", &Vehicle::c_upper, positive},
    {"upper", "nozzle_exit_area", "m^2", "", &Vehicle::Ae_upper, positive},
    {"upper", "startup_propellant", "kg", "burnt in the linear thrust rise", &Vehicle::m_startup, positive},
    {"upper", "mainstage_propellant", "kg", "", &Vehicle::m_main, positive},
    {"upper", "reserve_propellant", "kg", "", &Vehicle::m_reserve, mass},
    {"upper", "ullage_gas_oxidiser", "kg", "", &Vehicle::m_ullage_gas_ox, mass},
    {"upper", "ullage_gas_fuel", "kg", "", &Vehicle::m_ullage_gas_fuel, mass},
    {"upper", "below_tank_oxidiser", "kg", "", &Vehicle::m_below_tank_ox, mass},
    {"upper", "below_tank_fuel", "kg", "", &Vehicle::m_below_tank_fuel, mass},
    {"upper", "fuel_bias", "kg", "fuel loaded beyond the mixture ratio", &Vehicle::m_fuel_bias, mass},
    {"upper", "dry_mass", "kg", "", &Vehicle::M_upper_dry, mass},
    {"upper", "interstage", "kg", "below the stage, left with the core", &Vehicle::M_interstage, mass},
    {"upper", "smf", "kg", "jettisoned at SMF", &Vehicle::M_smf, mass},
    {"upper", "las", "kg", "launch abort system", &Vehicle::M_las, mass},

    {"cps", "thrust", "N", "vacuum", &Vehicle::F_cps, positive},
    {"cps", "exhaust_velocity", "m/s", "effective", &Vehicle::c_cps, positive},
    {"cps", "thrust_buildup", "s", "linear thrust rise", &Vehicle::t_cps_buildup, positive},
    {"cps", "nozzle_exit_area", "m^2", "", &Vehicle::Ae_cps, positive},
    {"cps", "propellant", "kg", "for the orbit insertion", &Vehicle::m_cps, positive},
    {"cps", "interstage", "kg", "below the CPS", &Vehicle::M_cps_interstage, mass},
    {"cps", "tli_dropped", "kg", "left behind at the injection", &Vehicle::M_tli_dropped, mass},

    {"stack", "above_core", "kg", "interstage, upper stage, CPS and spacecraft; the spacecraft is what is left",
     &Vehicle::S3_Mt, positive},
    {"stack", "body_cross_section", "m^2", "", &Vehicle::S_body, positive},

    {"guidance", "cycle", "s", "between two solutions of closed-loop guidance", &Vehicle::guidance_cycle, positive},
    {"guidance", "freeze", "s", "time to go below which the steering is held and the cutoff tracked", &Vehicle::guidance_freeze, mass},
    {"guidance", "iterations", "steps", "Newton steps a cycle may take before it keeps its last solution", &Vehicle::guidance_iterations, positive},
    {"guidance", "cps_share", "m/s", "speed the upper stage leaves to the CPS insertion burn", &Vehicle::dv_cps_share, mass},
    {"guidance", "max_alpha_in_air", "deg", "largest angle of attack while the air is dense", &Vehicle::alpha_max_air_deg, positive},
    {"guidance", "dense_air", "Pa", "dynamic pressure above which the air counts as dense", &Vehicle::q_alpha_limit, mass},
    {"guidance", "target_tolerance", "km", "a miss on perigee or apogee beyond this is no reaching the target", &Vehicle::target_tolerance_km, positive},

    {"cps", "reserve", "kg", "the sizing loads beyond what the insertion burnt", &Vehicle::m_cps_reserve, FigureBound::reserve},
    limit_figure<&LoadLimits::max_dynamic_pressure>("max_dynamic_pressure", "Pa", "", 35000),
    limit_figure<&LoadLimits::max_separation_dynamic_pressure>("max_separation_dynamic_pressure", "Pa", "at booster separation", 2000),
    limit_figure<&LoadLimits::max_axial_acceleration>("max_axial_acceleration", "m/s^2", "thrust acceleration", 40),
    limit_figure<&LoadLimits::max_q_alpha>("max_q_alpha", "Pa deg", "dynamic pressure times the angle of attack against the air", 150000),
    {"core", "min_throttle", "share", "of full thrust it may throttle to, to hold the limits", &Vehicle::core_min_throttle,
     FigureBound::throttle},
    {"core", "engines", "count", "of its engines, for --engine-out", &Vehicle::core_engines, FigureBound::count},
    {"upper", "min_throttle", "share", "of full thrust it may throttle to, to hold the limits", &Vehicle::upper_min_throttle,
     FigureBound::throttle},
    {"upper", "engines", "count", "of its engines, for --engine-out", &Vehicle::upper_engines, FigureBound::count},
    limit_figure<&LoadLimits::max_attitude_rate>("max_attitude_rate", "deg/s", "fastest the thrust turns; every law keeps to it",
                                                 2, FigureBound::steering_limit),
}};

const char* event_method_name(EventMethod m) { return m == EventMethod::exact ? "exact" : "written"; }

// Tries each method against event_method_name, so that reading and writing share one spelling. A
// new method has to join the list here, or its name is not recognised. On an unknown name `m`
// keeps the value it had.
bool event_method_named(std::string_view name, EventMethod& m) {
    for (EventMethod x : {EventMethod::written, EventMethod::exact})
        if (name == event_method_name(x)) {
            m = x;
            return true;
        }
    return false;
}

// The full name under which faults report a figure and which find_figure takes apart again, such
// as core.thrust.
std::string figure_name(const VehicleFigure& f) { return std::string(f.table) + "." + f.key; }

// Splits the name at its first dot and compares both halves exactly, case included: upper.las is
// looked up as table upper, key las. A name without a dot, or one that matches no entry, gives
// null. The result points into the constant table, so the caller must not free it.
const VehicleFigure* find_figure(std::string_view name, FigureScope among) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return nullptr;
    const std::size_t n = among == FigureScope::moved ? vehicle_figure_count : figure_table_size;
    for (std::size_t i = 0; i < n; ++i) {
        const VehicleFigure& f = figure_table[i];
        // For a name that ends in its dot, dot + 1 equals the length, which substr accepts and
        // answers with an empty key; that matches no entry.
        if (name.substr(0, dot) == f.table && name.substr(dot + 1) == f.key) return &f;
    }
    return nullptr;
}

// Lists each table name once, in order of first appearance. The whole list is searched for each
// entry because the entries of one table are not all adjacent: cps returns after guidance, and
// limits is interrupted by core and upper. The views refer to the table's own text.
std::vector<std::string_view> figure_tables() {
    std::vector<std::string_view> v;
    for (const VehicleFigure& f : figure_table)
        if (std::find(v.begin(), v.end(), f.table) == v.end()) v.emplace_back(f.table);
    return v;
}

namespace {

std::string number(double x) {
    // Seventeen significant digits identify a double exactly, at the price of printing 0.1 as
    // 0.10000000000000001. The longest finite result, such as -1.7976931348623157e+308, has 24
    // characters, so the buffer holds it with its terminator.
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%.17g", x);
    return std::string(text, static_cast<std::size_t>(n));
}

}  // namespace

// Returns the first fault found, or one with an empty `why` when there is none. The later stages
// rely on the earlier ones: the relations are worked out once each figure has passed its own
// bound, and the drag curve is read once its segment count is known to fit.
VehicleFault vehicle_fault(const Vehicle& v) {
    for (const VehicleFigure& f : figure_table) {
        const double x = f.of(v);
        VehicleFault fault{"", {figure_name(f)}};
        if (f.bound == FigureBound::reserve) {
            // The tests here are written as a negated condition, !(x >= 0) rather than x < 0,
            // because every ordered comparison with NaN is false: the negated form refuses NaN,
            // the direct one would let it pass.
            if (!(x >= 0) || !std::isfinite(x)) fault.why = "must be a finite number not below 0";
        } else if (f.bound == FigureBound::limit) {
            // Infinity passes, since it means that no limit is set. Zero passes too, unlike for
            // the steering limit below.
            if (!(x >= 0)) fault.why = "must not be below 0, is " + number(x);
        } else if (f.bound == FigureBound::throttle) {
            // Exactly 1 is allowed and means that the stage cannot throttle.
            if (!(x > 0 && x <= 1)) fault.why = "must be above 0 and at most 1, is " + number(x);
        } else if (f.bound == FigureBound::count) {
            // NaN passes here, as it means that the count was not given. Infinity equals its own
            // truncation, so it is the upper end of the range that keeps it out; 2.5 fails because
            // it truncates to 2.
            if (!std::isnan(x) && !(x >= 1 && x <= 1000 && x == std::trunc(x)))
                fault.why = "must be a whole count of at least 1, is " + number(x);
        } else if (f.bound == FigureBound::steering_limit) {
            // Zero is refused because kick_rate() takes the smaller of this limit and the planned
            // rate, and a limit of 0 would leave the pitch-over without any turn. Infinity again
            // means no limit.
            if (!(x > 0)) fault.why = "must be above 0, is " + number(x);
        } else if (!std::isfinite(x)) fault.why = "must be a finite number";
        else if (f.bound == FigureBound::not_below_zero && !(x >= 0)) fault.why = "must not be below 0, is " + number(x);
        else if (f.bound == FigureBound::above_zero && !(x > 0)) fault.why = "must be above 0, is " + number(x);
        if (!fault.why.empty()) return fault;
    }
    // The figures t_ramp_upper is derived from, named in the faults of both ullage rules because
    // changing one of them moves the end of the start-up. Nominally that is 2 * 4393.4 * 771 /
    // 2615554, about 2.59 s, between the burnout at 0.29 s and the jettison at 8.32 s.
    const std::vector<std::string> ramp = {"upper.thrust", "upper.exhaust_velocity", "upper.startup_propellant"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Collects the figures that M_spacecraft() depends on, since each of them can push the
    // spacecraft below 0. Nominally 344300 kg less 191340 kg for the upper stage and what flies
    // with it, 1751 kg of interstage and 1528 kg of propellant leaves 149681 kg.
    std::vector<std::string> stack = {"stack.above_core", "cps.interstage", "cps.propellant"};
    // Every figure of the upper table in kg is a term of M_upper(), so the unit is enough to
    // select them. A new one in kg that is no part of that sum would be named wrongly in the
    // fault. The two ullage masses belong to the sum as well but sit in another table, so they are
    // added by name.
    for (const VehicleFigure& f : vehicle_figures)
        if (std::string_view(f.table) == "upper" && std::string_view(f.unit) == "kg") stack.push_back(figure_name(f));
    stack.insert(stack.end(), {"ullage.propellant", "ullage.cases"});
    // Each rule states the condition that must hold, so a comparison with NaN counts as broken.
    // All conditions are worked out before the first is looked at, and the order decides which one
    // is reported. The inclination must exceed the latitude because an orbit passes over no
    // latitude above its inclination: 32.55 against 28.45 deg. In the SMF rule the nominal sum is
    // 140.88 s against 375 s.
    struct Rule {
        bool holds;
        const char* why;
        std::vector<std::string> figures;
    } rules[] = {
        {v.M_spacecraft() >= 0, "leaves a spacecraft mass below 0", stack},
        // The sizing loads the reserve on top of what the insertion burns, a
        // fixed vehicle's CPS stops short of it: more than the load is neither.
        {v.m_cps_reserve <= v.m_cps, "must not be above the CPS load, cps.propellant", {"cps.reserve", "cps.propellant"}},
        {std::fabs(v.latitude) < v.inclination && v.inclination < 90,
         "must lie between the launch site's latitude and 90 deg", {"orbit.inclination", "site.latitude"}},
        {v.ullage_cant < 90, "must be below 90 deg", {"ullage.cant"}},
        {v.S_booster_hidden < v.S_booster, "must be below the booster's cross-section",
         {"boosters.hidden_cross_section", "boosters.cross_section"}},
        {v.t_ullage_burnout < v.t_ramp_upper, "the ullage motors must burn out before the upper stage start-up ends",
         with({"plan.ullage_burnout"}, ramp)},
        {v.t_ullage_jettison > v.t_ramp_upper, "the ullage motors must be jettisoned after the upper stage start-up",
         with({"plan.ullage_jettison"}, ramp)},
        {v.t_smf > v.t_separation + v.t_ullage_ignition + v.t_core_separation + v.t_coast + v.t_ullage_jettison,
         "SMF jettison must come after the ullage motor jettison, however long the core stage burns",
         {"plan.smf_jettison", "plan.booster_separation", "plan.ullage_ignition", "plan.core_separation",
          "plan.upper_ignition", "plan.ullage_jettison"}},
        {v.t_cps_buildup < 1, "must be below the 1 s step it is flown in", {"cps.thrust_buildup"}},
    };
    for (const Rule& r : rules)
        if (!r.holds) return {r.why, r.figures};
    const std::size_t n = v.drag_segments;
    // Must come before the loop: a count above the maximum would read past the end of the array,
    // and a count of 0 would skip every check of the curve.
    if (n < 1 || n > max_drag_segments)
        return {"must have from 1 to " + std::to_string(max_drag_segments) + " segments", {"drag"}};
    for (std::size_t i = 0; i < n; ++i) {
        const DragSegment& d = v.drag[i];
        // The last segment is open-ended, so its `to` has to be finite but need not lie above its
        // start: the default curve ends with one from 5 to 5.
        const bool last = i + 1 == n;
        std::string why;
        bool finite = true;
        for (double x : {d.from, d.to, d.cd, d.drop, d.per}) finite = finite && std::isfinite(x);
        // The first test that fails gives the reason, and later ones lean on earlier ones: `per`
        // is known to be above 0 before it divides. Neighbours must meet at exactly the same Mach
        // number, but cd may jump there, as from 0.4 to 0.8 at Mach 1. The final test takes cd at
        // the segment's end: from Mach 1.4 to 2 it is 0.8 - 0.6 * 0.11 / 0.6 = 0.69.
        if (!finite) why = "every figure must be a finite number";
        else if (i == 0 && d.from != 0) why = "the curve must start at Mach 0";
        else if (i > 0 && d.from != v.drag[i - 1].to)
            why = std::string(d.from > v.drag[i - 1].to ? "a gap" : "an overlap") + " after Mach " + number(v.drag[i - 1].to);
        else if (!last && !(d.to > d.from)) why = "must end after it starts";
        else if (!(d.per > 0)) why = "per must be above 0";
        else if (!(d.cd >= 0)) why = "cd must not be below 0";
        else if (last && d.drop != 0) why = "the last segment holds for every Mach above its start: its drop must be 0";
        else if (!last && !(d.cd - (d.to - d.from) * d.drop / d.per >= 0)) why = "cd falls below 0";
        // The text counts segments from 1 for the reader, while the index handed back beside it
        // counts from 0, as the array does.
        if (!why.empty()) return {"segment " + std::to_string(i + 1) + ": " + why, {"drag"}, i};
    }
    return {};
}

}  // namespace ascent
