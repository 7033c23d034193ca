// Whole sessions on the shipped profile, every byte of every file pinned:
// the table rows, the four data files and const_n.pas. A figure of the
// vehicle that moves, or a step that rounds differently, shows here first.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "session_golden.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

TEST(SessionGolden, WholeSessionsOnTheShippedProfile) {
    for (const GoldenSession& g : golden_sessions()) {
        const std::string dir = mission_dir("session_" + g.name, shipped_profile());
        Outcome o = run_binary(dir, g.input);
        ASSERT_EQ(o.status, 0) << g.name << ": " << o.error;
        expect_session_golden(g, dir, o.console);
    }
}

}  // namespace ascent
