// Pictures of studies: the scripts drawn from a sweep's and a dispersion
// study's CSV, and the real program driving gnuplot to PNG and SVG.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "formats/study_plot.hpp"
#include "io/failure.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

bool have_gnuplot() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (::access((std::string(dir) + "/gnuplot").c_str(), X_OK) == 0) return true;
    return false;
}

std::string script_of(MemoryFiles& files, const std::string& name, StudyKind kind) {
    const PlotLook look{"p.png", false, 1200, 900, "t", study_script(files, name, kind)};
    auto text = std::make_shared<std::string>();
    TextOut out(std::make_unique<StringSink>(text));
    write_gnuplot_script(out, {}, look);
    out.close();
    return *text;
}

}  // namespace

TEST(StudyPlot, ScriptsOfASweepAndOfDispersions) {
    MemoryFiles files(true);
    files.put("s.csv",
              "turn_time_s,maxa_deg,verdict,converged,iterations,perigee_km,apogee_km,average_km,sc_m_kg,"
              "cps_propellant_left_kg,best\r\n"
              "2,,ok,true,1,199.9,200.1,200,136000,40,false\r\n"
              "3,,unreachable,false,1,,,,,,false\r\n"
              "4,,ok,true,1,199.8,200.2,200,141000,20,true\r\n");
    const std::string sweep = script_of(files, "s.csv", StudyKind::sweep);
    // The turn time without figures is left out.
    EXPECT_NE(sweep.find("$sweep << EOD\n2 136000 199.9 200.1\n4 141000 199.8 200.2\nEOD\n"), std::string::npos);
    EXPECT_NE(sweep.find("set output 'p.png'"), std::string::npos);

    // SC_M follows the core thrust here, perigee and apogee the drag.
    std::string d = "run,study_runs,seed,turn_time_s,maxa_deg,booster_thrust,core_thrust,drag,outcome,phase,reason,"
                    "perigee_km,apogee_km,sc_m_kg\r\n";
    for (int i = 0; i < 20; ++i) {
        const int m = (i * 7) % 20;
        char row[160];
        std::snprintf(row, sizeof row, "%d,21,1,3,8,%.3f,%.3f,%.3f,completed,,,%d,%d,%d\r\n", i, 1 + 0.001 * m,
                      1 + 0.001 * i, 1 + 0.001 * m, 150 + 3 * m, 250 - m, 130000 + 100 * i);
        d += row;
    }
    d += "20,21,1,3,8,1,1,1,abandoned,core,Error! x,,,\r\n";
    files.put("d.csv", d);
    const std::string disp = script_of(files, "d.csv", StudyKind::dispersions);
    for (const char* part : {"$hist0 << EOD", "$hist2 << EOD", "set multiplot layout 2,3",
                             "set xlabel 'core_thrust factor'\nset ylabel 'SC_M (kg)'"})
        EXPECT_NE(disp.find(part), std::string::npos) << part;
    EXPECT_EQ(disp.find("abandoned"), std::string::npos);

    EXPECT_THROW(study_script(files, "s.csv", StudyKind::dispersions), IoError);
    files.put("x.csv", "turn_time_s,sc_m_kg\r\n1,2\r\n");
    EXPECT_THROW(study_script(files, "x.csv", StudyKind::sweep), IoError);
}

