#include <cmath>
#include <string>

#include "front/commands.hpp"
#include "front/vehicle_file.hpp"
#include "io/shortest.hpp"
#include "io/text_in.hpp"

namespace ascent {

bool parse_orbit(const std::string& text, OrbitTarget& t) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    double p = 0, a = 0;
    if (!parse_real(text.substr(0, x), p) || !parse_real(text.substr(x + 1), a)) return false;
    if (!(p > 0 && p <= a && a <= max_orbit_apogee_km)) return false;
    t = {p, a};
    return true;
}

std::string orbit_bounds() { return "with 0 < P <= A <= " + shortest_text(max_orbit_apogee_km); }

std::optional<OrbitTarget> GuidanceOptions::target() const {
    OrbitTarget t;
    if (law != "orbit" || !parse_orbit(orbit, t)) return std::nullopt;
    return t;
}

}  // namespace ascent
