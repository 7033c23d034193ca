// The trajectory files of `fly`: the real program flies the tests' profile
// with the injection, and the files are held against its own table.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "formats/json_number.hpp"
#include "test_support.hpp"

namespace ascent {

using namespace testing;

namespace {

// A table row made again from the CSV fields, as the step writes it.
std::string table_row(const std::vector<std::string>& f) {
    // The numbers index the columns of header below: 0 is t_s, 12 a_mps2, 19 mass_kg. A column
    // moved there must be moved here too.
    auto out_text = std::make_shared<std::string>();
    TextOut out(std::make_unique<StringSink>(out_text));
    out.real(full_number(f[0]), 7, 2)
        .real(full_number(f[12]), 6, 1)
        .rounded(full_number(f[13]), 6)
        .rounded(full_number(f[4]), 8)
        .rounded(full_number(f[6]), 10)
        .real(full_number(f[14]), 7, 2)
        .real(full_number(f[15]), 7, 2)
        .real(full_number(f[16]), 7, 2)
        .real(full_number(f[17]), 9, 1)
        .real(full_number(f[19]), 10, 1);
    // The string is read while out is still alive, so the text must be pushed through to the sink
    // first.
    out.flush();
    return *out_text;
}

// The 25 column names in file order. The tests take cells by position (1 kind, 2 phase, 20 and 21
// the orbit heights, 24 event), and the JSON rows use the same names as keys.
const std::string header =
    "t_s,kind,phase,vx_mps,h0_m,vy_mps,r0_m,phi_deg,m0_kg,mf_kgps,F_n,dV_mps,a_mps2,vi_mps,alpha_deg,beta_deg,"
    "theta_deg,Pq_pa,mach,mass_kg,hp_m,ha_m,alpha_air_deg,q_alpha_pa_deg,event";

struct Flown {
    std::string dir;
    Outcome outcome;
    std::vector<std::string> table;  // the lines of the output file
    // Without the header line, so csv[i] is the same row as json["rows"][i].
    std::vector<std::vector<std::string>> csv;
    nlohmann::json json;
};

// One flight for all the tests below.
const Flown& flown() {
    // The initializer runs on the first call only, so the program flies once per process and the
    // tests share the result read-only. A failed expectation in here is reported under whichever
    // test called first.
    static const Flown f = [] {
        Flown f;
        f.dir = scratch_dir("trajectory");
        write_file(f.dir + "/s1.dat", fixture_profile());
        // With --json the console holds the result record, which is later compared with the
        // "result" member of t.json.
        f.outcome = run_binary(f.dir, "",
                               Invocation({"fly", "--turn-time", "1.5", "--maxa", "12", "--tli", "--out", "out.txt",
                                           "--csv", "t.csv", "--trajectory-json", "t.json", "--json"}));
        f.table = lines_of(read_file(f.dir + "/out.txt"));
        const std::string csv = read_file(f.dir + "/t.csv");
        // The 2 takes in the CR LF that ends the header line.
        EXPECT_EQ(csv.substr(0, header.size() + 2), header + "\r\n");
        EXPECT_EQ(csv.find('"'), std::string::npos) << "nothing to quote";
        auto lines = lines_of(csv);
        for (std::size_t i = 1; i < lines.size(); ++i) f.csv.push_back(csv_fields(lines[i]));
        f.json = nlohmann::json::parse(read_file(f.dir + "/t.json"));
        return f;
    }();
    return f;
}

}  // namespace

TEST(Trajectory, CsvRowsAreTheTableRows) {
    const Flown& f = flown();
    ASSERT_EQ(f.outcome.status, 0) << f.outcome.error;
    std::vector<std::string> rows;
    for (const std::string& l : f.table)
        if (is_table_row(l)) rows.push_back(l);
    // The counts must agree before the loop indexes both lists with one i.
    ASSERT_EQ(f.csv.size(), rows.size());
    ASSERT_GT(rows.size(), 1000u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(f.csv[i].size(), 25u) << "row " << i;
        // The CSV figure, formatted again to the table's width and decimals, must give the printed
        // row character for character.
        ASSERT_EQ(table_row(f.csv[i]), rows[i]) << "row " << i;
    }
}

TEST(Trajectory, KindsFollowTheTimeColumn) {
    const Flown& f = flown();
    ASSERT_GT(f.csv.size(), 2u);
    EXPECT_EQ(f.csv[0][1], "pad");
    EXPECT_EQ(f.csv[1][1], "pad");
    EXPECT_EQ(f.csv[0][20], "") << "no orbit on the pad";
    std::map<std::string, int> seen;
    for (std::size_t i = 2; i < f.csv.size(); ++i) {
        // The kind comes from the time step alone: 10 to 11 s is whole, 10 to 10.4 s partial, 10.4
        // to 10 s back. The 1e-6 allows for rounding in the difference of two times, and a step of
        // exactly 0 counts as partial.
        const double dt = full_number(f.csv[i][0]) - full_number(f.csv[i - 1][0]);
        const std::string expected = dt < 0 ? "back" : dt > 1 - 1e-6 ? "whole" : "partial";
        ASSERT_EQ(f.csv[i][1], expected) << "row " << i << " after a step of " << dt << " s";
        ++seen[expected];
        ASSERT_FALSE(f.csv[i][20].empty() || f.csv[i][21].empty()) << "row " << i << ": perigee and apogee";
    }
    // The loop would also pass on a flight of whole steps alone; these floors make sure the other
    // kinds were met.
    EXPECT_GE(seen["back"], 5) << "the pitch-over brackets, both cutoffs, the lunar apogee";
    EXPECT_GT(seen["partial"], 20);
    EXPECT_EQ(f.csv.front()[2], "booster");
    EXPECT_EQ(f.csv.back()[2], "tli");
}

// Each event is on the row after which its message was written.
TEST(Trajectory, EventsFollowTheirRows) {
    const Flown& f = flown();
    // Starts with one entry for the lines before the first row, so the lines after row i are
    // messages[i + 1] and there is one entry more than there are rows.
    std::vector<std::vector<std::string>> messages(1);  // the lines after each row
    for (const std::string& l : f.table) {
        if (is_table_row(l))
            messages.emplace_back();
        else
            messages.back().push_back(l);
    }
    ASSERT_EQ(messages.size(), f.csv.size() + 1);
    std::vector<std::string> events;
    for (std::size_t i = 0; i < f.csv.size(); ++i) {
        const std::string& cell = f.csv[i][24];
        if (cell.empty()) continue;
        // Kept across the texts of one cell, so they must be found in the order the cell lists
        // them. A text need only begin its line; the line may go on.
        std::size_t line = 0;
        // Walks the texts between "; " separators. For "A; B", p is 0, then 3, and then 6, past
        // the size of 4, which ends the loop.
        for (std::size_t p = 0, e; p <= cell.size(); p = e + 2) {
            e = std::min(cell.find("; ", p), cell.size());
            const std::string text = cell.substr(p, e - p);
            events.push_back(text);
            const auto& after = messages[i + 1];
            while (line < after.size() && after[line].rfind(text, 0) != 0) ++line;
            // The search stops at the end of the list only when no line began with the text.
            EXPECT_LT(line, after.size()) << "\"" << text << "\" is not written after row " << i;
        }
    }
    const nlohmann::json& je = f.json["events"];
    ASSERT_EQ(je.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(je[i]["text"], events[i]);
        // Counted from 0 over all rows, pad rows included, so it indexes the CSV rows directly.
        const std::size_t row = je[i]["after_row"];
        EXPECT_EQ(je[i]["t_s"].get<double>(), full_number(f.csv[row][0])) << events[i];
    }
    EXPECT_EQ(events.front(), "Pitch over!");
    EXPECT_EQ(events.back(), "You are on your way to the Moon!");
}

TEST(Trajectory, JsonHoldsTheSameRowsAndTheResult) {
    const Flown& f = flown();
    const nlohmann::json& rows = f.json["rows"];
    ASSERT_EQ(rows.size(), f.csv.size());
    const std::vector<std::string> names = csv_fields(header);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // One less than the header: the event column has no key in a row, since events have their
        // own array.
        ASSERT_EQ(rows[i].size(), names.size() - 1) << "row " << i;
        for (std::size_t c = 0; c + 1 < names.size(); ++c) {
            const nlohmann::json& v = rows[i][names[c]];
            const std::string& cell = f.csv[i][c];
            // Kind and phase are text; any other cell is a number or, when empty, null, as the
            // perigee is on the pad. The empty case is taken before full_number is asked to read
            // the cell. Numbers are compared exactly, so both files must read back to the same
            // double.
            if (c == 1 || c == 2)
                ASSERT_EQ(v.get<std::string>(), cell) << names[c] << " of row " << i;
            else if (cell.empty())
                ASSERT_TRUE(v.is_null()) << names[c] << " of row " << i;
            else
                ASSERT_EQ(v.get<double>(), full_number(cell)) << names[c] << " of row " << i;
        }
    }
    // The record on standard output is the file's.
    EXPECT_EQ(f.json["result"], nlohmann::json::parse(f.outcome.console));
    EXPECT_EQ(f.json["result"]["outcome"], "completed");
    // Written as a stream, the file is byte for byte the library's own
    // document of what it holds: keys in order, numbers as it writes them.
    const std::string text = read_file(f.dir + "/t.json");
    // ordered_json keeps the keys as the file has them; plain json would sort them, and the dump
    // would differ.
    EXPECT_EQ(nlohmann::ordered_json::parse(text).dump() + "\r\n", text);
}

