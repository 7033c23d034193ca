/*
 * Runs the program under test inside the test process, on strings and in-memory files, or as a
 * child process, and gathers its status and output into an Outcome. start_binary and finish_binary
 * work as a pair: the first files the runner and its report pipe in a shared map under the pid it
 * returns, the second takes that entry out, waits and reads the report. The Invocation form of
 * run_binary forks the program itself, without the runner. Other helpers feed a running process,
 * watch it through /proc or a pseudo-terminal, and pick its output apart. Rig instead flies one
 * mission in-process, with its text captured in strings.
 */
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "environment/atmosphere.hpp"
#include "dialogue/program.hpp"

namespace ascent::testing {

// The sinks are handed over to the program, so the strings are shared: this function still holds
// them after run_program returns. peak_kb stays 0, as no process is measured.
Outcome run_in_process(const std::string& input, MemoryFiles& files) {
    auto console = std::make_shared<std::string>();
    auto error = std::make_shared<std::string>();
    StringSink err(error);
    Outcome o;
    o.status = run_program(std::make_unique<StringSource>(input), std::make_unique<StringSink>(console), err, files);
    o.console = *console;
    o.error = *error;
    return o;
}

// A missing file reads as an empty string, which the /proc readers below rely on. Binary mode
// keeps CR LF as written.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
}

std::string scratch_dir(const std::string& name) {
    namespace fs = std::filesystem;
    // The pid keeps test processes that run at once apart; within one process, a second call with
    // the same name empties the first folder.
    fs::path p = fs::temp_directory_path() / ("ascent_test_" + std::to_string(::getpid())) / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

namespace {

// A program started by start_binary, by its pid: the small process that
// runs it and measures it (measured_run), and the pipe it reports on.
struct Measured {
    pid_t runner;
    int report;
    bool started;  // the runner reported the program's pid, and owes its peak
};
// An entry lives from start_binary until finish_binary takes it out.
std::map<pid_t, Measured> measured;

// The next line of a report, or -1 when the runner wrote none.
long report_line(int fd) {
    // Read byte by byte, so that nothing past the newline is consumed: the pipe carries the pid
    // first and the peak later, and each call must leave the next line in place. A line cut off
    // before its newline also gives -1.
    std::string line;
    char c;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        if (c == '\n') break;
        line += c;
    }
    return std::atol(line.c_str());
}

}  // namespace

