// The values of options that the commands, the option table and the
// module read alike: orbits, turn time ranges, figure names.

#include <cmath>
#include <string>

#include "analysis/sweep.hpp"
#include "app/commands.hpp"
#include "formats/suggestion.hpp"
#include "formats/vehicle_file.hpp"
#include "io/shortest.hpp"
#include "io/text_in.hpp"
#include "state/vehicle_figures.hpp"

namespace ascent {

// A circular orbit is allowed, as the perigee may equal the apogee. NaN fails each comparison and
// so is refused without a test of its own.
bool orbit_within_bounds(const OrbitTarget& t) {
    return t.perigee_km > 0 && t.perigee_km <= t.apogee_km && t.apogee_km <= max_orbit_apogee_km;
}

// Returns the fault, or an empty text when the orbit was read. 185x200 splits at the first x into
// perigee 185 and apogee 200. The caller's t changes only after the bounds have passed.
std::string read_orbit(const std::string& text, OrbitTarget& t) {
    const std::size_t x = text.find('x');
    OrbitTarget read;
    if (x == std::string::npos || !parse_real(text.substr(0, x), read.perigee_km) ||
        !parse_real(text.substr(x + 1), read.apogee_km) || !orbit_within_bounds(read))
        return "expected PxA in km " + orbit_bounds() + ", got " + text;
    t = read;
    return {};
}

bool parse_orbit(const std::string& text, OrbitTarget& t) { return read_orbit(text, t).empty(); }

std::string read_engine_out(const std::string& text, EngineOut& e) {
    const std::size_t at = text.find('@');
    // Without an @ this is the whole text; the test of at below refuses it even when it names a
    // stage.
    const std::string stage = text.substr(0, at);
    EngineOut read;
    read.stage = stage == "core" ? ThrottledStage::core : stage == "upper" ? ThrottledStage::upper : ThrottledStage::none;
    if (at == std::string::npos || read.stage == ThrottledStage::none || !parse_real(text.substr(at + 1), read.t) ||
        !std::isfinite(read.t) || read.t < 0)
        return "expected STAGE@T, STAGE core or upper and T the mission time (s) not below 0, got " + text;
    e = read;
    return {};
}

OptionMisuse engine_out_misuse(const std::string& text, Vehicle& v) {
    EngineOut e;
    if (const std::string why = read_engine_out(text, e); !why.empty()) return {"engine-out", why};
    const bool core = e.stage == ThrottledStage::core;
    const char* stage = core ? "core" : "upper";
    const double n = core ? v.core_engines : v.upper_engines;
    if (std::isnan(n)) return {"engine-out", "the vehicle gives no " + std::string(stage) + ".engines"};
    if (n < 2) return {"engine-out", std::string(stage) + ".engines is 1: no engine is left to fly on"};
    // The stages burn at least this long, however they throttle.
    const double core_out = v.core_load * v.c_core / v.F_core;
    // The upper stage's clock starts from the core's burnout: the waits and the ramp between come
    // first, then m_main times c over F. With 1000, 3000 and 100000 for these the last term adds
    // 30 s.
    const double upper_out = core_out + v.t_ullage_ignition + v.t_core_separation + v.t_coast + v.t_ramp_upper +
                             v.m_main * v.c_upper / v.F_upper;
    const double end = core ? core_out : upper_out;
    // Negated so that an end that came out as NaN refuses the time too. The end is rounded down to
    // a tenth for the message, 123.47 to 123.4, so that the message doesn't name a time past the
    // burn.
    if (!(e.t < end))
        return {"engine-out", shortest_text(e.t) + " s is past the " + stage + " stage's burn, which may end at " +
                                  shortest_text(std::floor(end * 10) / 10) + " s"};
    v.engine_out = e;
    return {};
}

const OptionNames command_line_names{
    [](const std::string& option) { return "--" + option; },
    [](const std::string& option, const std::string& value) { return "--" + option + " " + value; },
};

OptionMisuse orbit_misuse(const OrbitTarget& t, double min_perigee_km, const OptionNames& names) {
    if (t.perigee_km < min_perigee_km)
        return {"orbit", "the target's perigee " + shortest_text(t.perigee_km) + " km is below " + names.name("min-perigee") +
                             " " + shortest_text(min_perigee_km) + " km: a target must be an orbit"};
    return {};
}

// Returns the first misuse found, an empty option meaning none. Under the orbit law the target is
// checked before a stray angle; under the other law an orbit is refused before a missing angle is.
// The third field is true just where an option that is needed was not given.
OptionMisuse guidance_misuse(const GuidanceOptions& g, AngleOption angle, bool maxa_given, double min_perigee_km,
                             const OptionNames& names) {
    const bool orbit_given = g.orbit.has_value();
    if (g.law == "orbit") {
        if (!orbit_given) return {"orbit", names.given("guidance", "orbit"), true};
        if (const std::optional<OrbitTarget> t = g.target())
            if (OptionMisuse m = orbit_misuse(*t, min_perigee_km, names); !m.option.empty()) return m;
        if (angle != AngleOption::none && maxa_given)
            return {"maxa", "the written law's angle; " + names.given("guidance", "orbit") + " steers without it"};
        return {};
    }
    if (orbit_given) return {"orbit", "needs " + names.given("guidance", "orbit")};
    if (angle == AngleOption::required && !maxa_given) return {"maxa", "", true};
    return {};
}

// FROM:TO:STEP, or one turn time.
bool parse_turn_time_range(const std::string& text, SweepOptions& o) {
    double v[3] = {0, 0, 1};
    std::size_t start = 0;
    int n = 0;
    // n ends as the index of the last field read: 0 for 12, 2 for 10:20:2, and 3 when a third
    // colon follows. Two fields stop at 1 and are refused below.
    for (; n < 3; ++n) {
        std::size_t colon = text.find(':', start);
        if (!parse_real(text.substr(start, colon - start), v[n])) return false;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (n == 3) return false;
    // One turn time is a range from itself to itself, with the step left at 1.
    if (n == 0) v[1] = v[0];
    else if (n != 2) return false;
    o.from_s = v[0];
    o.to_s = v[1];
    o.step_s = v[2];
    // o has been overwritten by now, so after a false return it may hold the refused range.
    return turn_time_range_valid(o);
}

bool turn_time_range_valid(const SweepOptions& o) {
    return o.from_s >= 1 && !turn_time_range(o.from_s, o.to_s, o.step_s).empty();
}

std::string trade_figure_fault(const std::string& name) {
    if (find_figure(name) != nullptr) return {};
    std::vector<std::string> names;
    for (const VehicleFigure& f : vehicle_figures) names.push_back(figure_name(f));
    return "unknown figure " + name + did_you_mean(name, names);
}

std::string orbit_bounds() { return "with 0 < P <= A <= " + shortest_text(max_orbit_apogee_km); }

}  // namespace ascent
