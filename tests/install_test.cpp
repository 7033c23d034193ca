// `cmake --install` into a fresh prefix puts the program, the default
// profile and the manual page where the README says.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "test_support.hpp"

namespace ascent {

using namespace testing;

// Installs from the existing build tree, then checks the three installed files and runs the
// program from its new place.
TEST(Install, ProgramProfileAndManualUnderThePrefix) {
    namespace fs = std::filesystem;
    const std::string dir = scratch_dir("install");
    const std::string prefix = dir + "/prefix";
    // The command goes through a shell, so each path is quoted to survive spaces, and both output
    // streams go to a log that is shown on failure.
    const std::string command = std::string("'") + ASCENT_CMAKE + "' --install '" + ASCENT_BUILD_DIR + "' --prefix '" +
                                prefix + "' >'" + dir + "/log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir + "/log");

    EXPECT_EQ(read_file(prefix + "/share/ascent/s1.dat"), read_file(std::string(ASCENT_SOURCE_DIR) + "/data/s1.dat"));
    const std::string manual = read_file(prefix + "/share/man/man1/ascent.1");
    // The page must open with its title line, and that line must carry the version of this build.
    EXPECT_EQ(manual.rfind(std::string(".TH ASCENT 1 \"\" \"ascent ") + ASCENT_TEST_VERSION + "\"", 0), 0u);
    // An @ marks a placeholder in the page's template, so the manual's text cannot use the
    // character itself.
    EXPECT_EQ(manual.find('@'), std::string::npos) << "every placeholder filled";

    const std::string program = prefix + "/bin/ascent";
    ASSERT_TRUE(fs::exists(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    // The installed program knows its version and flies the installed profile.
    const std::string version = "'" + program + "' --version >'" + dir + "/version'";
    EXPECT_EQ(std::system(version.c_str()), 0);
    // The version line ends in a bare LF, unlike the CR LF of the run-time messages.
    EXPECT_EQ(read_file(dir + "/version"), std::string("ascent ") + ASCENT_TEST_VERSION + "\n");
    // Changing to the scratch folder first keeps the JSON and error files there.
    const std::string fly = "cd '" + dir + "' && '" + program + "' fly --turn-time 3 --maxa 8.544 --profile '" + prefix +
                            "/share/ascent/s1.dat' --json >fly.json 2>fly.err";
    EXPECT_EQ(std::system(fly.c_str()), 0) << read_file(dir + "/fly.err");
    EXPECT_NE(read_file(dir + "/fly.json").find("\"outcome\":\"completed\""), std::string::npos);
}

}  // namespace ascent
