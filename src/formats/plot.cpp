/*
 * Reads flown trajectories back from text and writes the gnuplot script that draws them. Runs come
 * either from a CSV file, which holds one, or from four parallel data files, which can hold
 * several; add_session then adds turn times, angles and separations from the output file to runs
 * already read, matching them by position. All of it meets in PlotRun, which write_gnuplot_script
 * prints as inline data blocks followed by a stack of panels over one time axis. Input is checked
 * as it is read, and whatever is malformed or over a limit ends in an IoError naming the file.
 */
#include "formats/plot.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "io/csv.hpp"
#include "io/shortest.hpp"
#include "io/failure.hpp"
#include "io/signals.hpp"
#include "io/text_in.hpp"
#include "phases/pilot.hpp"

namespace ascent {

namespace {

// Characters of one line, its line end not counted, as for_each_line enforces it. The message
// there spells the limit out as 64 KiB, so the two change together.
constexpr std::size_t max_line = 1 << 16;
// What this program writes is far smaller; a larger input is refused before
// it fills the memory.
constexpr std::size_t max_input = std::size_t{64} << 20;  // bytes of a file, line ends too
constexpr std::size_t max_rows = 1000000;                // of a trajectory or a data file
// Limits the CSV header only; the rows after it are read against the header's own number of
// fields.
constexpr std::size_t max_columns = 64;
constexpr std::size_t max_events = 10000;                // separations marked, of a file
constexpr std::size_t max_label = 64;                    // characters of one's label

IoError bad(const std::string& name, long line, const std::string& why) {
    return data_error(name + (line > 0 ? " line " + std::to_string(line) : "") + ": " + why);
}

// A file given no further than max_input bytes, whatever it holds.
class Bounded : public Source {
public:
    Bounded(std::unique_ptr<Source> in, std::string name) : in_(std::move(in)), name_(std::move(name)) {}
    std::size_t read(char* data, std::size_t size) override {
        const std::size_t n = in_->read(data, size);
        // Counted after each read, so the total can pass the limit by at most one buffer before
        // the input is refused; exactly 67108864 bytes still pass. The wording repeats max_input
        // by hand.
        if ((total_ += n) > max_input) throw bad(name_, 0, "larger than 64 MiB");
        return n;
    }
    void close() override { in_->close(); }

private:
    std::unique_ptr<Source> in_;
    std::string name_;
    std::size_t total_ = 0;
};

// Hands each line of the file to `on_line` with its number, as it is read.
template <class OnLine>
void for_each_line(Files& files, const std::string& name, OnLine on_line) {
    TextIn in(std::make_unique<Bounded>(files.open(name), name));
    std::string line;
    long number = 0;
    // The outer loop fetches the first character of a line and the inner one the rest, so a final
    // line end does not produce an extra empty line: "a\n" and "a" both give one line, "a\n\n"
    // gives two. After a last line without its line end, get() is called once more and must report
    // the end again.
    for (int c = in.get(); c >= 0; c = in.get()) {
        line.clear();
        ++number;
        for (; c >= 0 && c != '\n'; c = in.get()) {
            if (line.size() == max_line) throw bad(name, number, "a line longer than 64 KiB");
            line.push_back(static_cast<char>(c));
        }
        on_line(line, number);
    }
    in.close();
}

void add_event(std::vector<PlotEvent>& events, double t, const std::string& label, const std::string& name, long line) {
    // Checked before the event is added, so the list never grows past the limit.
    if (events.size() == max_events) throw bad(name, line, "more than " + std::to_string(max_events) + " separations");
    events.push_back({t, label.substr(0, max_label)});
}


double number_in(std::string_view text, const std::string& name, long line) {
    double x = 0;
    if (!parse_real(text, x)) throw bad(name, line, "\"" + std::string(text) + "\" is not a number");
    return x;
}

// Keeps the event's name and drops the figures after it: "Core separation! Delta-V = 9" becomes
// "Core separation". Text without an exclamation mark is kept whole.
std::string label_of(const std::string& text) {
    std::size_t bang = text.find('!');
    return bang == std::string::npos ? text : text.substr(0, bang);
}

// A step back undoes the step before it, which overshot an event: both are
// left out, so that every run is drawn forward in time.
void add_point(PlotRun& run, const PlotPoint& p, bool back) {
    // With points at 10 and 11 s, a step back to 10.4 s removes the one at 11 and is not added
    // itself; the run goes on from 10. A point at exactly the time stepped back to stays, since
    // only later ones go.
    if (!back) {
        run.points.push_back(p);
        return;
    }
    while (!run.points.empty() && run.points.back().t > p.t) run.points.pop_back();
}

// Text for a single-quoted gnuplot string, where only '' is special; line
// breaks would end the command.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        // Doubling keeps the string open: it's becomes 'it''s'.
        if (c == '\'')
            q += "''";
        else
            q += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return q + "'";
}

// A table row of the output file: 77 characters, the decimal points of its
// real columns in place.
bool is_row(const std::string& line) {
    // The sum of the column widths DialogueText::pad_row prints. A figure too wide for its column
    // lengthens the line, which then no longer counts as a row.
    if (line.size() != 77) return false;
    // Positions count from 0. The first column is 7 wide with two decimals, which puts its point
    // at 4; the second ends at 13 with one decimal, which puts it at 11. Positions 13 to 36 hold
    // the whole-number columns and have no point to check.
    for (int p : {4, 11, 41, 48, 55, 65, 75})
        if (line[p] != '.') return false;
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '.' || c == '-' || std::isdigit(static_cast<unsigned char>(c)); });
}