pid_t start_binary(const std::string& dir, const std::string& stdin_path, int max_open_files,
                   const std::vector<std::string>& args, int stderr_fd) {
    const std::string out_path = dir + "/.stdout", err_path = dir + "/.stderr";
    const std::string report_fd = "3", open_files = std::to_string(max_open_files);
    // The runner's arguments in order: the descriptor to report on, the limit on open files, the
    // program, then the program's own arguments. The pointers lead into strings that must live
    // until the child's execve.
    std::vector<char*> argv{const_cast<char*>(ASCENT_MEASURED_RUN), const_cast<char*>(report_fd.c_str()),
                            const_cast<char*>(open_files.c_str()), const_cast<char*>(ASCENT_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Freed blocks that AddressSanitizer holds back (256 MB by default)
    // would count as the program's memory: a program that reads 64 MB
    // through a small buffer would seem to hold it all.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    if (sanitized) {
        // Options the caller has set are kept: "ASAN_OPTIONS=a=1" becomes
        // "ASAN_OPTIONS=a=1:quarantine_size_mb=4", and a quarantine size already given stands.
        auto asan = std::find_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; });
        if (asan == env.end()) env.push_back("ASAN_OPTIONS=quarantine_size_mb=4");
        else if (asan->find("quarantine_size_mb") == std::string::npos) asan->append(":quarantine_size_mb=4");
    }
    // Pointers are taken only once env is complete, since a later push_back could move its
    // strings.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid == 0) {
        // Opening a FIFO blocks here, before the program starts.
        int in = ::open(stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
        // Both paths begin with `dir`, so the files are opened before the chdir below, after which
        // a relative `dir` would no longer lead to them.
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(stderr_fd >= 0 ? stderr_fd : err, 2);
        ::dup2(fds[1], 3);
        // Whatever the test process holds stays out of the program's count;
        // the runner closes the report before the program starts.
        ::close_range(4, ~0U, 0);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(ASCENT_MEASURED_RUN, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end is closed by now, so a runner that dies without reporting gives end
    // of file, and report_line returns -1 instead of waiting on.
    if (pid < 0) {
        ::close(fds[0]);
        throw std::runtime_error("fork failed");
    }
    // The program's own pid, which the tests signal and watch; none when
    // the runner could not start (a FIFO never opened, say), then its own.
    const long program = report_line(fds[0]);
    const pid_t shown = program > 0 ? static_cast<pid_t>(program) : pid;
    measured[shown] = {pid, fds[0], program > 0};
    return shown;
}

// A time limit guards against a program that hangs; it says nothing of
// speed. Sanitized, on two busy cores, a run takes twenty times as long
// as alone, so the limit is stretched there, and a little everywhere.
static std::chrono::seconds watchdog(int seconds) { return std::chrono::seconds(seconds * (sanitized ? 10 : 3)); }

// Takes each started pid once: at() throws for a pid that start_binary did not return or that was
// finished before.
Outcome finish_binary(pid_t pid, const std::string& dir, int timeout_seconds) {
    const Measured m = measured.at(pid);
    measured.erase(pid);
    // The default 30 seconds become 90, or 300 under the sanitizer.
    auto deadline = std::chrono::steady_clock::now() + watchdog(timeout_seconds);
    int wstatus = 0;
    for (;;) {
        pid_t r = ::waitpid(m.runner, &wstatus, WNOHANG);
        if (r == m.runner) break;
        // Killing the runner would not end the program, a process of its own, so both get the
        // signal. Only the runner is this process's child, and only it is reaped here.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::kill(m.runner, SIGKILL);
            ::waitpid(m.runner, &wstatus, 0);
            ::close(m.report);
            throw std::runtime_error("the program did not end within the time limit");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Outcome o;
    // The status is the runner's: exit code 2 gives 2, an end by signal 9 gives 1009.
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
    o.console = read_file(dir + "/.stdout");
    o.error = read_file(dir + "/.stderr");
    // Read after the runner has ended, so the line is either in the pipe already or never comes. A
    // runner that started no program gives -1 here, which is no failure.
    o.peak_kb = report_line(m.report);
    ::close(m.report);
    if (m.started && o.peak_kb <= 0) ADD_FAILURE() << "the runner reported no peak memory";
    return o;
}

Outcome run_binary(const std::string& dir, const std::string& input, int timeout_seconds,
                   const std::vector<std::string>& args) {
    // The input is a finished file before the program starts, so no second process has to feed it.
    write_file(dir + "/.stdin", input);
    return finish_binary(start_binary(dir, dir + "/.stdin", 0, args), dir, timeout_seconds);
}

namespace {

// The changes apply in order, a later one replacing an earlier one of the same name. The name is
// compared with its '=', so "PATH=" leaves "PATHEXT=x" alone; a change that ends at the '=' only
// removes. Every change must hold an '='.
std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const std::string& c : changes) {
        const std::string name = c.substr(0, c.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        if (c.size() > name.size()) env.push_back(c);
    }
    return env;
}

}  // namespace

// No runner stands between here and the program, so the status is the program's own and peak_kb
// stays 0.
Outcome run_binary(const std::string& dir, const std::string& input, const Invocation& how) {
    std::string in_path = dir + "/.stdin", out_path = dir + "/.stdout", err_path = dir + "/.stderr";
    write_file(in_path, input);
    std::vector<std::string> args{ASCENT_BINARY};
    args.insert(args.end(), how.args.begin(), how.args.end());
    std::vector<std::string> env = environment_with(how.env);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    // The parent reads a pipe or terminal while the child writes, so that
    // a full buffer cannot stall it.
    int reader = -1, writer = -1;
    // For Stdout::file both ends stay -1, which tells the child to open .stdout and the parent to
    // skip the reading loop.
    if (how.out == Stdout::pipe) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        reader = fds[0];
        writer = fds[1];
    } else if (how.out == Stdout::terminal) {
        if (::openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        termios raw{};
        ::tcgetattr(writer, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(writer, TCSANOW, &raw);
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        int in = ::open(in_path.c_str(), O_RDONLY);
        int out = writer >= 0 ? writer : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (reader >= 0) ::close(reader);
        if (how.max_file_bytes > 0) {
            struct rlimit limit {};
            // Set after .stdout and .stderr are opened, yet it binds writes to them too. Writing
            // past it raises SIGXFSZ, or fails with EFBIG when that signal is caught or ignored.
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(how.max_file_bytes);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // While the parent held this end, the reading loop would never see the output end.
    if (writer >= 0) ::close(writer);
    auto deadline = std::chrono::steady_clock::now() + watchdog(how.timeout_seconds);
    auto expired = [&] { return std::chrono::steady_clock::now() > deadline; };
    // Never returns: it reaps the child and throws, so the loops below need no exit of their own
    // after it.
    auto kill_child = [&] {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        if (reader >= 0) ::close(reader);
        throw std::runtime_error("the program did not end within the time limit");
    };
    std::string console;
    if (reader >= 0) {
        // Until every writer is gone: end of file on a pipe, EIO on a terminal.
        for (;;) {
            pollfd p{reader, POLLIN, 0};
            // The 50 ms limit lets the deadline be checked while the program is silent.
            if (::poll(&p, 1, 50) == 0) {
                if (expired()) kill_child();
                continue;
            }
            char buf[65536];
            ssize_t n = ::read(reader, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            console.append(buf, static_cast<std::size_t>(n));
        }
        ::close(reader);
        // Marks the end as closed, so that kill_child does not close it again if the wait below
        // runs out of time.
        reader = -1;
    }
    int wstatus = 0;
    // Closed output does not mean an ended process, so the same deadline goes on counting here.
    for (;;) {
        pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
        if (r == pid) break;
        if (expired()) kill_child();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Outcome o;
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
    o.console = how.out == Stdout::file ? read_file(out_path) : console;
    o.error = read_file(err_path);
    return o;
}

Outcome run_command(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                    int timeout_seconds) {
    return run_binary(dir, input, timeout_seconds, args);
}

long peak_limit_kb() {
    // Worked out on the first call and kept, so the idle session runs at most once per test
    // process. If it took 90000 kB, the limit would be 90000 + 16384 = 106384.
    static const long limit = [] {
        if (!sanitized) return 16L * 1024;
        const std::string dir = scratch_dir("idle_session");
        write_file(dir + "/s1.dat", fixture_profile());
        return run_binary(dir, "\n-1\n").peak_kb + 16L * 1024;
    }();
    return limit;
}

bool wait_until_listening(pid_t pid, bool asleep, int timeout_ms) {
    // Signal n is bit n - 1 of the mask: SIGINT (2) and SIGTERM (15) give 0x4002.
    const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
    const std::string proc = "/proc/" + std::to_string(pid);
    // Time is counted in sleeps of 2 ms, not by the clock, so the default allows 5000 looks, which
    // take longer on a busy machine.
    for (int waited = 0; waited < timeout_ms; waited += 2) {
        // Once the process is gone this is empty, neither field is found, and the loop runs on to
        // its false.
        const std::string status = read_file(proc + "/status");
        auto at = status.find("SigCgt:");
        auto state = status.find("State:");
        if (at != std::string::npos && state != std::string::npos) {
            // The mask is hexadecimal and follows the 7 characters of "SigCgt:"; both signals must
            // be in it, others may be.
            const unsigned long long caught = std::strtoull(status.c_str() + at + 7, nullptr, 16);
            const char st = status[status.find_first_not_of(" \t", state + 6)];
            if ((caught & wanted) == wanted && (!asleep || st == 'S')) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The reading end does not block, so shown() returns with what has arrived instead of waiting for
// more.
Terminal::Terminal() {
    if (::openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) | O_NONBLOCK);
}

Terminal::~Terminal() {
    if (writer >= 0) ::close(writer);
    ::close(reader);
}

// The -1 keeps the destructor from closing the same descriptor number twice.
void Terminal::close_writer() {
    ::close(writer);
    writer = -1;
}

// Adds what is new to the text kept so far; the reference is to that member, so a later call
// changes what it shows.
const std::string& Terminal::shown() {
    char buf[4096];
    for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

// The last match counts, since each redraw begins with a carriage return: after "\rruns: 3 of 40"
// and "\rruns: 12 of 40" the answer is 12, as atol stops at the space.
long Terminal::progress(const std::string& what) {
    const std::string& t = shown();
    const std::string head = "\r" + what + ": ";
    const auto at = t.rfind(head);
    return at == std::string::npos ? -1 : std::atol(t.c_str() + at + head.size());
}

// The condition is tried before the clock, so it is asked at least once even with a limit of 0.
bool wait_for(const std::function<bool()>& seen, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!seen()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::size_t lines_in(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::size_t n = 0;
    // The last block is usually short and makes read fail; gcount still lets it be counted, and
    // the next round gets 0 and ends. Text after the last newline adds nothing.
    for (char buf[1 << 16]; in.read(buf, sizeof buf) || in.gcount() > 0;)
        n += static_cast<std::size_t>(std::count(buf, buf + in.gcount(), '\n'));
    return n;
}

long long bytes_read(pid_t pid) {
    const std::string io = read_file("/proc/" + std::to_string(pid) + "/io");
    const auto at = io.find("rchar:");
    return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 6);
}

pid_t start_writer(const std::string& path, const std::string& head, const std::string& body, long times,
                   const std::string& tail) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_IGN);
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        // A write may take only part of the text, hence the loop. With SIGPIPE ignored, a vanished
        // reader shows as a failed write, and that is how a writer with `times` 0 ends, without
        // reaching its tail.
        auto put = [fd](const std::string& text) {
            for (std::size_t done = 0; done < text.size();) {
                ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n <= 0) ::_exit(0);  // the reader went away
                done += static_cast<std::size_t>(n);
            }
        };
        if (fd < 0) ::_exit(1);
        put(head);
        for (long k = 0; times == 0 || k < times; ++k) put(body);
        put(tail);
        ::_exit(0);
    }
    return pid;
}

// Also right for a writer that has already ended: its pid stays taken until the waitpid here reaps
// it.
void stop_writer(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::string fixture_profile() { return read_file(std::string(ASCENT_SOURCE_DIR) + "/tests/fixtures/s1.dat"); }

std::string shipped_profile() { return read_file(std::string(ASCENT_SOURCE_DIR) + "/data/s1.dat"); }

std::string mission_dir(const std::string& name, const std::string& profile) {
    std::string dir = scratch_dir(name);
    write_file(dir + "/s1.dat", profile);
    return dir;
}

// Empty fields are kept: "a,,b" gives three, "a," gives two, and an empty line gives one empty
// field.
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> f;
    std::size_t p = 0;
    for (std::size_t e; (e = line.find(',', p)) != std::string::npos; p = e + 1) f.push_back(line.substr(p, e - p));
    f.push_back(line.substr(p));
    return f;
}

// The whole text must be used up: "1.5 " and "+1.5" both fail. The failure does not stop the test,
// and the value returned is then whatever was parsed, or 0.
double full_number(const std::string& text) {
    double x = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), x);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << "not a number: " << text;
    return x;
}

// The flight state and reports hold pointers to members of this Rig, so it must stay where it was
// built. The profile and dialogue are still unset: answers() has to come before fly(). The data
// streams exist only with `to_file`, which data_file() needs.
Rig::Rig(bool to_file) {
    out = std::make_unique<TextOut>(std::make_unique<StringSink>(out_text));
    text_reports.out = out.get();
    con = std::make_unique<TextOut>(std::make_unique<StringSink>(con_text));
    text_reports.to_file = to_file;
    if (to_file) {
        for (int i = 0; i < 4; ++i) {
            data_text[i] = std::make_shared<std::string>();
            data[i] = std::make_unique<TextOut>(std::make_unique<StringSink>(data_text[i]));
            text_reports.data[i] = data[i].get();
        }
    }
    text_reports.files = &files;
    s.reports = &text_reports;
    s.air = &standard_atmosphere();
    s.track_maxima = to_file;
    s.helm = &helm;
}

void Rig::answers(const std::string& text, const std::string& profile_text) {
    in = std::make_unique<TextIn>(std::make_unique<StringSource>(text));
    // Built on the new input, so `in` has to be replaced first.
    dialogue = std::make_unique<Dialogue>(*in, *con, &text_reports);
    files.put("s1.dat", profile_text.empty() ? fixture_profile() : profile_text);
    profile.emplace(ThrustProfile::read(files, "s1.dat"));
    s.profile = &*profile;
}

MissionResult Rig::fly() { return fly_mission(s, *dialogue); }

// Only CR LF ends a line; a lone '\n' stays inside it. "a\r\n" gives one line, without an empty
// one after it, while "a\r\n\r\n" gives "a" and "".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::size_t p = 0;
    for (std::size_t e; (e = text.find("\r\n", p)) != std::string::npos; p = e + 2) v.push_back(text.substr(p, e - p));
    if (p < text.size()) v.push_back(text.substr(p));
    return v;
}

bool is_table_row(const std::string& line) {
    if (line.size() != 77) return false;
    for (char c : line)
        if (!(c == ' ' || c == '.' || c == '-' || (c >= '0' && c <= '9'))) return false;
    // Positions count from 0, so the last point, at 75, leaves one decimal in a row of 77.
    for (int p : {4, 11, 41, 48, 55, 65, 75})
        if (line[p] != '.') return false;
    return line.find('-') == std::string::npos || line.find_first_not_of('-') != std::string::npos;
}

// The flush brings text still held in the stream into the string before it is copied.
std::string Rig::text() {
    out->flush();
    return *out_text;
}

std::string Rig::data_file(int i) {
    data[i]->flush();
    return *data_text[i];
}

// Flushed first, or text written before the call could turn up after it. The prompts and data
// files are left as they are.
void Rig::clear() {
    out->flush();
    out_text->clear();
}

}  // namespace ascent::testing
