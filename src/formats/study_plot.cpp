/*
 * Turns the CSV of a sweep or of a dispersions study into a gnuplot script. The header is read
 * first and must be that of the study asked for; the file is then opened again and its rows are
 * gathered into one structure, with every bad field reported by line. What the caller gets is a
 * function holding that structure, so errors in the CSV surface before any script is written, and
 * the drawing itself reads no file. Each script writes its data as named blocks first and then the
 * panels that refer to them by column number, so the order of values in a block and the numbers in
 * the plot commands must change together.
 */
#include "formats/study_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "io/csv.hpp"
#include "io/failure.hpp"
#include "io/text_in.hpp"
#include "phases/verdict.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace {

// Far more than any study the program writes in a picture's worth of
// points; a larger file is refused before it fills the memory.
constexpr std::size_t max_rows = 10000000;
// Bounds the header's width, and also the number of different verdicts a sweep may have, since
// each becomes a data block and a legend entry.
constexpr std::size_t max_columns = 64;
// Points of a scatter: beyond these it is one blot, and the script grows.
constexpr std::size_t max_scatter = 5000;
// Bars in each histogram, whatever the number of runs.
constexpr int bins = 40;

IoError bad(const std::string& name, long line, const std::string& why) {
    return data_error(name + (line > 0 ? " line " + std::to_string(line) : "") + ": " + why);
}

// The header of a study's CSV, refused when it is not one of `kind`: the
// other study's CSV has the columns a picture needs and would draw nonsense.
std::vector<std::string> study_header(Files& files, const std::string& name, StudyKind kind) {
    // Opened for the header alone and closed again; for_each_row opens the file anew and skips
    // this record.
    auto source = files.open(name);
    CsvReader reader(*source, name);
    std::vector<std::string> header;
    if (!reader.next(header, max_columns)) throw bad(name, 0, "no header row");
    source->close();
    auto has = [&](const char* c) { return std::find(header.begin(), header.end(), c) != header.end(); };
    // A dispersions CSV has a verdict too: the factors tell the two apart.
    const bool sweep = has("verdict") && has("converged") && !has("outcome");
    // Each test also demands that a column of the other study is absent, so a header that has the
    // marks of both is accepted as neither.
    const bool dispersions = has("outcome") && has("booster_thrust") && !has("converged");
    if (kind == StudyKind::sweep && !sweep)
        throw bad(name, 1, dispersions ? "the header of a dispersions CSV, not a sweep's; draw it with --dispersions"
                                       : "not the header of a sweep CSV");
    if (kind == StudyKind::dispersions && !dispersions)
        throw bad(name, 1, sweep ? "the header of a sweep CSV, not a dispersions CSV; draw it with --sweep"
                                 : "not the header of a dispersions CSV");
    return header;
}

// Columns are found by name, so their order in the CSV does not matter here. Of two columns with
// one name the first is taken. The result counts from 0, while gnuplot's columns count from 1.
std::size_t column_of(const std::vector<std::string>& header, const std::string& name, const std::string& file) {
    const auto it = std::find(header.begin(), header.end(), name);
    if (it == header.end()) throw bad(file, 1, "no column " + name);
    return static_cast<std::size_t>(it - header.begin());
}

// Each record of the file after its header, checked against it.
template <class OnRow>
void for_each_row(Files& files, const std::string& name, std::size_t fields, OnRow on_row) {
    // Reads the header once more only to step over it; `fields` is the width the caller found in
    // it.
    auto source = files.open(name);
    CsvReader reader(*source, name);
    std::vector<std::string> r;
    reader.next(r, max_columns);
    std::size_t rows = 0;
    while (reader.next(r, fields)) {
        const long line = reader.line();
        if (++rows > max_rows) throw bad(name, line, "more than " + std::to_string(max_rows) + " rows");
        // The callbacks index the record with positions taken from the header, so a short record
        // must be refused before it reaches them.
        if (r.size() != fields) throw bad(name, line, "not as many fields as the header");
        on_row(r, line);
    }
    source->close();
}

