// An arbitrary vehicle file read and, when it passes, flown once on the
// tests' profile: no file may crash the reader, and none that passes may
// crash or hang the flight.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/quiet_run.hpp"
#include "formats/vehicle_file.hpp"
#include "io/failure.hpp"

namespace {
std::string fixture() {
    std::ifstream f(ASCENT_SOURCE_DIR "/tests/fixtures/s1.dat", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ascent::MemoryFiles files;
    static const ascent::ThrustProfile profile = [] {
        files.put("s1.dat", fixture());
        return ascent::ThrustProfile::read(files, "s1.dat");
    }();
    if (size > ascent::max_vehicle_file_bytes) return 0;
    try {
        const ascent::VehicleFile v =
            ascent::parse_vehicle_text(std::string(reinterpret_cast<const char*>(data), size), "v.toml");
        ascent::QuietRun(profile, v.vehicle).fly({1.5, 12, true});
    } catch (const ascent::IoError&) {
    }
    return 0;
}
