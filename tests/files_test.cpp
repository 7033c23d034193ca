// Opening and closing files: the error numbers a failure is reported with.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "io/failure.hpp"
#include "io/files.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// The report a call fails with, or "" when it does not.
template <class F>
std::string failure_of(F&& f) {
    try {
        f();
        return "";
    } catch (const IoError& e) {
        return std::to_string(e.code()) + " " + e.what();
    }
}

// The profile of these files fails to close.
class ProfileCloseFails : public MemoryFiles {
public:
    std::unique_ptr<Source> open(const std::string& name) override {
        class Failing : public StringSource {
        public:
            using StringSource::StringSource;
            void close() override { throw IoError(read_past_end, "Read error: s1.dat"); }
        };
        if (!exists(name)) return MemoryFiles::open(name);
        return std::make_unique<Failing>(get(name));
    }
};

}  // namespace

TEST(Files, TooManyOpenFilesHasItsOwnNumber) {
    // Descriptors 0 to 2 are open; each file takes the next one.
    struct Case {
        int limit;
        int status;
        const char* says;
    } cases[] = {
        {4, 4, "Runtime error 4: Too many open files: speed.dat\r\n"},
        {7, 4, "Runtime error 4: Too many open files: dynpres.dat\r\n"},
        {8, 4, "Runtime error 4: Too many open files: const_n.pas\r\n"},
        {9, 0, ""},
    };
    // The loader needs a descriptor of its own, so the profile, opened
    // first, cannot be the one that finds none left; it reads the same.
    EXPECT_EQ(failure_of([] { throw io_error_from_errno(EMFILE, "s1.dat", false); }),
              "4 Too many open files: s1.dat");
    EXPECT_EQ(failure_of([] { throw io_error_from_errno(ENFILE, "out.txt", true); }),
              "4 Too many open files: out.txt");
    if (sanitized) GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
    for (const Case& c : cases) {
        std::string dir = scratch_dir("limit" + std::to_string(c.limit));
        write_file(dir + "/s1.dat", fixture_profile());
        write_file(dir + "/.stdin", "out.txt\n1.5\n12\nn\n-1\n");
        Outcome o = finish_binary(start_binary(dir, dir + "/.stdin", c.limit), dir, 20);
        EXPECT_EQ(o.status, c.status) << c.limit;
        EXPECT_EQ(o.error, c.says) << c.limit;
    }
}

TEST(Files, ACreatedFileKeepsNoneOfItsOldBytes) {
    struct Case {
        const char* what;
        bool existed;
        std::string old, written;
        bool closed;  // or dropped, as on the failure path
    } cases[] = {
        {"longer", true, std::string(100000, 'x'), "new\r\n", true},
        {"longer, failure path", true, std::string(100000, 'x'), "new\r\n", false},
        {"longer, nothing written", true, std::string(100000, 'x'), "", true},
        {"one byte, nothing written", true, "x", "", true},
        {"one byte, failure path", true, "x", "", false},
        {"empty", true, "", "", true},
        {"shorter", true, "ab", "new text", true},
        {"none", false, "", "new", true},
    };
    std::string dir = scratch_dir("create");
    DiskFiles disk;
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = dir + "/f" + std::to_string(i++);
        if (c.existed) write_file(path, c.old);
        auto sink = disk.create(path);
        if (!c.written.empty()) sink->write(c.written.data(), c.written.size());
        if (c.closed) sink->close();
        sink.reset();
        EXPECT_EQ(read_file(path), c.written) << c.what;
    }
    // Nothing to cut in a device.
    auto null = disk.create("/dev/null");
    null->write("x", 1);
    EXPECT_EQ(failure_of([&] { null->close(); }), "");
}

TEST(Files, EveryCloseIsChecked) {
    // A descriptor that is gone by the time it is closed fails to close.
    std::string dir = scratch_dir("close");
    write_file(dir + "/in.txt", "text");
    DiskFiles disk;
    const int next = ::dup(0);
    ::close(next);
    auto source = disk.open(dir + "/in.txt");
    ::close(next);
    EXPECT_EQ(failure_of([&] { source->close(); }), "100 Read error: " + dir + "/in.txt");
    auto sink = disk.create(dir + "/out.txt");
    ::close(next);
    EXPECT_EQ(failure_of([&] { sink->close(); }), "101 Disk write error: " + dir + "/out.txt");

    // The profile is read before the first question, and so is its close.
    ProfileCloseFails files;
    files.put("s1.dat", fixture_profile());
    Outcome o = run_in_process("\n1.5\n12\nn\n-1\n", files);
    EXPECT_EQ(o.status, 100);
    EXPECT_EQ(o.error, "Runtime error 100: Read error: s1.dat\r\n");
    EXPECT_EQ(o.console, "");
}

}  // namespace ascent