TEST(Trajectory, NamesTheProgramOwnsAreRefused) {
    const std::string dir = scratch_dir("trajectory_names");
    const std::string profile = fixture_profile();
    write_file(dir + "/s1.dat", profile);
    const std::vector<std::string> fly{"fly", "--turn-time", "1.5", "--maxa", "12"};
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--csv", "s1.dat"}, "File access denied: s1.dat is the program's own file s1.dat"},
        {{"--trajectory-json", "./height.dat"}, "File access denied: ./height.dat is the program's own file height.dat"},
        {{"--out", "o.txt", "--csv", "o.txt"}, "File access denied: o.txt is written already as o.txt"},
        {{"--csv", "t", "--trajectory-json", "./t"}, "File access denied: ./t is written already as t"},
    };
    // The "./" cases show that names are matched by the file they lead to, not by spelling. The
    // message gives the name as typed, then the one it collides with.
    for (const Case& c : cases) {
        std::vector<std::string> args = fly;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = run_binary(dir, "", Invocation(args));
        EXPECT_EQ(o.status, 5) << c.says;
        EXPECT_EQ(o.error, std::string("Runtime error 5: ") + c.says + "\r\n");
        // The first case aims --csv at the profile itself, so the refusal has to come before the
        // file is opened for writing.
        EXPECT_EQ(read_file(dir + "/s1.dat"), profile);
    }
}