// "Turn time (s)?  3.000" and the like: the answer after the prompt.
bool answer_after(const std::string& line, std::string_view prompt, double& value) {
    // A search with rfind from position 0 can only match at the start, so this is a prefix test
    // that does not scan the line.
    if (line.rfind(prompt, 0) != 0) return false;
    std::string_view f[2];
    // There is room for two fields so that a second word after the number shows up in the count
    // and the line is not taken for an answer.
    return blank_fields(std::string_view(line).substr(prompt.size()), f, 2) == 1 && parse_real(f[0], value);
}

}  // namespace

bool is_staging_event(const std::string& text) {
    std::string lower = text;
    // The cast matters for bytes above 127: as a negative char they would be outside what tolower
    // accepts.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The booster's message has always been spelt so.
    return lower.find("separation") != std::string::npos || lower.find("seperation") != std::string::npos;
}

std::vector<PlotRun> runs_from_csv(Files& files, const std::string& name) {
    Bounded source(files.open(name), name);
    CsvReader reader(source, name);
    std::vector<std::string> header, r;
    // The header has to be read first, since the column positions and the field limit of later
    // rows come from it.
    if (!reader.next(header, max_columns)) throw bad(name, 0, "no header row");
    auto column = [&](const char* c) {
        auto it = std::find(header.begin(), header.end(), c);
        // A required column stops the reading here, so the indices below are valid for any row as
        // long as the header.
        if (it == header.end()) throw bad(name, 1, std::string("no column ") + c);
        return static_cast<std::size_t>(it - header.begin());
    };
    const std::size_t t = column("t_s"), kind = column("kind"), h = column("h0_m"), v = column("vi_mps"),
                      a = column("a_mps2"), q = column("Pq_pa"), event = column("event");
    PlotRun run;
    // Written only for a vehicle that sets a throttle or an attitude: drawn when there.
    auto optional_column = [&](const char* c) {
        auto it = std::find(header.begin(), header.end(), c);
        // An absent column gives header.size(), one past the last index. It must not be used to
        // index a row; the has_ flags taken from it guard each use.
        return static_cast<std::size_t>(it - header.begin());
    };
    const std::size_t throttle = optional_column("throttle"), attitude = optional_column("attitude_deg");
    run.has_throttle = throttle < header.size();
    run.has_attitude = attitude < header.size();
    std::size_t rows = 0;
    while (reader.next(r, header.size())) {
        const long line = reader.line();
        if (++rows > max_rows) throw bad(name, line, "more than " + std::to_string(max_rows) + " rows");
        // Has to come before any r[...]: the column indices are valid only for a row as long as
        // the header.
        if (r.size() != header.size()) throw bad(name, line, "not as many fields as the header");
        const double time = number_in(r[t], name, line);
        // Splits the field at "; ". For "A; B" the first pass has p = 0 and e = 1, the next p = 3
        // and e = 4, and p = 6 ends the loop. An empty field is not entered at all. Events are
        // collected whatever the row's kind, so one on a step back is marked although its point is
        // not drawn.
        for (std::size_t p = 0, e; p < r[event].size(); p = e + 2) {
            e = std::min(r[event].find("; ", p), r[event].size());
            const std::string text = r[event].substr(p, e - p);
            if (is_staging_event(text)) add_event(run.events, time, label_of(text), name, line);
        }
        // Metres, metres per second and pascals are divided by 1000 here; the acceleration stays
        // in m/s².
        PlotPoint point{time, number_in(r[h], name, line) / 1000, number_in(r[v], name, line) / 1000,
                        number_in(r[a], name, line), number_in(r[q], name, line) / 1000};
        if (run.has_throttle) point.throttle = number_in(r[throttle], name, line);
        if (run.has_attitude) point.attitude_deg = number_in(r[attitude], name, line);
        add_point(run, point, r[kind] == "back");
    }
    source.close();
    // Reached by a file with only a header, and also when the steps back have removed every point.
    if (run.points.empty()) throw bad(name, 0, "no rows");
    return {run};
}

