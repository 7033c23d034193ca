// The picture: its data read from a dialogue's files or a trajectory CSV,
// the script, and the real program driving gnuplot (or saying it is missing).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "formats/plot.hpp"
#include "io/failure.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// The time fills the first seven characters of a table row, so the digits of the next column
// cannot run into it. std::stod skips leading blanks and throws when no number follows, so callers
// pass rows that is_table_row has accepted.
double time_of(const std::string& row) { return std::stod(row.substr(0, 7)); }

// The table rows of each run in an output file.
std::vector<std::vector<std::string>> table_runs(const std::string& text) {
    // A run opens at each turn time prompt and takes the table rows up to the next one. Rows
    // before the first prompt belong to no run. A prompt that led to no rows is dropped, so the
    // runs line up with those actually flown.
    std::vector<std::vector<std::string>> runs;
    bool open = false;
    for (const std::string& l : lines_of(text)) {
        if (l.rfind("Turn time (s)? ", 0) == 0) {
            // Once open is set, runs has at least one element here, which is what makes
            // runs.back() valid. The empty run is taken off before the new one is added.
            if (open && runs.back().empty()) runs.pop_back();
            runs.emplace_back();
            open = true;
        } else if (open && is_table_row(l)) {
            runs.back().push_back(l);
        }
    }
    // The last prompt has no successor to drop it. A session ended by -1 leaves such an empty run
    // behind.
    if (open && runs.back().empty()) runs.pop_back();
    return runs;
}

// Returns the error itself, so that a test can check both its code and its text. When f throws
// nothing the result has code 0 and the text "no error", which makes the comparison fail legibly.
// An exception of another type passes through to the test framework.
IoError error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const IoError& e) {
        return e;
    }
    return IoError(0, "no error");
}

// Looks in three fixed folders and not along the PATH. A gnuplot installed elsewhere counts as
// absent, and the test that needs the real one is then skipped.
bool gnuplot_installed() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (::access((std::string(dir) + "/gnuplot").c_str(), X_OK) == 0) return true;
    return false;
}

