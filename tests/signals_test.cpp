// SIGINT and SIGTERM wherever the program happens to be: in a blocking
// open, in input that never ends, while the files are being closed. Each
// must end the program with 128 + the signal, never as an I/O error and
// never as a clean exit.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "analysis/parallel.hpp"
#include "app/commands.hpp"
#include "cli/run.hpp"
#include "dialogue/program.hpp"
#include "io/signals.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// A sink whose close raises a signal, as if it came while the file closed.
class RaiseOnClose : public Sink {
public:
    RaiseOnClose(std::unique_ptr<Sink> sink, int sig) : sink_(std::move(sink)), sig_(sig) {}
    void write(const char* data, std::size_t size) override { sink_->write(data, size); }
    void close() override {
        sink_->close();
        ::raise(sig_);
    }

private:
    std::unique_ptr<Sink> sink_;
    int sig_;
};

class RaiseOnCloseFiles : public MemoryFiles {
public:
    RaiseOnCloseFiles(std::string name, int sig) : name_(std::move(name)), sig_(sig) {}
    std::unique_ptr<Sink> create(const std::string& name) override {
        auto sink = MemoryFiles::create(name);
        if (name != name_) return sink;
        return std::make_unique<RaiseOnClose>(std::move(sink), sig_);
    }

private:
    std::string name_;
    int sig_;
};

// Runs a whole session in a child process whose `closing` file (or the
// console) takes the signal as it is closed; returns the exit status.
int status_with_signal_on_close(const std::string& closing, int sig, const std::string& input) {
    pid_t pid = ::fork();
    if (pid == 0) {
        install_interrupt_handlers();
        RaiseOnCloseFiles files(closing, sig);
        files.put("s1.dat", fixture_profile());
        auto console = std::make_unique<StringSink>(std::make_shared<std::string>());
        std::unique_ptr<Sink> con = closing == "console" ? std::make_unique<RaiseOnClose>(std::move(console), sig)
                                                         : std::unique_ptr<Sink>(std::move(console));
        DiscardSink err;
        ::_exit(run_program(std::make_unique<StringSource>(input), std::move(con), err, files));
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
}

// Starts the program, signals it once it listens and, with `asleep`, once
// it is blocked, else once it has read 64 KiB more (well inside its loop
// over endless input), and waits for it.
Outcome signalled(const std::string& dir, const std::string& stdin_path, int sig, bool asleep) {
    pid_t pid = start_binary(dir, stdin_path);
    const bool listening = wait_until_listening(pid, asleep);
    if (!asleep) {
        const long long then = bytes_read(pid);
        EXPECT_TRUE(wait_for([&] { return bytes_read(pid) >= then + 65536; })) << dir << ": no input read";
    }
    ::kill(pid, sig);
    Outcome o = finish_binary(pid, dir, 10);
    EXPECT_TRUE(listening) << dir;
    return o;
}

// Files on disk whose `name`, once written to, raises the signal: it comes
// in the middle of a flight.
class RaiseOnWriteFiles : public DiskFiles {
public:
    RaiseOnWriteFiles(std::string name, int sig) : name_(std::move(name)), sig_(sig) {}
    std::unique_ptr<Sink> create(const std::string& name) override {
        struct Raising : Sink {
            std::unique_ptr<Sink> sink;
            int sig;
            void write(const char* data, std::size_t size) override {
                sink->write(data, size);
                ::raise(sig);
            }
            void close() override { sink->close(); }
        };
        auto sink = DiskFiles::create(name);
        if (name != name_) return sink;
        auto raising = std::make_unique<Raising>();
        raising->sink = std::move(sink);
        raising->sig = sig_;
        return raising;
    }

private:
    std::string name_;
    int sig_;
};

}  // namespace

TEST(Signals, AnInterruptedFlyLeavesNoTrajectoryCsvToBeTakenForAWholeOne) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string dir = mission_dir("fly_interrupted" + std::to_string(sig));
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            install_interrupt_handlers();
            RaiseOnWriteFiles files("run.txt", sig);
            FlyOptions o;
            o.turn_time_s = 1.5;
            o.maxa_deg = 12;
            o.tli = true;  // rows enough to fill the table's buffer before the end
            o.out = "run.txt";
            o.csv = "t.csv";
            o.trajectory_json = "t.json";
            DiscardSink err;
            CommandIo io{std::make_unique<DiscardSink>(), err, files, false, {}};
            ::_exit(run_fly(o, io));
        }
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        ASSERT_TRUE(WIFEXITED(wstatus));
        EXPECT_EQ(WEXITSTATUS(wstatus), 128 + sig);
        EXPECT_FALSE(std::filesystem::exists(dir + "/t.csv")) << sig;
        EXPECT_NE(read_file(dir + "/t.json").find("\"result\":null"), std::string::npos) << sig;
        const std::string table = read_file(dir + "/run.txt");
        ASSERT_GT(table.size(), 2u);
        EXPECT_EQ(table.substr(table.size() - 2), "\r\n");
    }
}