namespace {

struct Sample {
    double t, value;
};

// The time and value of each line of a data file, read as it comes: a bad
// line is refused before the rest of the file is read.
std::vector<Sample> samples_of(Files& files, const std::string& path) {
    std::vector<Sample> samples;
    for_each_line(files, path, [&](const std::string& text, long line) {
        if (samples.size() == max_rows) throw bad(path, line, "more than " + std::to_string(max_rows) + " lines");
        std::string_view fields[3];
        std::size_t n = blank_fields(text, fields, 3);
        // From 1000 s on, a time of seven characters and two decimals can
        // run into the value.
        if (n == 1) {
            // "1000.0012.345" has its first point at 4, so the time is the 7 characters "1000.00"
            // and the value "12.345". A lone "1000.00" has nothing after its two decimals, stays
            // one field and is refused below.
            const std::size_t point = fields[0].find('.');
            if (point != std::string_view::npos && point + 3 < fields[0].size()) {
                // The value is cut out first, because the next line shortens the field it is taken
                // from.
                fields[1] = fields[0].substr(point + 3);
                fields[0] = fields[0].substr(0, point + 3);
                n = 2;
            }
        }
        if (n != 2) throw bad(path, line, "not a time and a value");
        samples.push_back({number_in(fields[0], path, line), number_in(fields[1], path, line)});
    });
    return samples;
}

}  // namespace

std::vector<PlotRun> runs_from_data_files(Files& files, const std::string& folder) {
    // The order fixes the index used for value[] below: 0 speed, 1 height, 2 acceleration, 3
    // dynamic pressure.
    const char* names[4] = {"speed.dat", "height.dat", "accel.dat", "dynpres.dat"};
    std::vector<std::string> paths;
    std::vector<std::vector<Sample>> samples;
    for (const char* n : names) {
        paths.push_back(folder.empty() || folder == "." ? std::string(n) : folder + "/" + n);
        samples.push_back(samples_of(files, paths.back()));
    }
    // Equal lengths are established before the loop below, which uses one index for all four
    // lists.
    for (int f = 1; f < 4; ++f)
        if (samples[f].size() != samples[0].size())
            throw bad(paths[f], 0, std::to_string(samples[f].size()) + " lines, " + paths[0] + " has " +
                                       std::to_string(samples[0].size()));
    std::vector<PlotRun> runs;
    double previous = 0, start = 0;
    for (std::size_t i = 0; i < samples[0].size(); ++i) {
        const long line = static_cast<long>(i) + 1;
        const double t = samples[0][i].t;
        double value[4];
        for (int f = 0; f < 4; ++f) {
            if (samples[f][i].t != t) throw bad(paths[f], line, "the time differs from " + paths[0] + "'s");
            value[f] = samples[f][i].value;
        }
        // Every run starts at the same time after liftoff; within a run no
        // step goes back that far.
        const bool new_run = runs.empty() || t <= start;
        const bool back = !new_run && t < previous;
        // Follows steps back as well: after 11 and 10.4, a 10.8 is a step forward again, which it
        // would not be against the highest time so far.
        previous = t;
        if (new_run) {
            runs.emplace_back();
            start = t;
        }
        // Height goes before speed in a PlotPoint, hence value[1] before value[0]. Nothing is
        // scaled, unlike in runs_from_csv: the figures are plotted as they stand in the files.
        add_point(runs.back(), {t, value[1], value[0], value[2], value[3]}, back);
    }
    if (runs.empty()) throw bad(paths[0], 0, "no rows");
    return runs;
}