// Width and height from the IHDR chunk that must open a PNG.
std::pair<unsigned, unsigned> png_size(const std::string& png) {
    // The size lies at bytes 16 to 23, after the 8-byte signature and the length and type of the
    // first chunk, hence the minimum of 24 bytes. Anything else yields 0 by 0, which matches no
    // expected size, and nothing is read past the end.
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
    auto be32 = [&](std::size_t p) {
        unsigned v = 0;
        // PNG stores numbers with the high byte first: 00 00 02 80 gives 2 * 256 + 128 = 640.
        // Without the cast a byte of 128 or more could be negative as a char and would set all the
        // higher bits of v.
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[p + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

// The answers in order: the output file, then turn time, maxa and the TLI answer for each run. The
// turn time of 0.5 is followed by no further answers because it flies nothing, and -1 ends the
// session. Two runs remain, with maxa 12 and 11.
const std::string two_runs = "out.txt\n1.5\n12\nn\n0.5\n1.5\n11\ny\n-1\n";

}  // namespace

TEST(PlotData, RunsOfADialogueSession) {
    MemoryFiles files;
    files.put("s1.dat", fixture_profile());
    ASSERT_EQ(run_in_process(two_runs, files).status, 0);
    // The same session left both sources in memory: the data files read here and the output file
    // read below. The output file serves as the independent count of what the data files should
    // hold.
    std::vector<PlotRun> runs = runs_from_data_files(files, ".");
    const auto table = table_runs(files.get("out.txt"));
    ASSERT_EQ(table.size(), 2u) << "the turn time of 0.5 s flies nothing";
    ASSERT_EQ(runs.size(), 2u);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        // Each step back undoes the step before it; the pad rows have no data line.
        std::size_t backs = 0;
        // The comparison adds 1 for each row whose time is earlier than that of the row above it.
        for (std::size_t i = 1; i < table[r].size(); ++i) backs += time_of(table[r][i]) < time_of(table[r][i - 1]);
        EXPECT_GE(backs, 4u);
        // A step back costs two rows, its own and the one it undoes, and the two pad rows go as
        // well. Times of 1.00, 2.00, 1.50 and 1.60 have one step back and keep 1.00 and 1.60.
        ASSERT_EQ(runs[r].points.size(), table[r].size() - 2 - 2 * backs) << "run " << r + 1;
        for (std::size_t i = 1; i < runs[r].points.size(); ++i)
            ASSERT_LT(runs[r].points[i - 1].t, runs[r].points[i].t) << "run " << r + 1 << " point " << i;
        EXPECT_EQ(runs[r].points.back().t, time_of(table[r].back()));
    }

    // The data files carry neither the turn time, maxa nor events, so these are added from the
    // output file. Its runs are matched to the existing ones by order, which is why the order and
    // number of runs must agree.
    add_session(runs, files, "out.txt");
    EXPECT_EQ(runs[0].turn_time_s, 1.5);
    EXPECT_EQ(runs[1].maxa_deg, 11);
    ASSERT_EQ(runs[1].events.size(), 3u);
    // The label is the message up to its exclamation mark, in the spelling the program prints.
    // Correcting the spelling here alone would break the match.
    EXPECT_EQ(runs[1].events[0].label, "Booster seperation");
    EXPECT_EQ(runs[1].events[0].t, 128.4);
    EXPECT_EQ(runs[1].events[1].label, "Core Separation");
    EXPECT_EQ(runs[1].events[2].label, "Upper Stage Separation");

    // The output file of another session.
    MemoryFiles other;
    other.put("s1.dat", fixture_profile());
    ASSERT_EQ(run_in_process("out.txt\n1.5\n12\nn\n-1\n", other).status, 0);
    files.put("one.txt", other.get("out.txt"));
    // One flown run cannot be assigned to two runs of data. The mismatch has to be an error, since
    // otherwise the figures of one session would label the curves of another.
    const IoError e = error_of([&] { add_session(runs, files, "one.txt"); });
    EXPECT_EQ(e.code(), invalid_numeric_format);
    EXPECT_STREQ(e.what(), "Invalid numeric format: one.txt: 1 runs flown, the data files hold 2");
}

TEST(PlotData, DataFileLines) {
    // In the first case the time falls twice. From 2.00 to 1.50 is a step back, which removes both
    // points, while from 1.60 to 1.00 starts the second run. In the second case 1000.0010.001 must
    // be split into the time 1000.00 and the value 10.001, though no blank parts them.
    struct Case {
        const char* name;
        std::string speed, height;
        std::vector<std::vector<double>> runs;  // times of each run's points
        const char* says;                      // or the error
    } cases[] = {
        {"two runs with a step back", "1.00 1\n2.00 1\n1.50 1\n1.60 1\n1.00 2\n2.00 2\n",
         "1.00 1\n2.00 1\n1.50 1\n1.60 1\n1.00 2\n2.00 2\n", {{1, 1.6}, {1, 2}}, nullptr},
        {"a time past 1000 s run into the value", "999.00  9.99\n1000.0010.001\n", "999.00 1\n1000.00 2\n",
         {{999, 1000}}, nullptr},
        {"times apart", "1.00 1\n2.00 1\n", "1.00 1\n2.50 1\n", {}, "Invalid numeric format: height.dat line 2: the time differs from speed.dat's"},
        {"lengths apart", "1.00 1\n2.00 1\n", "1.00 1\n", {}, "Invalid numeric format: height.dat: 1 lines, speed.dat has 2"},
        {"not a number", "1.00 1\n2.00 x\n", "1.00 1\n2.00 1\n", {}, "Invalid numeric format: speed.dat line 2: \"x\" is not a number"},
        {"empty", "", "", {}, "Invalid numeric format: speed.dat: no rows"},
    };
    for (const Case& c : cases) {
        MemoryFiles files;
        files.put("d/speed.dat", c.speed);
        files.put("d/height.dat", c.height);
        // The height text serves the last two files as well, so a disagreement with speed.dat is
        // present in all three. The expected messages name height.dat.
        files.put("d/accel.dat", c.height);
        files.put("d/dynpres.dat", c.height);
        if (c.says == nullptr) {
            // The names in messages keep the folder.
            std::vector<PlotRun> runs = runs_from_data_files(files, "d");
            ASSERT_EQ(runs.size(), c.runs.size()) << c.name;
            for (std::size_t r = 0; r < runs.size(); ++r) {
                std::vector<double> t;
                for (const PlotPoint& p : runs[r].points) t.push_back(p.t);
                EXPECT_EQ(t, c.runs[r]) << c.name << ", run " << r + 1;
            }
        } else {
            for (const char* n : {"speed.dat", "height.dat", "accel.dat", "dynpres.dat"})
                files.put(n, files.get(std::string("d/") + n));
            const IoError e = error_of([&] { runs_from_data_files(files, "."); });
            EXPECT_EQ(e.code(), invalid_numeric_format) << c.name;
            EXPECT_STREQ(e.what(), c.says) << c.name;
        }
    }
    // Absent files are reported as not found, unlike files that are present but empty, which are a
    // format error.
    MemoryFiles none;
    EXPECT_EQ(error_of([&] { runs_from_data_files(none, "."); }).code(), file_not_found);
}

TEST(PlotData, TrajectoryCsv) {
    // Columns found by name, quotes undone, the staging events kept.
    const std::string header = "extra,t_s,kind,h0_m,vi_mps,a_mps2,Pq_pa,event\r\n";
    MemoryFiles files;
    // The rows mix CR LF with a final bare LF, and one field holds several events parted by "; ".
    // Doubled quotes inside a quoted field stand for one quote.
    files.put("t.csv", header +
                           "x,0,pad,0,400,9.8,0,\r\n"
                           "x,1,whole,100,410,13,1000,\r\n"
                           "x,2,whole,300,420,14,2000,\"Core Separation!; Odd, \"\"quoted\"\" text\"\r\n"
                           "x,1.5,back,200,415,13.5,1500,\r\n"
                           "\"x\",1.6,partial,220,416,13.6,1600,Upper Stage Separation!; Pitch over!\n");
    const std::vector<PlotRun> runs = runs_from_csv(files, "t.csv");
    ASSERT_EQ(runs.size(), 1u);
    const auto& p = runs[0].points;
    // Five rows leave three points: the back row at 1.5 removes itself and the row at 2, so 0, 1
    // and 1.6 remain.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].t, 1);
    // The file is in m, m/s and Pa, the picture in km, km/s and kPa: 100 m becomes 0.1 km. The
    // comparison is exact, so a conversion that rounds differently, such as multiplying by 0.001
    // in place of dividing by 1000, could fail it.
    EXPECT_EQ(p[1].h_km, 0.1);
    EXPECT_EQ(p[1].v_kmps, 0.41);
    EXPECT_EQ(p[1].a_mps2, 13);
    EXPECT_EQ(p[1].q_kpa, 1);
    EXPECT_EQ(p[2].t, 1.6);
    ASSERT_EQ(runs[0].events.size(), 2u);
    EXPECT_EQ(runs[0].events[0].label, "Core Separation");
    // The event at 2 s stays although the step back removed the point at that time. The separation
    // happened, and its mark does not depend on a point being there.
    EXPECT_EQ(runs[0].events[0].t, 2);
    EXPECT_EQ(runs[0].events[1].label, "Upper Stage Separation");

    struct Bad {
        std::string text;
        const char* says;
    } bad[] = {
        {"t_s,kind,h0_m,vi_mps,a_mps2,event\n", "Invalid numeric format: b.csv line 1: no column Pq_pa"},
        {header + "x,1,whole,1,1,1,1\n", "Invalid numeric format: b.csv line 2: not as many fields as the header"},
        {header + "x,1,whole,1,1,1,1,\"open\n", "Invalid numeric format: b.csv line 2: a quote is not closed"},
        {header + "x,1,whole,1,1,1,1,\"a\"b\n", "Invalid numeric format: b.csv line 2: text after a closing quote"},
        {header + "x,1s,whole,1,1,1,1,\n", "Invalid numeric format: b.csv line 2: \"1s\" is not a number"},
        {header, "Invalid numeric format: b.csv: no rows"},
    };
    for (const Bad& b : bad) {
        files.put("b.csv", b.text);
        const IoError e = error_of([&] { runs_from_csv(files, "b.csv"); });
        EXPECT_EQ(e.code(), invalid_numeric_format) << b.says;
        EXPECT_STREQ(e.what(), b.says);
    }
}

TEST(PlotData, StagingEventsAreTheSeparations) {
    // Text may follow the exclamation mark, as the booster message shows with its residual
    // propellant.
    for (const char* yes : {"Booster seperation! Residual booster propellant = 3047 kg.", "Core Separation!",
                            "Upper Stage Separation!"})
        EXPECT_TRUE(is_staging_event(yes)) << yes;
    // "Core Engine Cutoff!" shares its first word with "Core Separation!", so the stage's name
    // alone cannot decide.
    for (const char* no : {"Pitch over!", "Core Engine Cutoff!", "SMF Jettison!", "CPS TLI Ignition!", ""})
        EXPECT_FALSE(is_staging_event(no)) << no;
}

TEST(PlotScript, DataBlocksSizeAndQuotedNames) {
    std::vector<PlotRun> runs(2);
    // The values of a point are time, height, speed, acceleration and dynamic pressure, and they
    // become columns 1 to 5 of the data block in that order.
    runs[0].points = {{0, 0, 0.4, 9.8, 0}, {1, 0.1, 0.41, 13.25, 1}};
    runs[1].points = {{0, 0, 0.4, 9.8, 0}};
    // Only the second run has a turn time and maxa, so its legend reads "run 2: turn 3 s, maxa
    // 8.544°" while the first stays plain "run 1".
    runs[1].turn_time_s = 3;
    runs[1].maxa_deg = 8.544;
    runs[1].has_maxa = true;
    runs[1].events = {{128.4, "Booster seperation"}};
    for (bool svg : {false, true}) {
        // The string is shared with the sink, so the test can still read it after the sink has
        // moved into out. The flush must come before the reading, or text still held by out would
        // be missing.
        auto text = std::make_shared<std::string>();
        TextOut out(std::make_unique<StringSink>(text));
        write_gnuplot_script(out, runs, {svg ? "it's.svg" : "it's.png", svg, 640, 480, "A 'title'"});
        out.flush();
        const std::string& s = *text;
        // The program's messages end in CR LF, but the script must hold LF alone for gnuplot.
        EXPECT_EQ(s.find('\r'), std::string::npos);
        EXPECT_EQ(s.rfind(svg ? "set terminal svg size 640,480 " : "set terminal pngcairo size 640,480 ", 0), 0u);
        // Inside single quotes gnuplot takes two quotes as one, so it's.png is written
        // 'it''s.png'. An undoubled quote would end the name early and break the command.
        EXPECT_NE(s.find(svg ? "\nset output 'it''s.svg'\n" : "\nset output 'it''s.png'\n"), std::string::npos);
        EXPECT_NE(s.find("\n$run1 << EOD\n0 0 0.4 9.8 0\n1 0.1 0.41 13.25 1\nEOD\n$run2 << EOD\n0 0 0.4 9.8 0\nEOD\n"),
                  std::string::npos);
        EXPECT_NE(s.find("title 'A ''title''' "), std::string::npos);
        // The horizontal position is in seconds while graph 0 to graph 1 spans the panel's full
        // height, whatever range its values have.
        EXPECT_NE(s.find("set arrow from 128.4, graph 0 to 128.4, graph 1 "), std::string::npos);
        EXPECT_NE(s.find("set label 'Booster seperation' at 128.4, "), std::string::npos);
        EXPECT_NE(s.find("title 'run 1', $run2 using 1:5 with lines lw 1.6 lc 2 title 'run 2: turn 3 s, maxa 8.544\xc2\xb0'\n"),
                  std::string::npos);
        // The two closing commands are 27 characters long, line ends included. The empty set
        // output makes gnuplot finish and close the picture.
        EXPECT_EQ(s.substr(s.size() - 27), "unset multiplot\nset output\n");
    }
}

TEST(PlotScript, AThrottleAndAnAttitudeGetPanelsWhenSomeRunHasThem) {
    MemoryFiles files;
    const std::string header = "t_s,kind,h0_m,vi_mps,a_mps2,Pq_pa,throttle,attitude_deg,event\n";
    files.put("new.csv", header + "0,pad,0,400,9.8,0,1,90,\n1,whole,100,410,13,1000,0.75,88.5,\n");
    files.put("old.csv", "t_s,kind,h0_m,vi_mps,a_mps2,Pq_pa,event\n0,pad,0,400,9.8,0,\n");
    std::vector<PlotRun> runs = runs_from_csv(files, "new.csv");
    ASSERT_TRUE(runs[0].has_throttle && runs[0].has_attitude);
    EXPECT_EQ(runs[0].points[1].throttle, 0.75);
    EXPECT_EQ(runs[0].points[1].attitude_deg, 88.5);
    const std::vector<PlotRun> old = runs_from_csv(files, "old.csv");
    EXPECT_FALSE(old[0].has_throttle || old[0].has_attitude);
    // Mixing a run that has the two extra columns with one that lacks them is the point of the
    // test: one run having them is enough to add the panels.
    runs.push_back(old[0]);
    auto text = std::make_shared<std::string>();
    TextOut out(std::make_unique<StringSink>(text));
    write_gnuplot_script(out, runs, {"p.png", false, 640, 480, "t"});
    out.flush();
    const std::string& s = *text;
    // The run without a throttle or attitude gets NaN in both columns. Its rows thus keep seven
    // columns like the others, and gnuplot draws nothing for them.
    EXPECT_NE(s.find("\n$run1 << EOD\n0 0 0.4 9.8 0 1 90\n1 0.1 0.41 13 1 0.75 88.5\nEOD\n$run2 << EOD\n0 0 0.4 9.8 0 NaN NaN\nEOD\n"),
              std::string::npos);
    // The four usual panels and the two extra ones. Throttle is column 6 and attitude column 7,
    // after the time and the four usual values.
    EXPECT_NE(s.find("set multiplot layout 6,1 "), std::string::npos);
    EXPECT_NE(s.find("set ylabel \"Throttle\"\n"), std::string::npos);
    EXPECT_NE(s.find("$run2 using 1:7 with lines"), std::string::npos);
    // The time axis under the last panel alone.
    EXPECT_GT(s.find("set xlabel"), s.find("set ylabel \"Attitude"));
}

TEST(PlotCommand, WritesAPictureOfTheRequestedSize) {
    if (!gnuplot_installed()) GTEST_SKIP() << "gnuplot is not installed";
    const std::string dir = scratch_dir("plot_picture");
    write_file(dir + "/s1.dat", fixture_profile());
    // The session leaves out.txt and the data files in the folder, where the plot command below
    // finds them without a --data option.
    ASSERT_EQ(run_binary(dir, two_runs).status, 0);
    Outcome o = run_binary(dir, "", Invocation({"plot", "--session", "out.txt", "--out", "p.png", "--size", "640x480"}));
    ASSERT_EQ(o.status, 0) << o.error;
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.console, "");
    EXPECT_EQ(png_size(read_file(dir + "/p.png")), std::make_pair(640u, 480u));
    // The default size, from a trajectory of fly.
    o = run_binary(dir, "", Invocation({"fly", "--turn-time", "1.5", "--maxa", "12", "--csv", "t.csv"}));
    ASSERT_EQ(o.status, 0) << o.error;
    // Without --out and --size the picture is ascent.png at 1200 by 900.
    o = run_binary(dir, "", Invocation({"plot", "--csv", "t.csv"}));
    ASSERT_EQ(o.status, 0) << o.error;
    EXPECT_EQ(png_size(read_file(dir + "/ascent.png")), std::make_pair(1200u, 900u));
    // The ending of the output name picks the format; no other option asks for SVG.
    o = run_binary(dir, "", Invocation({"plot", "--csv", "t.csv", "--out", "t.svg", "--size", "800x600"}));
    ASSERT_EQ(o.status, 0) << o.error;
    const std::string svg = read_file(dir + "/t.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("viewBox=\"0 0 800 600\""), std::string::npos);
}

