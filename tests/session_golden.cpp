/*
 * Holds a fixed list of dialogue sessions and compares what a finished session left behind with
 * stored copies, byte by byte. The caller runs the program first and passes its folder and console
 * text. Setting an environment variable rewrites the stored copies before the comparison.
 */
#include "session_golden.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "test_support.hpp"

namespace ascent::testing {

const std::vector<GoldenSession>& golden_sessions() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<GoldenSession> sessions = {
        {"readme", "out.txt\n3\n10\nn\n3\n8.544\ny\n-1\n", true},
        {"abandoned", "out.txt\n3\n0.5\n2.5\n6\nn\n-1\n", true},
        {"console", "\n3.5\n20\ny\n-1\n", false},
    };
    return sessions;
}

void expect_session_golden(const GoldenSession& g, const std::string& dir, const std::string& console) {
    const std::string golden = std::string(ASCENT_SOURCE_DIR) + "/tests/golden/sessions/" + g.name + "/";
    std::vector<std::pair<std::string, std::string>> files = {{"console.txt", console},
                                                              {"const_n.pas", read_file(dir + "/const_n.pas")}};
    // A session without an output file must not leave data files either; speed.dat is checked for
    // all four.
    if (g.to_file)
        for (const char* name : {"out.txt", "speed.dat", "height.dat", "accel.dat", "dynpres.dat"})
            files.emplace_back(name, read_file(dir + "/" + name));
    else
        EXPECT_FALSE(std::filesystem::exists(dir + "/speed.dat")) << g.name;
    for (const auto& [name, actual] : files) {
        // The variable only has to exist, whatever its value. The files are read back afterwards,
        // so an updating run passes.
        if (std::getenv("ASCENT_UPDATE_GOLDEN") != nullptr) {
            std::filesystem::create_directories(golden);
            write_file(golden + name, actual);
        }
        // Not EXPECT_EQ: a difference of a whole session would print it all.
        const std::string expected = read_file(golden + name);
        // Stops at the first difference or at the end of the shorter text.
        std::size_t at = 0;
        while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
        // Zero when no line feed comes before; the start never passes the end of the text, so
        // substr cannot throw.
        const std::size_t line_start = actual.rfind('\n', at) == std::string::npos ? 0 : actual.rfind('\n', at) + 1;
        EXPECT_TRUE(actual == expected) << g.name << "/" << name << " differs from tests/golden/sessions at byte " << at
                                        << ", in the line: " << actual.substr(line_start, 100);
    }
}

}  // namespace ascent::testing