// Call it after runs_from_data_files, with the runs it returned: the n-th run flown in the output
// file is matched to the n-th run there. `runs` is changed only after the whole file has passed
// its checks, so a refused file leaves it as it was.
void add_session(std::vector<PlotRun>& runs, Files& files, const std::string& name) {
    struct SessionRun {
        double turn = 0, maxa = 0;
        bool has_maxa = false, has_rows = false;
        double last_t = 0;
        std::vector<PlotEvent> events;
    };
    std::vector<SessionRun> found;
    std::size_t events = 0;
    bool open = false;
    for_each_line(files, name, [&](const std::string& line, long number) {
        double value = 0;
        if (answer_after(line, turn_time_prompt, value)) {
            // A turn time opens a run, and one that never got a table row was not flown and leaves
            // no trace in the data files. It is dropped when the next turn time or the end of the
            // file comes, which keeps the two lists in step.
            if (open && !found.back().has_rows) found.pop_back();
            // Each run with rows left its rows in the data files.
            if (found.size() > runs.size())
                throw bad(name, number, "more runs flown than the data files hold (" + std::to_string(runs.size()) + ")");
            found.push_back({});
            found.back().turn = value;
            open = true;
        } else if (!open) {
            // Whatever stands before the first turn time belongs to no run.
            return;
        } else if (answer_after(line, maxa_prompt, value)) {
            found.back().maxa = value;
            found.back().has_maxa = true;
        } else if (is_row(line)) {
            found.back().has_rows = true;
            std::string_view t;
            blank_fields(line, &t, 1);  // a row has fields
            // Event lines carry no time of their own, so they are marked at the time of the last
            // row before them. That is why an event counts only once its run has rows.
            found.back().last_t = number_in(t, name, number);
        } else if (found.back().has_rows && is_staging_event(line)) {
            // Counts over all runs of the file, not for each run. Runs dropped for having no rows
            // cannot have added to it.
            if (++events > max_events) throw bad(name, number, "more than " + std::to_string(max_events) + " separations");
            found.back().events.push_back({found.back().last_t, label_of(line).substr(0, max_label)});
        }
    });
    if (open && !found.back().has_rows) found.pop_back();
    // Fewer runs than the data files hold is refused too, since matching by position would then
    // label the wrong curves.
    if (found.size() != runs.size())
        throw bad(name, 0, std::to_string(found.size()) + " runs flown, the data files hold " + std::to_string(runs.size()));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].turn_time_s = found[i].turn;
        runs[i].maxa_deg = found[i].maxa;
        runs[i].has_maxa = found[i].has_maxa;
        runs[i].events = found[i].events;
    }
}

PictureFormat picture_format(const std::string& name) {
    // Taking the smaller of 4 and the length keeps the subtraction from wrapping round on a short
    // name. Case does not matter: "a.PNG" is a png.
    std::string end = name.substr(name.size() - std::min<std::size_t>(4, name.size()));
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png" ? PictureFormat::png : end == ".svg" ? PictureFormat::svg : PictureFormat::none;
}