// Several trajectories are drawn overlaid, each named by its file; one is
// drawn as it always was. A stand-in for gnuplot keeps the script and
// answers with a PNG of the size asked for.
TEST(PlotCommand, SeveralTrajectoriesAreOverlaidAndNamed) {
    const std::string dir = scratch_dir("plot_overlaid");
    write_file(dir + "/s1.dat", fixture_profile());
    std::filesystem::create_directory(dir + "/fake");
    // The fake gnuplot saves its standard input beside itself, where the test reads it back, and
    // then prints the picture on standard output. The size in its bytes is fixed at 640 by 480, so
    // the plots through it ask for that size.
    write_file(dir + "/fake/gnuplot",
               "#!/bin/sh\ncat > \"$(dirname \"$0\")/script.gp\"\n"
               "printf '\\211PNG\\r\\n\\032\\n\\000\\000\\000\\rIHDR\\000\\000\\002\\200\\000\\000\\001\\340"
               "\\010\\002\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000IEND\\256B`\\202'\n");
    std::filesystem::permissions(dir + "/fake/gnuplot", std::filesystem::perms::owner_all);
    // The fake folder comes first so that an installed gnuplot is not picked. The system folders
    // stay because the fake script calls cat and dirname.
    const std::string path = "PATH=" + dir + "/fake:/usr/bin:/bin";
    for (const char* maxa : {"12", "11"})
        ASSERT_EQ(run_binary(dir, "", Invocation({"fly", "--turn-time", "1.5", "--maxa", maxa, "--csv", std::string("m") + maxa + ".csv"})).status, 0);
    // Plots the given files in order and returns the script lines that set the layout, the legend
    // and the curves. The fake gnuplot overwrites script.gp on each call, so the lines belong to
    // this plot.
    auto plotted = [&](std::vector<std::string> csvs) {
        std::vector<std::string> args = {"plot", "--out", "p.png", "--size", "640x480"};
        for (const std::string& c : csvs) args.insert(args.end(), {"--csv", c});
        const Outcome o = run_binary(dir, "", Invocation(args, {path}));
        EXPECT_EQ(o.status, 0) << o.error;
        // gnuplot reads lines ending in LF.
        std::vector<std::string> kept;
        const std::string script = read_file(dir + "/fake/script.gp");
        for (std::size_t at = 0, end; at < script.size(); at = end + 1) {
            // A last line without a line end gives npos, which is cut to the length of the script.
            // The next start then lies past the end and the loop stops.
            end = std::min(script.find('\n', at), script.size());
            const std::string l = script.substr(at, end - at);
            if (l.rfind("plot ", 0) == 0 || l.find("key") != std::string::npos || l.rfind("set multiplot", 0) == 0) kept.push_back(l);
        }
        return kept;
    };
    // The layout is the same for one, two or three trajectories, so the expected titles share this
    // ending.
    const std::string margins = " font ',13' margins 0.1500,0.9656,0.1208,0.9000 spacing 0,0.0250";
    EXPECT_EQ(plotted({"m12.csv"}),
              (std::vector<std::string>{"set multiplot layout 4,1 title 'Trajectory of m12.csv'" + margins, "unset key",
                                        "plot $run1 using 1:2 with lines lw 1.6 lc 1 title 'run 1'", "unset key",
                                        "plot $run1 using 1:3 with lines lw 1.6 lc 1 title 'run 1'", "unset key",
                                        "plot $run1 using 1:4 with lines lw 1.6 lc 1 title 'run 1'", "unset key",
                                        "plot $run1 using 1:5 with lines lw 1.6 lc 1 title 'run 1'"}));
    const std::vector<std::string> two = plotted({"m12.csv", "m11.csv"});
    // One layout line, then a legend line and a plot line for each of the four panels. Index 2 is
    // thus the first panel's plot and index 7 the last panel's legend setting.
    ASSERT_EQ(two.size(), 9u);
    EXPECT_EQ(two[0], "set multiplot layout 4,1 title 'Trajectories of m12.csv and m11.csv'" + margins);
    EXPECT_EQ(two[2], "plot $run1 using 1:2 with lines lw 1.6 lc 1 title 'm12.csv', $run2 using 1:2 with lines lw 1.6 lc 2 title 'm11.csv'");
    EXPECT_EQ(two[7], "set key top right opaque box lc rgb '#bbbbbb' samplen 2");
    // A file given twice is listed and drawn twice; names are not merged.
    EXPECT_EQ(plotted({"m12.csv", "m11.csv", "m12.csv"})[0],
              "set multiplot layout 4,1 title 'Trajectories of m12.csv, m11.csv and m12.csv'" + margins);
    // Each is an input the picture may not overwrite.
    std::filesystem::create_symlink("m11.csv", dir + "/m11.png");
    // The link's name differs from the input's, yet both lead to one file. The check must follow
    // links, and must cover the second --csv as well as the first.
    EXPECT_EQ(run_binary(dir, "", Invocation({"plot", "--csv", "m12.csv", "--csv", "m11.csv", "--out", "m11.png"}, {path})).error,
              "Runtime error 5: File access denied: m11.png is the input m11.csv\r\n");
}