TEST(Signals, ASignalWhileTheFilesCloseIsNotLost) {
    const std::string session = "out.txt\n1.5\n12\nn\n-1\n";
    for (int sig : {SIGINT, SIGTERM}) {
        for (const char* closing : {"out.txt", "console", "speed.dat", "dynpres.dat", "const_n.pas"})
            EXPECT_EQ(status_with_signal_on_close(closing, sig, session), 128 + sig) << closing << " signal " << sig;
    }
    EXPECT_EQ(status_with_signal_on_close("none", SIGINT, session), 0);
}

TEST(Signals, ABlockingOpenIsInterruptedNotAnIoError) {
    // Each name a FIFO that nobody opens at the other end.
    struct Case {
        const char* fifo;
        int sig;
    } cases[] = {{"s1.dat", SIGINT}, {"s1.dat", SIGTERM}, {"out.txt", SIGTERM}, {"const_n.pas", SIGINT}};
    for (const Case& c : cases) {
        std::string dir = scratch_dir(std::string("open_") + c.fifo + std::to_string(c.sig));
        if (std::string(c.fifo) != "s1.dat") write_file(dir + "/s1.dat", fixture_profile());
        ASSERT_EQ(::mkfifo((dir + "/" + c.fifo).c_str(), 0644), 0);
        write_file(dir + "/.stdin", "out.txt\n1.5\n12\nn\n-1\n");
        Outcome o = signalled(dir, dir + "/.stdin", c.sig, true);
        EXPECT_EQ(o.status, 128 + c.sig) << c.fifo;
        EXPECT_EQ(o.error, "") << c.fifo;
    }
}

TEST(Signals, InputThatNeverEndsIsInterrupted) {
    struct Case {
        const char* name;
        const char* fifo;  // written without end, or none for /dev/zero on standard input
        std::string head, body;
        int sig;
    } cases[] = {
        {"zero bytes for the file name", nullptr, "", "", SIGINT},
        {"zero bytes, terminated", nullptr, "", "", SIGTERM},
        {"line ends for the turn time", ".stdin", "\n", "\n", SIGINT},
        {"blanks for the turn time", ".stdin", "\n", "  \t ", SIGTERM},
        {"the rest of a numeric answer", ".stdin", "\n1.5 ", "x", SIGINT},
        {"the answer to go for TLI", ".stdin", "\n1.5\n12\n", "y", SIGTERM},
        {"empty lines of the profile", "s1.dat", "", "\n", SIGINT},
    };
    for (const Case& c : cases) {
        std::string dir = scratch_dir(std::string("endless_") + std::to_string(&c - cases));
        std::string in = "/dev/zero";
        pid_t writer = -1;
        if (c.fifo != nullptr) {
            const std::string fifo = dir + "/" + c.fifo;
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
            if (std::string(c.fifo) == "s1.dat") {
                write_file(dir + "/.stdin", "\n1.5\n12\nn\n-1\n");
                in = dir + "/.stdin";
            } else {
                write_file(dir + "/s1.dat", fixture_profile());
                in = fifo;
            }
            writer = start_writer(fifo, c.head, c.body);
        } else {
            write_file(dir + "/s1.dat", fixture_profile());
        }
        Outcome o = signalled(dir, in, c.sig, false);
        if (writer > 0) stop_writer(writer);
        EXPECT_EQ(o.status, 128 + c.sig) << c.name;
        EXPECT_EQ(o.error, "") << c.name;
        EXPECT_LT(o.peak_kb, peak_limit_kb()) << c.name;
    }
}

// A stop of one piece of work reaches the threads it starts and no other
// work running beside it, as two studies of the Python module in two threads.
TEST(Signals, AStopScopeStopsItsOwnWorkOnly) {
    std::atomic<int> stop_a{0}, stop_b{0};
    std::atomic<std::size_t> done_b{0};
    auto study = [](const std::atomic<int>* flag, std::size_t n, std::atomic<std::size_t>* done) {
        const StopScope scope(flag);
        return parallel_for(
            n, 3, Order::first_first, [] { return 0; },
            [&](std::size_t, int) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++*done;
            },
            [](const ParallelProgress&) {});
    };
    ParallelStop a, b;
    std::atomic<std::size_t> done_a{0};
    std::thread other([&] { b = study(&stop_b, 300, &done_b); });
    std::thread stopped([&] { a = study(&stop_a, 100000, &done_a); });
    // Once both are under way.
    EXPECT_TRUE(testing::wait_for([&] { return done_a > 0 && done_b > 0; }));
    stop_a = SIGINT;
    stopped.join();
    other.join();
    EXPECT_EQ(a.status, 128 + SIGINT);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(done_b.load(), 300u);
    // Outside any scope a stop is not seen; the process's signal still is.
    EXPECT_NO_THROW(check_interrupt());
    {
        const StopScope scope(&stop_a);
        EXPECT_THROW(check_interrupt(), Interrupted);
        const StopScope inner(&stop_b);
        EXPECT_NO_THROW(check_interrupt());
    }
}

}  // namespace ascent
