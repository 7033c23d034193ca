/*
 * Turns the CSV of a finished study into a gnuplot script, in two stages. study_script reads and
 * checks the whole file at once and returns a function that holds the numbers; calling that
 * function writes the script, so bad input shows before any script text is written. Both kinds of
 * study go through read_columns, which returns one vector per wanted column, in the order asked
 * for. The script writers depend on that order: they address columns by position, and so do the
 * gnuplot commands they write.
 */
#include "front/study_plot.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "io/csv.hpp"
#include "io/failure.hpp"
#include "io/text_in.hpp"

namespace ascent {

namespace {

// Far more than any study the program writes in a picture's worth of
// points; a larger file is refused before it fills the memory.
constexpr std::size_t max_rows = 10000000;
constexpr std::size_t max_columns = 64;
// Points of a scatter: beyond these it is one blot, and the script grows.
constexpr std::size_t max_scatter = 5000;
constexpr int bins = 40;

// A line of 0 stands for the file as a whole and leaves the line number out of the message.
IoError bad(const std::string& name, long line, const std::string& why) {
    return data_error(name + (line > 0 ? " line " + std::to_string(line) : "") + ": " + why);
}

// The columns asked for of every row; `keep` picks the rows.
template <class Keep>
std::vector<std::vector<double>> read_columns(Files& files, const std::string& name, const std::vector<std::string>& wanted,
                                              std::vector<std::string>& header, Keep keep) {
    auto source = files.open(name);
    CsvReader reader(*source, name);
    if (!reader.next(header, max_columns)) throw bad(name, 0, "no header row");
    // at[k] is the place in the file of wanted[k], so the result follows the order of `wanted`
    // whatever order the file has.
    std::vector<std::size_t> at;
    for (const std::string& c : wanted) {
        auto it = std::find(header.begin(), header.end(), c);
        if (it == header.end()) throw bad(name, 1, "no column " + c);
        at.push_back(static_cast<std::size_t>(it - header.begin()));
    }
    std::vector<std::vector<double>> columns(wanted.size());
    std::vector<std::string> r;
    std::size_t rows = 0;
    while (reader.next(r, header.size())) {
        const long line = reader.line();
        // Counted before `keep` and the blank test, so the limit is on the rows of the file, not
        // on those drawn.
        if (++rows > max_rows) throw bad(name, line, "more than " + std::to_string(max_rows) + " rows");
        if (r.size() != header.size()) throw bad(name, line, "not as many fields as the header");
        // A row that `keep` turns down is dropped before its fields are parsed, so text that is no
        // number does no harm there.
        if (!keep(header, r)) continue;
        double x[max_columns];
        bool blank = false;
        for (std::size_t k = 0; k < at.size(); ++k) {
            if (r[at[k]].empty()) {
                blank = true;
                break;
            }
            if (!parse_real(r[at[k]], x[k]) && r[at[k]] != "inf" && r[at[k]] != "-inf")
                throw bad(name, line, "\"" + r[at[k]] + "\" in " + wanted[k] + " is not a number");
        }
        // A turn time without a run's figures has nothing to draw.
        if (blank) continue;
        // Nothing is stored until the whole row has passed. That keeps the columns equally long,
        // with index i the same row in each of them.
        for (std::size_t k = 0; k < at.size(); ++k) columns[k].push_back(x[k]);
    }
    source->close();
    // The columns are equally long, so the first one answers for all.
    if (columns[0].empty()) throw bad(name, 0, "no rows to draw");
    return columns;
}

void line(TextOut& out, const std::string& text) { out.text(text).byte('\n'); }

void sweep_script(TextOut& out, const PlotLook& look, const std::vector<std::vector<double>>& c) {
    write_gnuplot_terminal(out, look);
    // The numbers travel inside the script as a named data block, which both plots below read. Its
    // fields 1 to 4 are turn time, SC_M, perigee and apogee, the order study_script asks for.
    line(out, "$sweep << EOD");
    for (std::size_t i = 0; i < c[0].size(); ++i)
        out.shortest(c[0][i]).byte(' ').shortest(c[1][i]).byte(' ').shortest(c[2][i]).byte(' ').shortest(c[3][i]).byte('\n');
    line(out, "EOD");
    out.text("set multiplot layout 2,1 title ").text(gnuplot_quoted(look.title)).text(" font ',13'").byte('\n');
    line(out, "set grid lc rgb '#dddddd'");
    line(out, "set border lc rgb '#444444'");
    line(out, "unset key");
    line(out, "set ylabel 'SC_M (kg)'");
    line(out, "plot $sweep using 1:2 with linespoints lw 1.6 pt 7 ps 0.8 lc 1");
    line(out, "set xlabel 'Turn time (s)'");
    line(out, "set ylabel 'Altitude (km)'");
    // The upper plot has one curve and no key; this one has two that need telling apart.
    line(out, "set key top right opaque box lc rgb '#bbbbbb'");
    line(out, "plot $sweep using 1:3 with linespoints lw 1.6 pt 7 ps 0.8 lc 2 title 'perigee', "
              "$sweep using 1:4 with linespoints lw 1.6 pt 5 ps 0.8 lc 3 title 'apogee'");
    line(out, "unset multiplot");
    line(out, "set output");
}

// |Pearson correlation| of x and y; 0 when either does not vary.
double correlation(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    // For x = 1, 2, 3 and y = 6, 4, 2 the sums are sxy = -4, sxx = 2 and syy = 8, which gives 4 /
    // sqrt(16) = 1. A NaN sum fails the comparisons too and gives 0.
    return sxx > 0 && syy > 0 ? std::fabs(sxy) / std::sqrt(sxx * syy) : 0;
}

// columns[0] to columns[2] are perigee, apogee and SC_M; the values of factors[k] are in columns[3
// + k].
struct Dispersed {
    std::vector<std::string> factors;  // column names
    std::vector<std::vector<double>> columns;  // the figures, then the factors
};

void dispersions_script(TextOut& out, const PlotLook& look, const Dispersed& d) {
    // In the order of the first three columns; a change there must be made here too.
    const char* label[3] = {"Perigee (km)", "Apogee (km)", "SC_M (kg)"};
    write_gnuplot_terminal(out, look);
    const std::size_t n = d.columns[0].size();
    for (int f = 0; f < 3; ++f) {
        const std::vector<double>& v = d.columns[f];
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (double x : v)
            if (std::isfinite(x)) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        // Without a finite value lo is still above hi. Both become 0, and the next test widens
        // them to a range of one.
        if (!(lo <= hi)) lo = hi = 0;
        // Equal values would give bars of no width and a division by zero below. If all are 200,
        // the range becomes 199.5 to 200.5 and a bar 0.025 wide.
        if (hi - lo < 1e-9 * std::max(1.0, std::fabs(lo))) {
            lo -= 0.5;
            hi += 0.5;
        }
        const double width = (hi - lo) / bins;
        std::vector<long> count(bins, 0);
        // From 100 to 180 a bar is 2 wide: 101 falls in bar 0, while 180 itself gives 40, one past
        // the end, and is counted in bar 39.
        for (double x : v)
            if (std::isfinite(x)) ++count[std::min<std::size_t>(bins - 1, static_cast<std::size_t>((x - lo) / width))];
        out.text("$hist").text(std::to_string(f)).text(" << EOD").byte('\n');
        for (int b = 0; b < bins; ++b) out.shortest(lo + (b + 0.5) * width).byte(' ').integer(count[b], 1).byte('\n');
        line(out, "EOD");
        out.text("$bw").text(std::to_string(f)).text(" << EOD").byte('\n').shortest(width).byte('\n');
        line(out, "EOD");
    }
    // Each figure against its factor of the largest correlation.
    std::size_t most[3];
    for (int f = 0; f < 3; ++f) {
        most[f] = 0;
        // Below any correlation, so the first factor is taken even at 0; on a tie the earlier
        // factor stays.
        double best = -1;
        for (std::size_t k = 0; k < d.factors.size(); ++k) {
            const double r = correlation(d.columns[3 + k], d.columns[f]);
            if (r > best) {
                best = r;
                most[f] = k;
            }
        }
    }
    // Rounded up, so that at most max_scatter points remain: 5000 runs are all drawn, 12000 give a
    // step of 3 and 4000 points. The histograms and correlations above still use every run.
    const std::size_t every = (n + max_scatter - 1) / max_scatter;
    line(out, "$runs << EOD");
    for (std::size_t i = 0; i < n; i += every) {
        for (std::size_t k = 0; k < d.columns.size(); ++k) out.text(k > 0 ? " " : "").shortest(d.columns[k][i]);
        out.byte('\n');
    }
    line(out, "EOD");
    out.text("set multiplot layout 2,3 title ").text(gnuplot_quoted(look.title)).text(" font ',13'").byte('\n');
    line(out, "set grid lc rgb '#dddddd'");
    line(out, "set border lc rgb '#444444'");
    line(out, "unset key");
    line(out, "set style fill solid 0.6 border lc rgb '#335577'");
    // Guided studies spread over metres on hundreds of kilometres.
    line(out, "set format x '%.10g'");
    line(out, "set format y '%.10g'");
    line(out, "set xtics rotate by 30 right");
    // The layout fills row by row: the three histograms take the upper row, the three scatters the
    // lower.
    for (int f = 0; f < 3; ++f) {
        line(out, std::string("set xlabel '") + label[f] + "'");
        line(out, "set ylabel 'Runs'");
        out.text("plot $hist").text(std::to_string(f)).text(" using 1:2 with boxes lc rgb '#6688aa'").byte('\n');
    }
    for (int f = 0; f < 3; ++f) {
        line(out, "set xlabel " + gnuplot_quoted(d.factors[most[f]] + " factor"));
        line(out, std::string("set ylabel '") + label[f] + "'");
        // gnuplot counts fields from 1, so the figures are 1 to 3 and the factors start at 4.
        // Perigee against factors[2] is written as "6:1".
        out.text("plot $runs using ").text(std::to_string(4 + most[f])).byte(':').text(std::to_string(f + 1));
        out.text(" with points pt 7 ps 0.3 lc rgb '#335577'").byte('\n');
    }
    line(out, "unset multiplot");
    line(out, "set output");
}

}  // namespace

// The returned function shares ownership of the data, so it can be copied cheaply and outlive this
// call. It no longer needs `files`.
std::function<void(TextOut&, const PlotLook&)> study_script(Files& files, const std::string& name, StudyKind kind) {
    std::vector<std::string> header;
    if (kind == StudyKind::sweep) {
        auto columns = std::make_shared<std::vector<std::vector<double>>>(read_columns(
            files, name, {"turn_time_s", "sc_m_kg", "perigee_km", "apogee_km"}, header,
            [](const std::vector<std::string>&, const std::vector<std::string>&) { return true; }));
        return [columns](TextOut& out, const PlotLook& look) { sweep_script(out, look, *columns); };
    }
    // The factors stand between the study's key and the outcome.
    auto peek = files.open(name);
    // The factor names are known only from the header, so it is read once here before read_columns
    // opens the file again for the rows.
    CsvReader reader(*peek, name);
    if (!reader.next(header, max_columns)) throw bad(name, 0, "no header row");
    peek->close();
    const auto first = std::find(header.begin(), header.end(), "booster_thrust");
    const auto outcome = std::find(header.begin(), header.end(), "outcome");
    if (first == header.end() || outcome == header.end() || outcome < first)
        throw bad(name, 1, "not the header of a dispersions CSV");
    auto d = std::make_shared<Dispersed>();
    // From booster_thrust up to but not including outcome; the test above leaves at least one
    // factor.
    d->factors.assign(first, outcome);
    std::vector<std::string> wanted{"perigee_km", "apogee_km", "sc_m_kg"};
    wanted.insert(wanted.end(), d->factors.begin(), d->factors.end());
    // Kept as an index because read_columns fills `header` anew, after which the iterators into it
    // may not be used.
    const std::size_t at_outcome = static_cast<std::size_t>(outcome - header.begin());
    d->columns = read_columns(files, name, wanted, header,
                              [at_outcome](const std::vector<std::string>&, const std::vector<std::string>& r) {
                                  // Only completed runs are drawn; the others never reach the
                                  // number check.
                                  return r[at_outcome] == "completed";
                              });
    return [d](TextOut& out, const PlotLook& look) { dispersions_script(out, look, *d); };
}

}  // namespace ascent