// A field as a number; false for a blank one, which has no figure to draw.
bool number_of(const std::string& field, double& x, const std::string& name, long line, const std::string& column) {
    // A blank leaves x untouched, so callers must not use x after false. Whether a blank is
    // allowed is theirs to decide: a sweep skips the row, a dispersions study accepts it for a
    // figure but not for a factor.
    if (field.empty()) return false;
    if (field == "inf" || field == "-inf") {
        x = field == "inf" ? HUGE_VAL : -HUGE_VAL;
        return true;
    }
    if (!parse_real(field, x)) throw bad(name, line, "\"" + field + "\" in " + column + " is not a number");
    return true;
}

void line(TextOut& out, const std::string& text) { out.text(text).byte('\n'); }

// How each verdict of a sweep is drawn, and what it means in its legend.
struct VerdictLook {
    const char* verdict;
    const char* meaning;  // after the verdict in the legend
    int point;            // gnuplot point type
    const char* colour;
};
// Matched on the whole text, so "ok" does not catch "ok, CPS overdrawn". The two overdrawn entries
// share a mark and a colour on purpose of meaning: both are a CPS that burns too much.
constexpr VerdictLook verdict_looks[] = {
    {"ok", "qualifies", 7, "#2a8f3a"},
    {"CPS overdrawn", "the CPS burns more than its load", 9, "#e08a00"},
    {"ok, CPS overdrawn", "qualifies, spacecraft pays", 9, "#e08a00"},  // of older sweeps
    {"limit broken", "a load beyond the vehicle's limit", 12, "#d62728"},
    {"escaping", "no closed orbit", 4, "#17becf"},
    {"CPS left below minimum", "too little CPS left", 13, "#8c564b"},
    {"perigee below minimum", "target met, perigee too low", 5, "#7b3fa0"},
    {"unreachable", "no angle meets the target", 2, "#cc2222"},
    {"no convergence", "the angle did not settle", 3, "#555555"},
};
// For verdicts of other names, in turn.
constexpr int other_points[] = {11, 15, 4, 6, 8, 10, 12, 14};
// Five colours against eight marks: the pair repeats only after 40 other verdicts. The sixth, for
// example, takes mark 10 and the first colour again.
constexpr const char* other_colours[] = {"#1f77b4", "#17becf", "#bcbd22", "#e377c2", "#7f7f7f"};

struct SweepPoint {
    double t, sc_m, perigee, apogee, cps_left;
    std::size_t verdict;  // index into Swept::verdicts
    bool best;
};

// verdicts and counts run in parallel, and a verdict's index is also the number in the name of its
// data block, $verdict0 for the first one met.
struct Swept {
    std::vector<SweepPoint> points;     // turn times with a run's figures, in file order
    std::vector<std::string> verdicts;  // in the order first met
    std::vector<std::size_t> counts;    // points of each verdict
};

// Gathers the rows that have all five figures. A row with a blank among them is left out before
// its verdict is looked at, so it adds neither a legend entry nor to a count.
Swept read_sweep(Files& files, const std::string& name) {
    const std::vector<std::string> header = study_header(files, name, StudyKind::sweep);
    const char* figures[] = {"turn_time_s", "sc_m_kg", "perigee_km", "apogee_km", "cps_propellant_left_kg"};
    std::size_t at[5];
    for (int k = 0; k < 5; ++k) at[k] = column_of(header, figures[k], name);
    const std::size_t at_verdict = column_of(header, "verdict", name);
    // This column is optional: without it no point is the best, and the picture says that no turn
    // time qualifies.
    const auto best_it = std::find(header.begin(), header.end(), "best");
    Swept s;
    for_each_row(files, name, header.size(), [&](const std::vector<std::string>& r, long line) {
        double x[5];
        for (int k = 0; k < 5; ++k)
            if (!number_of(r[at[k]], x[k], name, line, figures[k])) return;  // a turn time without a run's figures
        // Cut before the lookup, so two verdicts that agree in their first 64 characters are
        // counted as one.
        const std::string verdict = r[at_verdict].substr(0, 64);  // as much as a legend shows
        auto v = std::find(s.verdicts.begin(), s.verdicts.end(), verdict);
        if (v == s.verdicts.end()) {
            if (s.verdicts.size() == max_columns) throw bad(name, line, "more than " + std::to_string(max_columns) + " verdicts");
            s.verdicts.push_back(verdict);
            s.counts.push_back(0);
            // push_back may have moved the strings, which leaves v invalid, so it is taken again
            // at the new last element.
            v = s.verdicts.end() - 1;
        }
        const std::size_t i = static_cast<std::size_t>(v - s.verdicts.begin());
        ++s.counts[i];
        const bool best = best_it != header.end() && r[static_cast<std::size_t>(best_it - header.begin())] == "true";
        s.points.push_back({x[0], x[1], x[2], x[3], x[4], i, best});
    });
    if (s.points.empty()) throw bad(name, 0, "no rows to draw");
    return s;
}