// Runs everywhere: a PATH without gnuplot, and one whose gnuplot fails.
TEST(PlotCommand, MissingOrFailingGnuplot) {
    const std::string dir = scratch_dir("plot_no_gnuplot");
    write_file(dir + "/s1.dat", fixture_profile());
    ASSERT_EQ(run_binary(dir, two_runs).status, 0);
    std::filesystem::create_directory(dir + "/empty");
    // The PATH is an empty folder, which hides an installed gnuplot too.
    Outcome o = run_binary(dir, "", Invocation({"plot", "--out", "p.png"}, {"PATH=" + dir + "/empty"}));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.error, "ascent plot: gnuplot is not on the PATH; install it (Debian: apt-get install gnuplot-nox)\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/p.png"));

    std::filesystem::create_directory(dir + "/broken");
    write_file(dir + "/broken/gnuplot", "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(dir + "/broken/gnuplot", std::filesystem::perms::owner_all);
    // The exit status 3 of gnuplot appears in the message, while the program itself ends with 1,
    // as it does when gnuplot is missing. Neither failure may leave a p.png behind that could pass
    // for a picture.
    o = run_binary(dir, "", Invocation({"plot", "--out", "p.png"}, {"PATH=" + dir + "/broken"}));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.error, "ascent plot: gnuplot failed (exit status 3); p.png is not written\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/p.png"));
}

