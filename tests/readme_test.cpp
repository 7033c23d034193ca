// What the README shows a newcomer is what the program and the profile
// script do.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "test_support.hpp"

namespace ascent {

using namespace testing;
namespace fs = std::filesystem;

namespace {

const std::string source_dir = ASCENT_SOURCE_DIR;

struct Shell {
    int status;
    std::string output;  // standard output
};

Shell shell(const std::string& command) {
    Shell r{-1, ""};
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
    int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The file's ISO 8859-1 signs as the README writes them.
std::string as_utf8(const std::string& text) {
    std::string u;
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 128) {
            u.push_back(static_cast<char>(0xc0 | (b >> 6)));
            u.push_back(static_cast<char>(0x80 | (b & 0x3f)));
        } else {
            u.push_back(c);
        }
    }
    return u;
}

// Whether `shown` appears in `lines` from `at` on, where a shown "  ..."
// stands for one or more lines.
bool shows(const std::vector<std::string>& shown, const std::vector<std::string>& lines, std::size_t at) {
    std::size_t k = at;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == "  ...") {
            if (i + 1 == shown.size()) return true;
            ++k;
            while (k < lines.size() && lines[k] != shown[i + 1]) ++k;
            continue;
        }
        if (k >= lines.size() || lines[k] != shown[i]) return false;
        ++k;
    }
    return true;
}

}  // namespace

TEST(Readme, TheSessionShownIsTheProgramsOwn) {
    const std::string readme = read_file(source_dir + "/README.md");
    // The input of the printf line, its \n escapes made line ends.
    const std::string marker = "$ printf '";
    const auto at = readme.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string escaped = readme.substr(at + marker.size(), readme.find("' |", at) - at - marker.size());
    std::string input;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const bool line_end = escaped.compare(i, 2, "\\n") == 0;
        input.push_back(line_end ? '\n' : escaped[i]);
        i += line_end;
    }

    // The indented block after the line that introduces it.
    const auto intro = readme.find("rows left out:\n");
    ASSERT_NE(intro, std::string::npos);
    std::vector<std::string> shown;
    std::size_t p = readme.find('\n', intro) + 1;
    for (std::size_t e; (e = readme.find('\n', p)) != std::string::npos; p = e + 1) {
        std::string line = readme.substr(p, e - p);
        if (!line.empty() && line.rfind("    ", 0) != 0) break;
        shown.push_back(line.empty() ? line : line.substr(4));
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    ASSERT_GT(shown.size(), 30u);

    std::string dir = scratch_dir("readme_session");
    write_file(dir + "/s1.dat", read_file(source_dir + "/data/s1.dat"));
    Outcome o = run_binary(dir, input);
    ASSERT_EQ(o.status, 0) << o.error;
    std::vector<std::string> messages;
    for (const auto& line : lines_of(as_utf8(read_file(dir + "/ascent.txt"))))
        if (!is_table_row(line)) messages.push_back(line);
    bool found = false;
    for (std::size_t k = 0; k < messages.size() && !found; ++k) found = shows(shown, messages, k);
    EXPECT_TRUE(found) << "the README's session is not in the output file";
}

TEST(ProfileScript, WritesOnlyWhereItIsTold) {
    if (shell("python3 --version >/dev/null 2>&1").status != 0) GTEST_SKIP() << "no python3";
    // A copy of the script, so that a wrong write lands beside the copy.
    std::string dir = scratch_dir("profile_script");
    fs::copy_file(source_dir + "/data/make_profile.py", dir + "/make_profile.py");
    const std::string run = "cd '" + dir + "' && python3 make_profile.py ";

    Shell help = shell(run + "--help 2>&1");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: make_profile.py", 0), 0u) << help.output;
    Shell bare = shell(run + "2>&1");
    EXPECT_NE(bare.status, 0);
    EXPECT_NE(bare.output.find("usage: make_profile.py"), std::string::npos) << bare.output;
    EXPECT_FALSE(fs::exists(dir + "/s1.dat")) << "written without being asked";

    // What it makes is the shipped profile, byte for byte.
    Shell out = shell(run + "- 2>/dev/null");
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.output, read_file(source_dir + "/data/s1.dat"));
    EXPECT_EQ(shell(run + "made.dat 2>/dev/null").status, 0);
    EXPECT_EQ(read_file(dir + "/made.dat"), read_file(source_dir + "/data/s1.dat"));
}

}  // namespace ascent