// A number as a label shows it: whole above 100, else three significant digits.
std::string label_number(double x) {
    // 123.4 gives "123", 12.345 gives "12.3" and 0.01234 gives "0.0123". A huge value has more
    // digits than fit; snprintf cuts it at 31 characters instead of writing past the end.
    char text[32];
    std::snprintf(text, sizeof text, std::fabs(x) >= 100 ? "%.0f" : "%.3g", x);
    return text;
}

// Writes three panels one above the other against the turn time: SC_M, altitudes, CPS propellant
// left. gnuplot keeps labels, keys and axis settings from one panel to the next, so each panel has
// to undo what it does not want from the one before.
void sweep_script(TextOut& out, const PlotLook& look, const Swept& s) {
    write_gnuplot_terminal(out, look);
    line(out, "$sweep << EOD");
    for (const SweepPoint& p : s.points)
        out.shortest(p.t).byte(' ').shortest(p.sc_m).byte(' ').shortest(p.perigee).byte(' ').shortest(p.apogee).byte('\n');
    line(out, "EOD");
    line(out, "$cps << EOD");
    for (const SweepPoint& p : s.points) out.shortest(p.t).byte(' ').shortest(p.cps_left).byte('\n');
    line(out, "EOD");
    // One block a verdict: turn time, SC_M, perigee, apogee, CPS left.
    for (std::size_t v = 0; v < s.verdicts.size(); ++v) {
        // Five values a row, in the order that panel's x and y count them from 1: column 2 is
        // SC_M, 3 the perigee and 5 the CPS propellant left.
        out.text("$verdict").text(std::to_string(v)).text(" << EOD").byte('\n');
        for (const SweepPoint& p : s.points)
            if (p.verdict == v)
                out.shortest(p.t).byte(' ').shortest(p.sc_m).byte(' ').shortest(p.perigee).byte(' ').shortest(p.apogee)
                    .byte(' ').shortest(p.cps_left).byte('\n');
        line(out, "EOD");
    }
    // Stays null when no row is flagged; if several are, the last one in the file is ringed.
    const SweepPoint* best = nullptr;
    for (const SweepPoint& p : s.points)
        if (p.best) best = &p;
    // marks and titles follow the order of s.verdicts, so one index serves a verdict's block,
    // mark, title and count.
    std::vector<std::string> marks, titles;
    std::size_t others = 0;
    for (const std::string& verdict : s.verdicts) {
        const VerdictLook* known = nullptr;
        for (const VerdictLook& l : verdict_looks)
            if (verdict == l.verdict) known = &l;
        // The counter moves on only for verdicts without a look of their own, so known ones do not
        // use up the spare marks.
        const int point = known ? known->point : other_points[others % std::size(other_points)];
        const char* colour = known ? known->colour : other_colours[others % std::size(other_colours)];
        if (!known) ++others;
        marks.push_back("pt " + std::to_string(point) + " ps 1.1 lc rgb '" + colour + "'");
        titles.push_back(known ? verdict + ": " + known->meaning : verdict);
    }
    // The marks of every verdict over the line through all turn times, the
    // best ringed.
    auto panel = [&](int x, int y, bool keyed, const std::string& through, const std::string& ring) {
        // The lines go first and the ring last, so that marks lie over the line and the ring over
        // the marks. The ring reads its point from the script itself, so best_row must follow each
        // call at once; otherwise gnuplot would take the next commands as data.
        out.text("plot ").text(through);
        for (std::size_t v = 0; v < s.verdicts.size(); ++v) {
            out.text(", $verdict").text(std::to_string(v)).text(" using ").text(std::to_string(x)).byte(':').text(std::to_string(y));
            out.text(" with points ").text(marks[v]);
            if (keyed) out.text(" title ").text(gnuplot_quoted(titles[v] + " (" + std::to_string(s.counts[v]) + ")"));
            else out.text(" notitle");
        }
        if (best != nullptr) out.text(", ").text(ring);
        out.byte('\n');
    };
    out.text("set multiplot layout 3,1 title ").text(gnuplot_quoted(look.title)).text(" font ',13'").byte('\n');
    line(out, "set grid lc rgb '#dddddd'");
    line(out, "set border lc rgb '#444444'");
    // The same margins in every panel, so that the turn times line up; the
    // legend of the marks right of the top one.
    // About 410 pixels for the legend beside the panels; a narrow picture
    // has it inside the top one.
    line(out, "set lmargin 12");
    // At 1200 pixels the panels end at 1 - 410/1200 = 0.658 of the width and the legend starts at
    // 0.671, 15 pixels further right. At 820 the legend's share reaches half the picture, the most
    // it may take.
    if (look.width >= 820) {
        out.text("set rmargin at screen ").shortest(1 - 410.0 / look.width).byte('\n');
        out.text("set key at screen ").shortest(1 - 395.0 / look.width).text(", screen 0.93 left top Left reverse samplen 1 spacing 1.3 font ',9'").byte('\n');
    } else {
        line(out, "set rmargin 3");
        line(out, "set key outside bottom center Left reverse maxrows 3 samplen 1 font ',7'");
    }
    line(out, "set ylabel 'SC_M (kg)'");
    // Label numbers in this panel are shared out: 1 for this note, 2 to 6 for the dips, 7 for the
    // best turn time.
    if (best == nullptr) line(out, "set label 1 'no turn time qualifies' at graph 0.02, graph 0.92 left font ',10' tc rgb '#000000'");
    // Why SC_M dips below its neighbours: what the CPS lacks, or the verdict.
    int dips = 0;
    // Only points with a neighbour on both sides can be a dip. Writing i + 1 < size, not i < size
    // - 1, keeps an unsigned size from wrapping round. The limit of five keeps the labels below
    // number 7.
    for (std::size_t i = 1; i + 1 < s.points.size() && dips < 5; ++i) {
        const SweepPoint& p = s.points[i];
        // Neighbours are those in file order, and both must be strictly higher, so a flat bottom
        // of two equal values gets no label.
        if (!(p.sc_m < s.points[i - 1].sc_m && p.sc_m < s.points[i + 1].sc_m)) continue;
        // The amount is negated for the label: -35.2 kg left reads "CPS short by 35.2 kg". When
        // the CPS has propellant to spare, the verdict is the explanation.
        const std::string why = p.cps_left < 0 ? "CPS short by " + label_number(-p.cps_left) + " kg" : s.verdicts[p.verdict];
        out.text("set label ").text(std::to_string(2 + dips++)).byte(' ');
        out.text(gnuplot_quoted(label_number(p.t) + " s: " + why)).text(" at first ").shortest(p.t).text(", first ").shortest(p.sc_m);
        out.text(" right offset -0.8,-1.2 font ',9' tc rgb '#cc2222'").byte('\n');
    }
    if (best != nullptr) {
        out.text("set label 7 ").text(gnuplot_quoted("best " + label_number(best->t) + " s, " + label_number(best->sc_m) + " kg"));
        out.text(" at first ").shortest(best->t).text(", first ").shortest(best->sc_m).text(" right offset -1.2,1.4 tc rgb '#000000'").byte('\n');
    }
    auto ring = [&](int y) {
        return "'-' using 1:" + std::to_string(y) + " with points pt 6 ps 3 lw 2 lc rgb '#000000' title 'best'";
    };
    // Supplies the one point the ring asks for; the "e" line ends gnuplot's inline data. Without a
    // best it writes nothing, in step with panel, which then leaves out the ring.
    auto best_row = [&](double y) {
        if (best == nullptr) return;
        out.shortest(best->t).byte(' ').shortest(y).byte('\n');
        line(out, "e");
    };
    panel(1, 2, true, "$sweep using 1:2 with lines lw 1 lc rgb '#999999' notitle", ring(2));
    // The null test is needed here as well: the argument is evaluated before best_row can look at
    // best.
    best_row(best != nullptr ? best->sc_m : 0);
    // Clears the notes of the top panel, which would otherwise be drawn again at the same
    // coordinates in the panels below.
    line(out, "unset label");
    line(out, "set key inside top right Right noreverse opaque box lc rgb '#bbbbbb' samplen 3 spacing 1 font ',9'");
    line(out, "set ylabel 'Altitude (km)'");
    // The verdict marks sit on the perigee, column 3; the apogee is a line only.
    panel(1, 3,
          false,
          "$sweep using 1:3 with lines lw 1.4 lc rgb '#1f77b4' title 'perigee', "
          "$sweep using 1:4 with lines lw 1.4 dt 2 lc rgb '#444444' title 'apogee'",
          "'-' using 1:2 with points pt 6 ps 3 lw 2 lc rgb '#000000' notitle");
    best_row(best != nullptr ? best->perigee : 0);
    // A dip of SC_M is propellant the CPS lacks: an overdrawn CPS, no answer.
    line(out, "set xlabel 'Turn time (s)'");
    line(out, "set ylabel 'CPS propellant left (kg)'");
    line(out, "set xzeroaxis lt 1 lw 1 lc rgb '#444444'");
    line(out, "unset key");
    line(out, "set label 1 'below 0 the CPS is overdrawn' at graph 0.01, graph 0.06 left font ',9'");
    // The line and the marks use different columns for the same figure: $cps has just two, while
    // in the verdict blocks the propellant left is the fifth.
    panel(1, 5, false, "$cps using 1:2 with lines lw 1 lc rgb '#999999' notitle",
          "'-' using 1:2 with points pt 6 ps 3 lw 2 lc rgb '#000000' notitle");
    best_row(best != nullptr ? best->cps_left : 0);
    // Multiplot has to end first: gnuplot does not let the output change inside it. Setting an
    // empty output then closes the picture's file.
    line(out, "unset multiplot");
    line(out, "set output");
}

