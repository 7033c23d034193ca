#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "cli/plot.hpp"

#include "app/commands.hpp"
#include "formats/plot.hpp"
#include "formats/study_plot.hpp"
#include "app/failure_path.hpp"
#include "formats/session.hpp"
#include "io/failure.hpp"
#include "io/signals.hpp"

namespace ascent {

namespace {

// The first executable `name` on the PATH, as execvp would find it; empty
// when there is none.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/bin:/usr/bin";
    for (std::size_t p = 0;;) {
        const std::size_t e = std::min(dirs.find(':', p), dirs.size());
        const std::string dir = dirs.substr(p, e - p);
        const std::string file = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (::access(file.c_str(), X_OK) == 0) return file;
        if (e == dirs.size()) return {};
        p = e + 1;
    }
}

void say(Sink& err, const std::string& line) {
    const std::string text = "ascent plot: " + printable(line) + "\r\n";
    err.write(text.data(), text.size());
}

// Whether the first and last bytes gnuplot wrote make a whole picture of
// the look asked for: gnuplot ends with status 0 whatever became of it.
bool is_picture(const std::string& head, const std::string& tail, const PlotLook& look) {
    if (look.svg) {
        const std::size_t last = tail.find_last_not_of(" \t\r\n");
        return head.rfind("<?xml", 0) == 0 && last != std::string::npos && last >= 5 && tail.compare(last - 5, 6, "</svg>") == 0;
    }
    // The signature, an IHDR of the size asked for, and the IEND chunk.
    auto be32 = [&](std::size_t p) {
        unsigned v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(head[p + i]);
        return v;
    };
    static const char iend[] = "\0\0\0\0IEND\xae\x42\x60\x82";
    return head.size() >= 24 && head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && head.compare(12, 4, "IHDR") == 0 &&
           be32(16) == static_cast<unsigned>(look.width) && be32(20) == static_cast<unsigned>(look.height) &&
           tail.size() >= 12 && tail.compare(tail.size() - 12, 12, std::string(iend, 12)) == 0;
}

// gnuplot at work: the script goes to its standard input while the picture
// comes from its standard output into the file, so that every write of the
// picture is the program's own, checked as every other; a signal stops
// gnuplot at once.
class Gnuplot {
public:
    // Starts `program`; false when it could not be.
    bool start(const std::string& program) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return false;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        script_ = in[1];
        picture_ = out[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // What this program ignores, gnuplot must not.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGXFSZ}) sigaddset(&defaults, sig);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        // A group of its own: Ctrl-C at a terminal signals the whole
        // foreground group, and gnuplot would take it for the end of one
        // command and read the rest of the script as commands, each an
        // "invalid command" on standard error. This program stops it.
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        char* argv[] = {const_cast<char*>("gnuplot"), nullptr};
        const int failed = ::posix_spawn(&pid_, program.c_str(), &actions, &attr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(in[0]);
        ::close(out[1]);
        if (failed != 0) {
            pid_ = -1;
            return false;
        }
        ::fcntl(script_, F_SETFL, O_NONBLOCK);
        return true;
    }
    ~Gnuplot() {
        close_fd(script_);
        close_fd(picture_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // The script; what gnuplot draws meanwhile goes to `out`.
    void draw(const std::vector<PlotRun>& runs, const PlotLook& look, Sink& out) {
        out_ = &out;
        TextOut script(std::make_unique<Forward>(*this));
        write_gnuplot_script(script, runs, look);
        script.flush();
        close_fd(script_);
        while (picture_ >= 0) pump(nullptr, 0);
    }
    // gnuplot's wait status, once its output has ended.
    int finish() {
        int status = 0;
        for (;;) {
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_ || (r < 0 && errno != EINTR)) break;
            check_interrupt();
            ::poll(nullptr, 0, 10);
        }
        pid_ = -1;
        return status;
    }
    const std::string& head() const { return head_; }
    const std::string& tail() const { return tail_; }

private:
    // Gives gnuplot the script; what is left when it stops reading is dropped.
    void write(const char* data, std::size_t size) {
        while (size > 0 && script_ >= 0) {
            const std::size_t n = pump(data, size);
            data += n;
            size -= n;
        }
    }
    // The script's sink, as TextOut owns the sink it writes to.
    struct Forward : Sink {
        explicit Forward(Gnuplot& g) : g(g) {}
        void write(const char* data, std::size_t size) override { g.write(data, size); }
        Gnuplot& g;
    };

    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // Waits until the script can take bytes or the picture gives some, a
    // tenth of a second at most between looks at the signal flag; returns
    // how many bytes of `data` went to gnuplot.
    std::size_t pump(const char* data, std::size_t size) {
        pollfd p[2] = {{picture_, POLLIN, 0}, {size > 0 ? script_ : -1, POLLOUT, 0}};
        const int ready = ::poll(p, 2, 100);
        check_interrupt();
        if (ready <= 0) return 0;
        if (p[0].revents != 0) {
            char buf[1 << 16];
            const ssize_t n = ::read(picture_, buf, sizeof buf);
            if (n > 0) {
                keep(buf, static_cast<std::size_t>(n));
                out_->write(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close_fd(picture_);
            }
        }
        if (p[1].revents == 0) return 0;
        const ssize_t n = ::write(script_, data, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        // gnuplot stopped reading: its status says why.
        if (errno != EINTR && errno != EAGAIN) close_fd(script_);
        return 0;
    }
    void keep(const char* data, std::size_t n) {
        if (head_.size() < 24) head_.append(data, std::min(n, 24 - head_.size()));
        tail_.append(data, n);
        if (tail_.size() > 64) tail_.erase(0, tail_.size() - 64);
    }

    pid_t pid_ = -1;
    int script_ = -1, picture_ = -1;
    Sink* out_ = nullptr;
    std::string head_, tail_;
};

}  // namespace

int run_plot(const PlotOptions& o, CommandIo& io) {
    return with_failure_path(io.err, [] {}, [&] {
        const std::string gnuplot_path = on_path("gnuplot");
        if (gnuplot_path.empty()) {
            say(io.err, "gnuplot is not on the PATH; install it (Debian: apt-get install gnuplot-nox)");
            return 1;
        }
        PlotLook look;
        look.out = o.out;
        look.svg = picture_format(o.out) == PictureFormat::svg;
        if (!parse_size(o.size, look.width, look.height)) {
            say(io.err, "--size must be WIDTHxHEIGHT, each from 100 to 10000, not " + o.size);
            return 1;
        }
        std::vector<std::string> inputs;
        std::vector<PlotRun> runs;
        if (!o.sweep.empty() || !o.dispersions.empty()) {
            const bool sweep = !o.sweep.empty();
            inputs.push_back(sweep ? o.sweep : o.dispersions);
            look.script = study_script(io.files, inputs.back(), sweep ? StudyKind::sweep : StudyKind::dispersions);
            look.title = (sweep ? "Sweep of " : "Dispersions of ") + inputs.back();
        } else if (o.csv.size() == 1) {
            runs = runs_from_csv(io.files, o.csv[0]);
            inputs.push_back(o.csv[0]);
            look.title = "Trajectory of " + o.csv[0];
        } else if (!o.csv.empty()) {
            // Overlaid, each named in the legend by its file.
            look.title = "Trajectories of ";
            for (std::size_t i = 0; i < o.csv.size(); ++i) {
                PlotRun run = runs_from_csv(io.files, o.csv[i]).front();
                run.name = o.csv[i];
                runs.push_back(std::move(run));
                look.title += (i == 0 ? "" : i + 1 == o.csv.size() ? " and " : ", ") + o.csv[i];
                inputs.push_back(o.csv[i]);
            }
        } else {
            try {
                runs = runs_from_data_files(io.files, o.data);
            } catch (const IoError& e) {
                // Run in the wrong folder, or before any dialogue: say where
                // the files were looked for, and what else plot draws.
                if (e.code() != file_not_found || io.files.folder().empty()) throw;
                throw IoError(e.code(), std::string(e.what()) + " (in " + io.files.folder() +
                                            "); plot draws the data files of a dialogue, or a trajectory given with --csv FILE");
            }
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
        for (const std::string& in : inputs)
            if (io.files.same_file(o.out, in))
                throw IoError(access_denied, "File access denied: " + o.out + " is the input " + in);
        if (o.out.find_first_of("\r\n") != std::string::npos)
            throw IoError(path_not_found, "Path not found: invalid file name");
        refuse_own_file(io.files, o.out, "s1.dat", io.vehicle_file);
        look.out.clear();  // gnuplot draws on its standard output
        // Made here, so that a bad name is reported as every other file's;
        // only a whole picture is left behind.
        auto picture = io.files.create(o.out);
        bool whole = false;
        struct Leftover {
            Files& files;
            const std::string& name;
            const bool& whole;
            ~Leftover() {
                if (!whole) files.remove_written(name);
            }
        } leftover{io.files, o.out, whole};
        Gnuplot gnuplot;
        if (!gnuplot.start(gnuplot_path)) {
            say(io.err, "could not start " + gnuplot_path + "; " + o.out + " is not written");
            return 1;
        }
        gnuplot.draw(runs, look, *picture);
        const int status = gnuplot.finish();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            say(io.err, "gnuplot failed (" +
                            (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                               : "signal " + std::to_string(WTERMSIG(status))) +
                            "); " + o.out + " is not written");
            return 1;
        }
        if (!is_picture(gnuplot.head(), gnuplot.tail(), look)) {
            say(io.err, "gnuplot drew no whole picture; " + o.out + " is not written");
            return 1;
        }
        picture->close();
        whole = true;
        return 0;
    });
}

}  // namespace ascent