TEST(PlotCommand, BadInputsAndNames) {
    const std::string dir = scratch_dir("plot_names");
    write_file(dir + "/s1.dat", fixture_profile());
    ASSERT_EQ(run_binary(dir, two_runs).status, 0);
    // gnuplot is never reached: a stand-in that would fail the test.
    std::filesystem::create_directory(dir + "/bin");
    // Were it reached, the plot would end with status 1, as for a failing gnuplot above, and no
    // case expects that.
    write_file(dir + "/bin/gnuplot", "#!/bin/sh\nexit 9\n");
    std::filesystem::permissions(dir + "/bin/gnuplot", std::filesystem::perms::owner_all);
    const std::string path = "PATH=" + dir + "/bin";
    // Status 64 marks a command line that is refused; the others equal the number in the runtime
    // error. A missing folder gives 3 and a missing file in an existing folder gives 2. An empty
    // says leaves the message unchecked.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"plot", "--out", "height.dat"}, 64, ""},  // not a picture's name
        {{"plot", "--out", "h.png"}, 5, "Runtime error 5: File access denied: h.png is the input height.dat\r\n"},
        {{"plot", "--session", "s.svg", "--out", "./s.svg"}, 5,
         "Runtime error 5: File access denied: ./s.svg is the input s.svg\r\n"},
        {{"plot", "--data", "none"}, 3, "Runtime error 3: Path not found: none/speed.dat\r\n"},
        {{"plot", "--csv", "t.csv"}, 2, "Runtime error 2: File not found: t.csv\r\n"},
        {{"plot", "--out", "none/p.png"}, 3, "Runtime error 3: Path not found: none/p.png\r\n"},
        {{"plot", "--size", "99x100"}, 64, ""},
        // Endless inputs are refused, not read into memory for ever.
        {{"plot", "--csv", "/dev/zero"}, 106, "Runtime error 106: Invalid data: /dev/zero line 1: a field is too long\r\n"},
        {{"plot", "--data", "zero"}, 106,
         "Runtime error 106: Invalid data: zero/speed.dat line 1: a line longer than 64 KiB\r\n"},
    };
    // These set up names that pass as pictures but lead to inputs: h.png is a link to height.dat,
    // and s.svg is a usable session file, named once with "./" and once without.
    std::filesystem::create_symlink("height.dat", dir + "/h.png");
    std::filesystem::copy_file(dir + "/out.txt", dir + "/s.svg");
    std::filesystem::create_directory(dir + "/zero");
    for (const char* name : {"speed.dat", "height.dat", "accel.dat", "dynpres.dat"})
        std::filesystem::create_symlink("/dev/zero", dir + "/zero/" + name);
    // Read before the cases run, so that the check at the end shows the refused plot through h.png
    // left the data untouched.
    const std::string height = read_file(dir + "/height.dat");
    for (const Case& c : cases) {
        const Outcome o = run_binary(dir, "", Invocation(c.args, {path}));
        EXPECT_EQ(o.status, c.status) << c.args.back();
        if (!c.says.empty()) {
            EXPECT_EQ(o.error, c.says);
        }
    }
    EXPECT_EQ(read_file(dir + "/height.dat"), height);
}

}  // namespace ascent