// |Pearson correlation| of x and y; 0 when either does not vary.
double correlation(const std::vector<double>& x, const std::vector<double>& y) {
    // Takes the means first and the sums of deviations after. For x = 1, 2, 3 and y = 2, 4, 6 the
    // sums are sxy = 4, sxx = 2 and syy = 8, which gives 4 / sqrt(16) = 1.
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
    // An infinity in either series makes its sum of squares NaN, which fails the test, so that
    // series counts as uncorrelated.
    return sxx > 0 && syy > 0 ? std::fabs(sxy) / std::sqrt(sxx * syy) : 0;
}

// columns holds perigee, apogee and SC_M at 0 to 2 and factor k at 3 + k; failed holds factor k at
// k. Each run adds to one of the two, one value to every inner vector, so these stay of equal
// length.
struct Dispersed {
    std::vector<std::string> factors;          // column names
    std::vector<std::vector<double>> columns;  // of the runs that reached: the figures, then the factors
    std::vector<std::vector<double>> failed;   // the factors of the runs that did not
    bool guided = false;                       // the figures are errors against the target, in metres
};

// Sorts the runs into those that reached and those that did not. Reached means completed with all
// three figures present and, when the CSV has target columns, both altitudes within the vehicle's
// tolerance of the target.
Dispersed read_dispersions(Files& files, const std::string& name) {
    const std::vector<std::string> header = study_header(files, name, StudyKind::dispersions);
    // The factors stand between the study's key and the outcome.
    const auto first = std::find(header.begin(), header.end(), "booster_thrust");
    const auto outcome = std::find(header.begin(), header.end(), "outcome");
    // Both columns are known to exist, but assign needs them in this order. Passing the test also
    // means at least one factor, booster_thrust.
    if (outcome < first) throw bad(name, 1, "not the header of a dispersions CSV");
    Dispersed d;
    d.factors.assign(first, outcome);
    const std::size_t at_outcome = static_cast<std::size_t>(outcome - header.begin());
    // This order fixes the layout of Dispersed::columns, and with it the 3 that separates figures
    // from factors below.
    std::vector<std::string> wanted{"perigee_km", "apogee_km", "sc_m_kg"};
    wanted.insert(wanted.end(), d.factors.begin(), d.factors.end());
    std::vector<std::size_t> at;
    for (const std::string& c : wanted) at.push_back(column_of(header, c, name));
    d.guided = std::find(header.begin(), header.end(), "target_perigee_km") != header.end() &&
               std::find(header.begin(), header.end(), "target_apogee_km") != header.end();
    // The zeros are never used as positions: the targets are read only when d.guided is set.
    const std::size_t at_target[2] = {d.guided ? column_of(header, "target_perigee_km", name) : 0,
                                      d.guided ? column_of(header, "target_apogee_km", name) : 0};
    const double tolerance_m = nominal_vehicle.target_tolerance_km * 1000;
    d.columns.resize(wanted.size());
    d.failed.resize(d.factors.size());
    for_each_row(files, name, header.size(), [&](const std::vector<std::string>& r, long line) {
        double x[max_columns];
        bool blank = false;
        for (std::size_t k = 0; k < at.size(); ++k)
            if (!number_of(r[at[k]], x[k], name, line, wanted[k])) {
                // A failed run may lack figures, but its factors are still drawn, so a blank
                // factor is an error. The loop goes on after a blank figure because the factors
                // come after the figures.
                if (k >= 3) throw bad(name, line, "no " + wanted[k]);
                blank = true;
            }
        bool reached = r[at_outcome] == outcome_name(RunOutcome::completed) && !blank;
        if (reached && d.guided) {
            for (int f = 0; f < 2; ++f) {
                double target = 0;
                if (!number_of(r[at_target[f]], target, name, line, header[at_target[f]]))
                    throw bad(name, line, "no " + header[at_target[f]]);
                // Replaces the altitude by its error, so the stored column is in metres: 185.3 km
                // against a target of 185 km becomes about 300.
                x[f] = (x[f] - target) * 1000;
                reached = reached && std::fabs(x[f]) <= tolerance_m;
            }
        }
        if (reached)
            for (std::size_t k = 0; k < at.size(); ++k) d.columns[k].push_back(x[k]);
        else
            for (std::size_t k = 0; k < d.factors.size(); ++k) d.failed[k].push_back(x[3 + k]);
    });
    // An empty study and one in which no run reached get different messages. Past both tests there
    // is at least one run with figures, which the script relies on.
    if (d.columns[0].empty() && d.failed[0].empty()) throw bad(name, 0, "no rows to draw");
    if (d.columns[0].empty())
        throw bad(name, 0, "none of its " + std::to_string(d.failed[0].size()) + " runs " +
                               (d.guided ? "is on target" : "completed") + ": no figures to draw");
    return d;
}

