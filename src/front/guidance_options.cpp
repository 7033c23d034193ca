#include <cmath>
#include <string>

#include "front/commands.hpp"
#include "io/text_in.hpp"

namespace ascent {

bool parse_orbit(const std::string& text, OrbitTarget& t) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    double p = 0, a = 0;
    if (!parse_real(text.substr(0, x), p) || !parse_real(text.substr(x + 1), a)) return false;
    // Beyond a million km the question is no longer an ascent.
    if (!(p > 0 && p <= a && a <= 1e6)) return false;
    t = {p, a};
    return true;
}

std::optional<OrbitTarget> GuidanceOptions::target() const {
    OrbitTarget t;
    if (law != "orbit" || !parse_orbit(orbit, t)) return std::nullopt;
    return t;
}

}  // namespace ascent