bool parse_size(const std::string& text, int& width, int& height) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    auto dimension = [](std::string_view s, int& n) {
        // Five digits at most keep stoi within an int, and digits only rules out signs, blanks and
        // a second x, so "1200x800x2" fails.
        if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        n = std::stoi(std::string(s));
        return n >= 100 && n <= 10000;
    };
    // "1200x800" gives 1200 and 800, each of which must lie from 100 to 10000. The outputs can be
    // written even when the result is false, so they count only on true.
    return dimension(std::string_view(text).substr(0, x), width) && dimension(std::string_view(text).substr(x + 1), height);
}

std::string gnuplot_quoted(const std::string& text) { return quoted(text); }

void write_gnuplot_terminal(TextOut& out, const PlotLook& look) {
    auto line = [&](const std::string& text) { out.text(text).byte('\n'); };
    const std::string size = std::to_string(look.width) + "," + std::to_string(look.height);
    // Without enhanced text, underscores and carets in titles and labels print as they are instead
    // of as subscripts and superscripts.
    if (look.svg)
        line("set terminal svg size " + size + " dynamic noenhanced font 'Sans,12' background rgb 'white'");
    else
        line("set terminal pngcairo size " + size + " noenhanced font 'Sans,11'");
    // The axis titles and run names below hold UTF-8 bytes for the squared and degree signs.
    line("set encoding utf8");
    if (!look.out.empty()) line("set output " + quoted(look.out));
}

