/*
 * Reads and checks the orbit text PxA, perigee by apogee in km; parse_orbit and orbit_bounds share
 * one upper limit, so the refusal words match the test.
 */
#include <cmath>
#include <string>

#include "front/commands.hpp"
#include "front/vehicle_file.hpp"
#include "io/shortest.hpp"
#include "io/text_in.hpp"

namespace ascent {

bool orbit_within_bounds(const OrbitTarget& t) {
    return t.perigee_km > 0 && t.perigee_km <= t.apogee_km && t.apogee_km <= max_orbit_apogee_km;
}

bool parse_orbit(const std::string& text, OrbitTarget& t) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    OrbitTarget read;
    if (!parse_real(text.substr(0, x), read.perigee_km) || !parse_real(text.substr(x + 1), read.apogee_km)) return false;
    if (!orbit_within_bounds(read)) return false;
    // Assigned only after both tests, so a refused text leaves t as it was; 185x400 reads as
    // perigee 185, apogee 400.
    t = read;
    return true;
}

std::string orbit_bounds() { return "with 0 < P <= A <= " + shortest_text(max_orbit_apogee_km); }

}  // namespace ascent