// Writes six panels: a histogram of each figure on top, and below it the figure against the factor
// it follows most closely. The limits found for the histogram are used again for the ranges of the
// scatter.
void dispersions_script(TextOut& out, const PlotLook& look, const Dispersed& d) {
    const char* label[3] = {d.guided ? "Perigee error (m)" : "Perigee (km)", d.guided ? "Apogee error (m)" : "Apogee (km)",
                            "SC_M (kg)"};
    write_gnuplot_terminal(out, look);
    const std::size_t n = d.columns[0].size(), failed = d.failed[0].size();
    double lo_of[3], hi_of[3];
    for (int f = 0; f < 3; ++f) {
        const std::vector<double>& v = d.columns[f];
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (double x : v)
            if (std::isfinite(x)) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        // With no finite value the limits are still at their infinite starting points, lo above
        // hi; both become 0 and are widened below.
        if (!(lo <= hi)) lo = hi = 0;
        // An error is drawn with the target, 0, in sight.
        if (d.guided && f < 2) {
            lo = std::min(lo, 0.0);
            hi = std::max(hi, 0.0);
        }
        // Values that are all the same would give bars of no width and a division by zero. A
        // column of 400 throughout is drawn from 399.5 to 400.5, in bars of 0.025.
        if (hi - lo < 1e-9 * std::max(1.0, std::fabs(lo))) {
            lo -= 0.5;
            hi += 0.5;
        }
        lo_of[f] = lo;
        hi_of[f] = hi;
        const double width = (hi - lo) / bins;
        std::vector<long> count(bins, 0);
        // The largest value falls exactly on the upper edge and would land in bin 40; the minimum
        // puts it in the last one, 39. Infinite values are in no bar.
        for (double x : v)
            if (std::isfinite(x)) ++count[std::min<std::size_t>(bins - 1, static_cast<std::size_t>((x - lo) / width))];
        out.text("$hist").text(std::to_string(f)).text(" << EOD").byte('\n');
        // Each row gives the middle of its bar: from 0 to 80 the bars are 2 wide and stand at 1, 3
        // and so on up to 79.
        for (int b = 0; b < bins; ++b) out.shortest(lo + (b + 0.5) * width).byte(' ').integer(count[b], 1).byte('\n');
        line(out, "EOD");
        out.text("$bw").text(std::to_string(f)).text(" << EOD").byte('\n').shortest(width).byte('\n');
        line(out, "EOD");
    }
    // Each figure against its factor of the largest correlation.
    std::size_t most[3];
    // Starting from -1 lets a correlation of 0 win, so a figure that follows nothing is drawn
    // against the first factor. On a tie the earlier factor stays.
    for (int f = 0; f < 3; ++f) {
        most[f] = 0;
        double best = -1;
        for (std::size_t k = 0; k < d.factors.size() && n > 0; ++k) {
            const double r = correlation(d.columns[3 + k], d.columns[f]);
            if (r > best) {
                best = r;
                most[f] = k;
            }
        }
    }
    // Division rounded up: 12000 runs give a step of 3 and 4000 points, 5000 runs a step of 1.
    // Only the scatter is thinned; histograms, correlations and the counts in the texts use all
    // runs.
    const std::size_t every = std::max<std::size_t>(1, (n + max_scatter - 1) / max_scatter);
    line(out, "$runs << EOD");
    for (std::size_t i = 0; i < n; i += every) {
        for (std::size_t k = 0; k < d.columns.size(); ++k) out.text(k > 0 ? " " : "").shortest(d.columns[k][i]);
        out.byte('\n');
    }
    line(out, "EOD");
    // The factors of the runs that did not reach, drawn beside the others
    // below each scatter.
    const std::size_t every_failed = std::max<std::size_t>(1, (failed + max_scatter - 1) / max_scatter);
    // Thinned by its own step, so a few failures among many runs are all still drawn.
    line(out, "$failed << EOD");
    for (std::size_t i = 0; i < failed; i += every_failed) {
        for (std::size_t k = 0; k < d.factors.size(); ++k) out.text(k > 0 ? " " : "").shortest(d.failed[k][i]);
        out.byte('\n');
    }
    line(out, "EOD");
    const std::string reached = d.guided ? "on target" : "completed";
    out.text("set multiplot layout 2,3 title ").text(gnuplot_quoted(look.title)).text(" font ',13'").byte('\n');
    line(out, "set grid lc rgb '#dddddd'");
    line(out, "set border lc rgb '#444444'");
    line(out, "unset key");
    line(out, "set style fill solid 0.6 border lc rgb '#335577'");
    // Ten significant digits, so that a figure such as 1234567 is written out and not in exponent
    // form.
    line(out, "set format x '%.10g'");
    line(out, "set format y '%.10g'");
    line(out, "set xtics rotate by 30 right");
    for (int f = 0; f < 3; ++f) {
        line(out, std::string("set xlabel '") + label[f] + "'");
        line(out, "set ylabel 'Runs'");
        // The share of runs that reached stands in the first histogram only. The text and its
        // placement are two writes but one line of the script.
        if (f == 0) {
            out.text("set label 2 ").text(gnuplot_quoted(std::to_string(n) + " of " + std::to_string(n + failed) + " runs " + reached));
            line(out, " at graph 0.03, graph 0.93 left font ',10' front");
        }
        // The target itself, which the errors are measured from.
        if (d.guided && f < 2) {
            // Six percent of the span on either side: errors from -400 to 600 m are drawn from
            // -460 to 660. It keeps the target's line off the frame when 0 is itself a limit.
            const double margin = 0.06 * (hi_of[f] - lo_of[f]);
            out.text("set xrange [").shortest(lo_of[f] - margin).byte(':').shortest(hi_of[f] + margin).text("]").byte('\n');
            line(out, "set arrow 1 from first 0, graph 0 to first 0, graph 1 nohead dt 2 lw 1.5 lc rgb '#cc2222' front");
            line(out, "set label 1 'target' at first 0, graph 0.96 center offset 0,0.6 font ',9' tc rgb '#cc2222' front");
        }
        out.text("plot $hist").text(std::to_string(f)).text(" using 1:2 with boxes lc rgb '#6688aa'").byte('\n');
        // Taken away after each plot, and the x range set free, so that the next panel does not
        // inherit the target's line or the limits of another figure.
        line(out, "unset arrow 1");
        line(out, "unset label 1");
        line(out, "unset label 2");
        line(out, "set autoscale x");
    }
    line(out, "set key top left opaque box lc rgb '#bbbbbb' samplen 1 font ',9'");
    for (int f = 0; f < 3; ++f) {
        line(out, "set xlabel " + gnuplot_quoted(d.factors[most[f]] + " factor"));
        line(out, std::string("set ylabel '") + label[f] + "'");
        // The runs that failed have no figure: a strip below the others, at their factor.
        const double span = hi_of[f] - lo_of[f];
        // For figures from 0 to 100 the axis runs from -20 to 125 and the failed runs lie at -12,
        // clear of the lowest figure. The space on top is where the key stands.
        const double strip = lo_of[f] - 0.12 * span;
        out.text("set yrange [").shortest(lo_of[f] - 0.2 * span).text(":").shortest(hi_of[f] + 0.25 * span).text("]").byte('\n');
        // gnuplot counts columns from 1 and $runs has three figures before the factors: factor
        // index 2 is column 6 there, but column 3 in $failed.
        out.text("plot $runs using ").text(std::to_string(4 + most[f])).byte(':').text(std::to_string(f + 1));
        out.text(" with points pt 7 ps 0.3 lc rgb '#335577' title ").text(gnuplot_quoted(reached + " (" + std::to_string(n) + ")"));
        // Left out when every run reached: the $failed block is then empty and has nothing to
        // plot.
        if (failed > 0) {
            out.text(", $failed using ").text(std::to_string(1 + most[f])).text(":(").shortest(strip).text(")");
            out.text(" with points pt 2 ps 0.6 lc rgb '#cc2222' title ").text(gnuplot_quoted("not " + reached + " (" + std::to_string(failed) + ")"));
        }
        out.byte('\n');
    }
    line(out, "unset multiplot");
    line(out, "set output");
}

}  // namespace

// Reads the file now and draws later: the function returned keeps the data and not `files`, so it
// may outlive the latter. The data are held by a shared pointer, so copies of the function share
// them instead of copying the points.
std::function<void(TextOut&, const PlotLook&)> study_script(Files& files, const std::string& name, StudyKind kind) {
    if (kind == StudyKind::sweep) {
        auto s = std::make_shared<Swept>(read_sweep(files, name));
        return [s](TextOut& out, const PlotLook& look) { sweep_script(out, look, *s); };
    }
    auto d = std::make_shared<Dispersed>(read_dispersions(files, name));
    return [d](TextOut& out, const PlotLook& look) { dispersions_script(out, look, *d); };
}

}  // namespace ascent
