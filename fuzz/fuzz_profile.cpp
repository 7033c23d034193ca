// One scripted run on an arbitrary thrust profile.

#include <cstddef>
#include <cstdint>
#include <string>

#include "dialogue/program.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ascent::MemoryFiles files(true);
    // Built with an explicit length, so a zero byte in the input does not end the profile.
    files.put("s1.dat", std::string(reinterpret_cast<const char*>(data), size));
    ascent::DiscardSink err;
    // The answers stay fixed; only the profile varies.
    ascent::run_program(std::make_unique<ascent::StringSource>("out.txt\n1.5\n12\ny\n-1\n"),
                        std::make_unique<ascent::DiscardSink>(), err, files);
    return 0;
}