// A sweep's picture tells its verdicts apart: each in a mark of its own
// with its meaning and count in the legend, the best turn time ringed and
// named, and a dip of SC_M put down to the CPS propellant it lacked.
TEST(StudyPlot, ASweepShowsEachVerdictTheBestAndWhyAPointDips) {
    MemoryFiles files(true);
    files.put("s.csv",
              "turn_time_s,maxa_deg,verdict,converged,iterations,perigee_km,apogee_km,average_km,sc_m_kg,"
              "cps_propellant_left_kg,best\r\n"
              "2,1,perigee below minimum,true,1,50,350,200,136000,40,false\r\n"
              "3,2,ok,true,1,199.8,200.2,200,141000,20,true\r\n"
              "4,3,unreachable,false,1,170,210,190,138000,-4402,false\r\n"
              "5,4,unreachable,false,1,160,200,180,145000,-20,false\r\n"
              "6,5,a verdict of tomorrow,false,1,150,190,170,146000,-30,false\r\n");
    const std::string sweep = script_of(files, "s.csv", StudyKind::sweep);
    for (const char* part : {
             "$verdict0 << EOD\n2 136000 50 350 40\nEOD\n",
             "$verdict2 << EOD\n4 138000 170 210 -4402\n5 145000 160 200 -20\nEOD\n",
             "$verdict0 using 1:2 with points pt 5 ps 1.1 lc rgb '#7b3fa0' title 'perigee below minimum: target met, perigee too low (1)'",
             "$verdict1 using 1:2 with points pt 7 ps 1.1 lc rgb '#2a8f3a' title 'ok: qualifies (1)'",
             "$verdict2 using 1:2 with points pt 2 ps 1.1 lc rgb '#cc2222' title 'unreachable: no angle meets the target (2)'",
             "title 'a verdict of tomorrow (1)'",
             "set label 7 'best 3 s, 141000 kg' at first 3, first 141000",
             "with points pt 6 ps 3 lw 2 lc rgb '#000000' title 'best'\n3 141000\ne\n",
             "set label 2 '4 s: CPS short by 4402 kg' at first 4, first 138000",
             "set ylabel 'CPS propellant left (kg)'",
         })
        EXPECT_NE(sweep.find(part), std::string::npos) << part << "\n" << sweep;
    // A verdict of its own name gets a mark no known verdict has.
    EXPECT_NE(sweep.find("$verdict3 using 1:2 with points pt 11 "), std::string::npos);
    // Without a best, the title says none qualifies and nothing is ringed.
    files.put("n.csv",
              "turn_time_s,maxa_deg,verdict,converged,iterations,perigee_km,apogee_km,average_km,sc_m_kg,"
              "cps_propellant_left_kg,best\r\n5,4,unreachable,false,1,160,200,180,145000,-20,false\r\n");
    const std::string none = script_of(files, "n.csv", StudyKind::sweep);
    EXPECT_NE(none.find("set label 1 'no turn time qualifies'"), std::string::npos);
    EXPECT_EQ(none.find("title 'best'"), std::string::npos);
}

// Each study's CSV is drawn only as what it is.
TEST(StudyPlot, TheOtherStudysCsvIsRefused) {
    MemoryFiles files(true);
    files.put("s.csv",
              "turn_time_s,maxa_deg,verdict,converged,iterations,perigee_km,apogee_km,average_km,sc_m_kg,"
              "cps_propellant_left_kg,best\r\n3,2,ok,true,1,199.8,200.2,200,141000,20,true\r\n");
    files.put("d.csv",
              "run,study_runs,seed,turn_time_s,maxa_deg,booster_thrust,outcome,phase,reason,perigee_km,apogee_km,"
              "sc_m_kg,cps_propellant_left_kg\r\n0,1,1,3,8,1,completed,,,199,201,140000,20\r\n");
    struct Case {
        const char* file;
        StudyKind kind;
        const char* says;
    } cases[] = {
        {"d.csv", StudyKind::sweep, "Invalid data: d.csv line 1: the header of a dispersions CSV, not a sweep's; draw it with --dispersions"},
        {"s.csv", StudyKind::dispersions, "Invalid data: s.csv line 1: the header of a sweep CSV, not a dispersions CSV; draw it with --sweep"},
    };
    for (const Case& c : cases) {
        try {
            study_script(files, c.file, c.kind);
            ADD_FAILURE() << c.file << " is drawn";
        } catch (const IoError& e) {
            EXPECT_EQ(e.for_commands(), c.says);
        }
    }
}

