/*
 * Gives the benchmarks common inputs, passing the profile text through an in-memory file to the
 * ordinary reader.
 */
#include "shipped.hpp"

#include <fstream>
#include <sstream>

#include "io/files.hpp"

namespace ascent::bench {

std::string shipped_profile_text() {
    // The path is fixed at compile time, so the working directory doesn't matter; binary mode
    // keeps line ends as stored.
    std::ifstream f(ASCENT_SOURCE_DIR "/data/s1.dat", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

ThrustProfile shipped_profile() {
    MemoryFiles files;
    files.put("s1.dat", shipped_profile_text());
    return ThrustProfile::read(files, "s1.dat");
}

PayloadGoal guided_to_200x200() {
    PayloadGoal g;
    g.turn_time_s = 3;
    g.target = OrbitTarget{200, 200};
    return g;
}

}  // namespace ascent::bench