namespace {

// The text of x by json_number and by the library, which defines it.
void expect_same_json_number(double x, std::size_t& differ) {
    // For finite x only: the library's to_chars does not take infinities or NaN, so callers filter
    // them out where they can arise.
    char a[64], b[64];
    const std::string fast(a, json_number(a, x));
    const std::string ref(b, nlohmann::detail::to_chars(b, b + sizeof b, x));
    // Each difference is counted but only the first five are printed, so a broken layout does not
    // flood the log with millions of lines.
    if (fast != ref && ++differ <= 5) ADD_FAILURE() << ref << " written as " << fast;
}

}  // namespace

TEST(JsonNumber, AgreesWithTheLibraryEverywhere) {
    std::size_t differ = 0;
    // A fixed seed gives the same bit patterns on every run, so a failure can be repeated.
    std::mt19937_64 gen(21);
    // Every exponent and sign, subnormals among them.
    for (int i = 0; i < 3000000; ++i) {
        // Random bits spread evenly over the exponents, where random values would crowd at the
        // large ones. About 1 in 2048 is subnormal, some 1,500 of them here, and as many are
        // infinite or NaN and are skipped.
        const double x = std::bit_cast<double>(gen());
        if (std::isfinite(x)) expect_same_json_number(x, differ);
    }
    // What a trajectory holds: full digits and a few (the digits then stop
    // in the integral part, or the last one is moved), whole values.
    std::uniform_real_distribution<double> u(-1e7, 1e7);
    for (int i = 0; i < 1000000; ++i) {
        const double x = u(gen);
        expect_same_json_number(x, differ);
        expect_same_json_number(std::round(x * 1000) / 1000, differ);
        expect_same_json_number(std::round(x), differ);
        // Brings the value within 0.01 of zero, where leading zeros or an exponent are written.
        expect_same_json_number(x * 1e-9, differ);
    }
    // Where the layout turns from fixed to exponent, and the ends of the range.
    for (int e = -330; e <= 310; ++e) {
        // The range overruns the doubles at both ends: 1e-330 becomes 0 and 1e310 infinity. The
        // products overflow sooner, 5 * 1e308 for one, hence the finite test below.
        const double p = std::pow(10.0, e);
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 5 * p, 1.5 * p, 123456789 * p})
            if (std::isfinite(x)) expect_same_json_number(x, differ);
    }
    // From the smallest subnormal to the largest power of two. For normal values the gap to the
    // double below is half the gap above, an edge case for finding the shortest digits. Even the
    // neighbour above 2^1023 is finite, so nothing needs filtering.
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL)}) expect_same_json_number(x, differ);
    }
    // 9007199254740993 is 2^53 + 1, which no double holds; the literal rounds to 9007199254740992.
    for (double x : {0.0, -0.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                     std::numeric_limits<double>::denorm_min(), 9007199254740993.0, 1e15, 1e16, 1e-4, 1e-5, 8.544,
                     90.0, 2222630.0, 13923822.24})
        expect_same_json_number(x, differ);
    // Fails on the full count, including the differences past the fifth that were not printed.
    EXPECT_EQ(differ, 0u);
}

}  // namespace ascent