void write_gnuplot_script(TextOut& out, const std::vector<PlotRun>& runs, const PlotLook& look) {
    // A script of the look's own replaces everything below, the terminal lines included, so it has
    // to write those itself.
    if (look.script) {
        look.script(out, look);
        return;
    }
    auto line = [&](const std::string& text) { out.text(text).byte('\n'); };
    write_gnuplot_terminal(out, look);

    // A throttle and an attitude get panels of their own when some run has them.
    bool throttle = false, attitude = false;
    for (const PlotRun& run : runs) {
        throttle = throttle || run.has_throttle;
        attitude = attitude || run.has_attitude;
    }
    double t_max = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        // Blocks are numbered from 1, the same number the plot commands use for the block's name
        // and for the line colour.
        line("$run" + std::to_string(r + 1) + " << EOD");
        for (const PlotPoint& p : runs[r].points) {
            // The order of the fields is the column order the panels refer to: 1 time, 2 height, 3
            // speed, 4 acceleration, 5 pressure, then throttle and attitude when drawn. Every run
            // gets the same columns, so one without a throttle still needs its place filled.
            out.shortest(p.t).byte(' ').shortest(p.h_km).byte(' ').shortest(p.v_kmps).byte(' ');
            out.shortest(p.a_mps2).byte(' ').shortest(p.q_kpa);
            // gnuplot leaves NaN out of a line.
            if (throttle) out.byte(' ').text(std::isnan(p.throttle) ? "NaN" : shortest_text(p.throttle));
            if (attitude) out.byte(' ').text(std::isnan(p.attitude_deg) ? "NaN" : shortest_text(p.attitude_deg));
            out.byte('\n');
            t_max = std::max(t_max, p.t);
        }
        line("EOD");
    }

    // Margins in pixels, so that the tick labels and axis titles fit at any size.
    const double w = look.width, h = look.height;
    struct Panel {
        const char* ylabel;
        int column;
    };
    std::vector<Panel> panels = {{"\"Altitude\\n(km)\"", 2},
                                 {"\"Inertial speed\\n(km/s)\"", 3},
                                 {"\"Thrust acceleration\\n(m/s\xc2\xb2)\"", 4},
                                 {"\"Dynamic pressure\\n(kPa)\"", 5}};
    if (throttle) panels.push_back({"\"Throttle\"", 6});
    // The attitude is the seventh column only behind a throttle; without one it moves up to the
    // sixth.
    if (attitude) panels.push_back({"\"Attitude\\n(deg)\"", throttle ? 7 : 6});
    const int last = static_cast<int>(panels.size()) - 1;
    out.text("set multiplot layout ").text(std::to_string(panels.size())).text(",1 title ").text(quoted(look.title)).text(" font ',13' margins ");
    // Left, right, bottom and top as fractions of the picture. At 1200 by 800 they are 0.0800,
    // 0.9817, 0.0725 and 0.9400, and the gap between panels is 0.0150.
    out.real(96 / w, 1, 4).byte(',').real(1 - 22 / w, 1, 4).byte(',').real(58 / h, 1, 4).byte(',').real(1 - 48 / h, 1, 4);
    out.text(" spacing 0,").real(12 / h, 1, 4).byte('\n');
    line("set grid xtics ytics mxtics lc rgb '#dddddd' lw 1");
    line("set mxtics 5");
    // Falls back to 1 when no point lies after 0, as the range would otherwise be empty.
    out.text("set xrange [0:").shortest(t_max > 0 ? t_max : 1).text("]").byte('\n');
    line("set yrange [0:*]");
    line("set border lc rgb '#444444'");
    line("set tics textcolor rgb '#222222'");
    // Hides the time labels on the upper panels; the last panel sets the format again.
    line("set format x ''");
    // The separations of every run as dashed lines in its colour, named
    // once, on the top panel, for the first run that has them.
    for (std::size_t r = 0; r < runs.size(); ++r)
        for (const PlotEvent& e : runs[r].events) {
            // Graph coordinates 0 and 1 run the line over the full height of a panel, whatever its
            // scale. The arrows are never unset, so they appear on each panel.
            out.text("set arrow from ").shortest(e.t).text(", graph 0 to ").shortest(e.t);
            out.text(", graph 1 nohead front dashtype 2 lw 1.2 lc ").text(std::to_string(r + 1)).byte('\n');
        }
    line("set style textbox opaque noborder margins 0.5,0.5");
    for (const PlotRun& run : runs) {
        if (run.events.empty()) continue;
        for (const PlotEvent& e : run.events) {
            out.text("set label ").text(quoted(e.label)).text(" at ").shortest(e.t);
            out.text(", graph 0.96 rotate by 90 right offset char 1.1,0 front boxed font ',9' textcolor rgb '#444444'").byte('\n');
        }
        // Stops after the first run with events; other runs' names would be printed over these.
        break;
    }

    // A single run without a turn time has nothing to be told apart by, so it gets no key.
    const bool keyed = runs.size() > 1 || (!runs.empty() && runs[0].turn_time_s > 0);
    for (int p = 0; p <= last; ++p) {
        line(std::string("set ylabel ") + panels[p].ylabel);
        if (p == last) {
            line("set format x '%g'");
            line("set xlabel 'Time since ignition (s)'");
        }
        // The key where the air has thinned to nothing.
        if (p == last && keyed)
            line("set key top right opaque box lc rgb '#bbbbbb' samplen 2");
        else
            line("unset key");
        out.text("plot");
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const PlotRun& run = runs[r];
            const std::string n = std::to_string(r + 1);
            out.text(r > 0 ? ", $run" : " $run").text(n).text(" using 1:").text(std::to_string(panels[p].column));
            out.text(" with lines lw 1.6 lc ").text(n).text(" title ");
            // A given name replaces the generated one. That is pieced together without quoted()
            // because it holds only numbers and fixed text, for example 'run 1: turn 3 s, maxa
            // 5°'.
            if (!run.name.empty()) {
                out.text(quoted(run.name));
                continue;
            }
            out.text("'run ").text(n);
            if (run.turn_time_s > 0) out.text(": turn ").shortest(run.turn_time_s).text(" s");
            if (run.has_maxa) out.text(", maxa ").shortest(run.maxa_deg).text("\xc2\xb0");
            out.text("'");
        }
        out.byte('\n');
        // Labels stay in force for later plots until unset, so they are removed once the top panel
        // is drawn.
        if (p == 0) line("unset label");
    }
    line("unset multiplot");
    // With no name given, this closes the picture file, which completes it; it has to follow the
    // end of the multiplot.
    line("set output");
}

}  // namespace ascent
