// Runs a program as its own child and reports the child's peak memory.
//
//   measured_run REPORT_FD MAX_OPEN_FILES PROGRAM [ARGS...]
//
// A process keeps the largest resident set of every memory it has had, the
// one it was forked with included: a program forked from a test process of
// 50 MB counts 50 MB whatever it takes itself. This small process, exec'd
// afresh, forks the program from its own few pages, writes the program's
// pid and then its ru_maxrss (kB) as lines to REPORT_FD, passes on SIGINT,
// SIGTERM and SIGHUP (the tests signal the program by its pid; these come
// from elsewhere), and ends as the program did: with its exit status, or
// killed by the same signal. MAX_OPEN_FILES > 0 limits the program's
// descriptors.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

pid_t child = -1;

extern "C" void pass_on(int sig) {
    if (child > 0) ::kill(child, sig);
}

void report(int fd, long value) {
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%ld\n", value);
    if (::write(fd, line, static_cast<std::size_t>(n)) != n) {
        // The test sees a report cut short and fails.
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 127;
    const int report_fd = std::atoi(argv[1]);
    const long max_open_files = std::atol(argv[2]);
    // The program must not be seen catching signals before it does so
    // itself (a test waits for that before it signals): it is forked with
    // the default actions, and the signals are held until this process
    // catches them.
    sigset_t passed;
    sigemptyset(&passed);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&passed, sig);
    ::sigprocmask(SIG_BLOCK, &passed, nullptr);
    child = ::fork();
    if (child < 0) return 127;
    if (child == 0) {
        ::sigprocmask(SIG_UNBLOCK, &passed, nullptr);
        // Killed with this process when a test gives up on it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(report_fd);
        if (max_open_files > 0) {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(max_open_files);
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(127);
        }
        ::execv(argv[3], argv + 3);
        ::_exit(127);
    }
    struct sigaction sa {};
    sa.sa_handler = pass_on;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    ::sigprocmask(SIG_UNBLOCK, &passed, nullptr);
    report(report_fd, child);
    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR) return 127;
    report(report_fd, usage.ru_maxrss);
    ::close(report_fd);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Killed: so is this process, without a core of its own.
    const struct rlimit no_core {};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const int sig = WTERMSIG(status);
    ::signal(sig, SIG_DFL);
    sigset_t all;
    sigemptyset(&all);
    sigaddset(&all, sig);
    ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
    ::raise(sig);
    return 128 + sig;
}
