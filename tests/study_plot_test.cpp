// Pictures of studies: the scripts drawn from a sweep's and a dispersion
// study's CSV, and the real program driving gnuplot to PNG and SVG.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "front/study_plot.hpp"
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
