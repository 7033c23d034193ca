/*
 * Draws a picture by feeding a script to gnuplot through a pipe. run_plot finds the program, reads
 * the inputs into runs or a ready script, checks and creates the output file, then lets
 * run_gnuplot start the child and wait for it. The order matters: nothing is created until the
 * inputs are read and known to differ from the output, and a failed drawing removes the file
 * again. It returns 0 for a finished picture and 1 where gnuplot or the size fails.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "front/commands.hpp"
#include "front/plot.hpp"
#include "front/study_plot.hpp"
#include "front/program.hpp"
#include "io/failure.hpp"
#include "io/signals.hpp"

namespace ascent {

namespace {

// The first executable `name` on the PATH, as execvp would find it; empty
// when there is none.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Used when PATH is not set at all; a PATH that is set but empty means the current folder.
    const std::string dirs = path != nullptr ? path : "/bin:/usr/bin";
    for (std::size_t p = 0;;) {
        // The last entry ends at the end of the string, which also stops the loop below.
        const std::size_t e = std::min(dirs.find(':', p), dirs.size());
        const std::string dir = dirs.substr(p, e - p);
        // An empty entry stands for the current folder, so /usr/bin::/bin tries ./gnuplot second.
        const std::string file = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (::access(file.c_str(), X_OK) == 0) return file;
        if (e == dirs.size()) return {};
        p = e + 1;
    }
}

void say(Sink& err, const std::string& line) {
    const std::string text = "ascent plot: " + line + "\r\n";
    err.write(text.data(), text.size());
}

// Letter case counts: a picture named a.SVG is drawn as PNG.
bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Runs gnuplot on the script; returns its wait status, or -1 when it could
// not be started.
int run_gnuplot(const std::string& program, const std::vector<PlotRun>& runs, const PlotLook& look) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    // The child reads the script as its standard input. It must close its own copy of the write
    // end, or gnuplot would never see the end of the script. It leaves by _exit, so that buffers
    // copied from the parent are not written twice.
    if (pid == 0) {
        ::dup2(fds[0], 0);
        ::dup2(2, 1);  // standard output stays the program's own
        ::close(fds[0]);
        ::close(fds[1]);
        // main ignores this signal, and an ignored signal stays ignored across exec, so the
        // default is restored for gnuplot.
        std::signal(SIGPIPE, SIG_DFL);
        ::execl(program.c_str(), "gnuplot", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[0]);
    try {
        // A gnuplot that stops reading early says why on standard error;
        // its status tells the rest.
        TextOut script(descriptor_sink(fds[1], "gnuplot"));
        write_gnuplot_script(script, runs, look);
        // Flushed inside the try, so that a write error on the last buffered part is caught here
        // as well.
        script.flush();
    } catch (const IoError&) {
    }
    ::close(fds[1]);
    int status = 0;
    // A signal can break off the wait; it is repeated, so that the child is collected and its
    // status is real.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

int run_plot(const PlotOptions& o, CommandIo& io) {
    return with_failure_path(io.err, [] {}, [&] {
        // Looked for first: without gnuplot no input is read and no output file is touched.
        const std::string gnuplot = on_path("gnuplot");
        if (gnuplot.empty()) {
            say(io.err, "gnuplot is not on the PATH; install it (Debian: apt-get install gnuplot-nox)");
            return 1;
        }
        PlotLook look;
        look.out = o.out;
        look.svg = ends_with(o.out, ".svg");
        // Fills width and height; the size arrives as text even where the command line has already
        // checked it.
        if (!parse_size(o.size, look.width, look.height)) {
            say(io.err, "--size must be WIDTHxHEIGHT, each from 100 to 10000, not " + o.size);
            return 1;
        }
        std::vector<std::string> inputs;
        std::vector<PlotRun> runs;
        if (!o.sweep.empty() || !o.dispersions.empty()) {
            // A study's table goes before a trajectory and that before the data files; of the two
            // studies the sweep wins. For a study runs stays empty and the drawing comes from
            // look.script.
            const bool sweep = !o.sweep.empty();
            inputs.push_back(sweep ? o.sweep : o.dispersions);
            look.script = study_script(io.files, inputs.back(), sweep ? StudyKind::sweep : StudyKind::dispersions);
            look.title = (sweep ? "Sweep of " : "Dispersions of ") + inputs.back();
        } else if (!o.csv.empty()) {
            runs = runs_from_csv(io.files, o.csv);
            inputs.push_back(o.csv);
            look.title = "Trajectory of " + o.csv;
        } else {
            runs = runs_from_data_files(io.files, o.data);
            // The plain names are kept for the current folder, so that messages say speed.dat and
            // not ./speed.dat.
            for (const char* n : {"speed.dat", "height.dat", "accel.dat", "dynpres.dat"})
                inputs.push_back(o.data == "." ? std::string(n) : o.data + "/" + n);
            look.title = std::to_string(runs.size()) + (runs.size() == 1 ? " run" : " runs");
            if (!o.session.empty()) {
                add_session(runs, io.files, o.session);
                inputs.push_back(o.session);
                look.title += " of " + o.session;
            } else {
                look.title += o.data == "." ? " of the data files" : " of the data files in " + o.data;
            }
        }
        if (!o.title.empty()) look.title = o.title;
        // Must come before create, which would empty an input that is also named as the output.
        for (const std::string& in : inputs)
            if (io.files.same_file(o.out, in))
                throw IoError(access_denied, "File access denied: " + o.out + " is the input " + in);
        // gnuplot takes its commands line by line, so a name with a line break is refused before
        // the file is made.
        if (o.out.find_first_of("\r\n") != std::string::npos)
            throw IoError(path_not_found, "Path not found: invalid file name");
        // Made here, so that a bad name is reported as every other file's.
        io.files.create(o.out)->close();

        const int status = run_gnuplot(gnuplot, runs, look);
        // Comes before the status is judged, since an interrupt typed at the terminal reaches
        // gnuplot too.
        check_interrupt();
        if (status < 0) {
            say(io.err, "could not start " + gnuplot);
            return 1;
        }
        // A child that could not become gnuplot ends here as well, with exit status 127.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            // No half-drawn picture is left to be taken for a whole one.
            ::unlink(o.out.c_str());
            say(io.err, "gnuplot failed (" +
                            (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                               : "signal " + std::to_string(WTERMSIG(status))) +
                            "); " + o.out + " is not written");
            return 1;
        }
        return 0;
    });
}

}  // namespace ascent