// Under guidance the perigee and apogee are errors against the target in
// metres, the target in sight; the runs that missed it or ended early are
// drawn beside the others, at their factors.
TEST(StudyPlot, GuidedDispersionsShowErrorsInMetresAndTheRunsThatFailed) {
    MemoryFiles files(true);
    std::string d = "run,study_runs,seed,turn_time_s,maxa_deg,target_perigee_km,target_apogee_km,booster_thrust,drag,"
                    "outcome,phase,reason,perigee_km,apogee_km,sc_m_kg\r\n";
    for (int i = 0; i < 10; ++i) {
        char row[200];
        std::snprintf(row, sizeof row, "%d,13,1,3,,200,200,%.2f,%.2f,completed,,,%.4f,%.4f,%d\r\n", i, 1 + 0.01 * i,
                      1 - 0.01 * i, 199.999 + 0.0001 * i, 200.0005 + 0.0001 * i, 140000 + 10 * i);
        d += row;
    }
    d += "10,13,1,3,,200,200,0.9,1.1,completed,,,190,210,139000\r\n";  // 10 km off: no reaching the target
    d += "11,13,1,3,,200,200,0.85,1.2,abandoned,core,Error! Vehicle hit the ground.,,,\r\n";
    d += "12,13,1,3,,200,200,0.8,1.3,abandoned,booster,Error! Vehicle hit the ground.,,,\r\n";
    files.put("g.csv", d);
    const std::string disp = script_of(files, "g.csv", StudyKind::dispersions);
    for (const char* part : {"set xlabel 'Perigee error (m)'", "set xlabel 'Apogee error (m)'",
                             "set arrow 1 from first 0, graph 0 to first 0, graph 1", "'target'",
                             "title 'on target (10)'", "title 'not on target (3)'", "set label 2 '10 of 13 runs on target'",
                             "$failed << EOD\n0.9 1.1\n0.85 1.2\n0.8 1.3\nEOD\n"})
        EXPECT_NE(disp.find(part), std::string::npos) << part << "\n" << disp;
    // The first run's errors: -1 m on perigee, 0.5 m on apogee, not 199.999 km.
    const std::size_t runs = disp.find("$runs << EOD\n");
    ASSERT_NE(runs, std::string::npos);
    const std::vector<std::string> first = csv_fields(disp.substr(runs + 13, disp.find('\n', runs + 13) - runs - 13));
    ASSERT_FALSE(first.empty());
    std::vector<double> row;
    for (std::size_t at = 0, next; at < first[0].size(); at = next + 1) {
        next = std::min(first[0].find(' ', at), first[0].size());
        row.push_back(std::stod(first[0].substr(at, next - at)));
    }
    ASSERT_EQ(row.size(), 5u);
    EXPECT_NEAR(row[0], -1, 1e-6);
    EXPECT_NEAR(row[1], 0.5, 1e-6);
    EXPECT_EQ(row[2], 140000);
    // With every run failed there is nothing to draw, and it is said so.
    files.put("f.csv", "run,study_runs,seed,turn_time_s,maxa_deg,booster_thrust,outcome,phase,reason,perigee_km,apogee_km,"
                       "sc_m_kg\r\n0,1,1,3,8,1,abandoned,core,x,,,\r\n");
    EXPECT_THROW(study_script(files, "f.csv", StudyKind::dispersions), IoError);
}

TEST(StudyPlot, DrawsPngAndSvg) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    const std::string dir = mission_dir("study_plot", shipped_profile());
    const std::vector<std::vector<std::string>> steps = {
        {"sweep", "--turn-time", "2:4:0.5", "--guidance", "orbit", "--orbit", "200x200", "--csv", "s.csv"},
        {"dispersions", "--turn-time", "3", "--guidance", "orbit", "--orbit", "200x200", "--runs", "30", "--seed", "1",
         "--csv", "d.csv"},
        {"plot", "--sweep", "s.csv", "--out", "s.png", "--size", "640x480"},
        {"plot", "--dispersions", "d.csv", "--out", "d.svg"},
    };
    for (const auto& args : steps) {
        Outcome o = run_command(dir, args);
        ASSERT_EQ(o.status, 0) << args[0] << o.error;
    }
    const std::string png = read_file(dir + "/s.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\2\x80\0\0\1\xe0", 8));  // 640 x 480
    EXPECT_EQ(read_file(dir + "/d.svg").rfind("<?xml", 0), 0u);
    Outcome both = run_command(dir, {"plot", "--sweep", "s.csv", "--csv", "t.csv"});
    EXPECT_EQ(both.status, 64);
}

}  // namespace ascent
