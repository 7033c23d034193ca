// The whole dialogue on arbitrary input, flying the tests' profile in memory.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "dialogue/program.hpp"

namespace {
// Reads the fixture in binary mode, so its line ends reach the parser as they are in the file.
std::string profile() {
    std::ifstream f(ASCENT_SOURCE_DIR "/tests/fixtures/s1.dat", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Read at the first input and kept for the process's later ones.
    static const std::string s1 = profile();
    // Built anew for each input, so no run sees another's files.
    ascent::MemoryFiles files(true);
    files.put("s1.dat", s1);
    ascent::DiscardSink err;
    ascent::run_program(std::make_unique<ascent::StringSource>(std::string(reinterpret_cast<const char*>(data), size)),
                        std::make_unique<ascent::DiscardSink>(), err, files);
    return 0;
}
