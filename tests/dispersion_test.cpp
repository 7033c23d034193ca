// The dispersed vehicle, the draws of a study and its summary, in-process
// on the tests' own profile.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "analysis/dispersion.hpp"
#include "analysis/quiet_run.hpp"
#include "analysis/random.hpp"
#include "io/failure.hpp"
#include "test_support.hpp"

namespace ascent {

namespace {

// The figures of a vehicle, bit for bit.
bool same_bits(const Vehicle& a, const Vehicle& b) { return std::memcmp(&a, &b, sizeof(Vehicle)) == 0; }

// The store is static and filled again on each call with the same text under the same name, so
// tests that ask for the profile start from the same figures.
ThrustProfile fixture() {
    static MemoryFiles files;
    files.put("s1.dat", testing::fixture_profile());
    return ThrustProfile::read(files, "s1.dat");
}

// The key holds runs, seed, turn time and maxa, in that order: 1.5 and 12 are what the command
// tests pass as --turn-time and --maxa. The other settings keep their defaults until a test
// changes them.
DispersionStudy study(std::uint64_t runs, std::uint64_t seed) {
    DispersionStudy st;
    st.key = {runs, seed, 1.5, 12};
    return st;
}

// Figure 0 is the perigee and figure 3 the SC_M, as the nominal flight below confirms. The row
// counts as flown to the end; whether it is in orbit depends on the minimum perigee given to
// summarize.
DispersionRow completed_row(std::uint64_t run, double perigee_km, double sc_m_kg) {
    DispersionRow r;
    r.run = run;
    r.factor.fill(1);
    r.end = RunEnd::flown;
    r.figure.fill(0);
    r.figure[0] = perigee_km;
    r.figure[3] = sc_m_kg;
    return r;
}

// The end is left as a new row has it, which summarize counts as abandoned. The figures stay
// untouched too, so they hold what the CSV reader must leave for empty fields.
DispersionRow abandoned_row(std::uint64_t run, const char* phase, const char* reason) {
    DispersionRow r;
    r.run = run;
    r.factor.fill(1);
    r.phase = phase;
    r.reason = reason;
    return r;
}

}  // namespace

TEST(Vehicle, FactorsOfOneLeaveEveryFigureBitForBit) {
    // Compared by bytes, a factor of 1 may not even cost a rounding: a figure divided and
    // multiplied back could differ in its last bit. The study with zero sigmas rests on this.
    EXPECT_TRUE(same_bits(perturbed(nominal_vehicle, VehicleFactors{}), nominal_vehicle));
    FlightState s;
    EXPECT_EQ(s.vehicle, &nominal_vehicle);
}

// Each case sets one factor and lists the figures it may move. Pointers to members let one loop
// run through the whole table.
TEST(Vehicle, EachFactorScalesItsOwnFigures) {
    const Vehicle& n = nominal_vehicle;
    struct Case {
        double VehicleFactors::*factor;
        std::vector<double Vehicle::*> figures;
    } cases[] = {
        {&VehicleFactors::booster_thrust, {&Vehicle::booster_burn_rate}},
        {&VehicleFactors::booster_ve, {&Vehicle::booster_thrust_factor, &Vehicle::c_booster}},
        {&VehicleFactors::core_thrust, {&Vehicle::F_core}},
        {&VehicleFactors::core_ve, {&Vehicle::c_core}},
        {&VehicleFactors::upper_thrust, {&Vehicle::F_upper, &Vehicle::t_ramp_upper}},
        {&VehicleFactors::upper_ve, {&Vehicle::c_upper, &Vehicle::t_ramp_upper}},
        {&VehicleFactors::cps_thrust, {&Vehicle::F_cps}},
        {&VehicleFactors::cps_ve, {&Vehicle::c_cps}},
        {&VehicleFactors::drag, {&Vehicle::drag_factor}},
        {&VehicleFactors::density, {&Vehicle::density_factor}},
    };
    for (const Case& c : cases) {
        VehicleFactors k;
        // 1.25 is exact in binary and far enough from 1 that a scaled figure cannot round back to
        // its nominal value.
        k.*c.factor = 1.25;
        Vehicle p = perturbed(n, k);
        // A listed figure must have moved, and is then set back to nominal. What still differs
        // afterwards is a figure the case does not list, which the byte comparison finds without
        // naming it.
        for (double Vehicle::*f : c.figures) {
            EXPECT_NE(p.*f, n.*f);
            p.*f = n.*f;
        }
        EXPECT_TRUE(same_bits(p, n)) << "a figure changed that the factor does not name";
    }
    // The upper stage's startup rise still burns its startup load.
    VehicleFactors k;
    // Thrust and exhaust velocity change together here. The ramp time must scale by 0.9 / 1.3,
    // about 0.69, so that F t / (2 c), the propellant burned in a linear rise from zero, stays at
    // m_startup.
    k.upper_thrust = 1.3;
    k.upper_ve = 0.9;
    const Vehicle p = perturbed(n, k);
    EXPECT_NEAR(p.F_upper * p.t_ramp_upper / (2 * p.c_upper), n.m_startup, 1e-9);
    EXPECT_NEAR(n.F_upper * n.t_ramp_upper / (2 * n.c_upper), n.m_startup, 1e-9);
}

TEST(Vehicle, RepeatedFiguresAgreeWithTheLoadsTheyStoodFor) {
    // EXPECT_EQ on doubles is exact, with no tolerance. Summing the parts in another order, or
    // regrouping a product, can change a last bit and fail here even where the formula is equal on
    // paper.
    const Vehicle& v = nominal_vehicle;
    EXPECT_EQ(v.core_load + 2 * v.booster_load, 2222630);  // propellant at ignition
    EXPECT_EQ(v.m_main + v.m_startup, 166819);             // upper stage load
    EXPECT_EQ(v.m_below_tank(), 435);
    EXPECT_EQ(2 * v.c_core, 8841.6);                       // the core shutdown ramp
    // The stack masses, now sums of the parts the sizing names, are the
    // lumps they were, and the derived rates and times the figures they were.
    EXPECT_EQ(v.M_cps_stack(), 152960);
    EXPECT_EQ(v.M_upper(), 191340);
    EXPECT_EQ(v.M_core(), 1093102);
    EXPECT_EQ(v.M_boosters(), 1458480);
    EXPECT_EQ(v.M_upper_cutoff(), 10474);
    EXPECT_EQ(v.M_spacecraft(), 149681);
    EXPECT_EQ(v.mf_ullage(), 52.97157622739018);
    EXPECT_EQ(v.t_ramp_upper, 2.590129203985083);
    EXPECT_EQ(v.Ae_boosters(), 2 * pi * 15.01407504 / 4);
}

TEST(Random, DrawsHangOnSeedRunAndFigureAlone) {
    // The SplitMix64 output for state 0: a changed mixer changes every study.
    EXPECT_EQ(mix64(0), 0xe220a8397b1dcdafu);
    const Factors sigma = default_sigmas();
    // The last run is drawn first and again after the 999 runs before it. A generator that carried
    // state from call to call would give another result the second time.
    const Factors late = draw_factors(42, 999, sigma);
    for (std::uint64_t run = 0; run < 999; ++run) draw_factors(42, run, sigma);
    EXPECT_EQ(draw_factors(42, 999, sigma), late) << "no state carried between draws";
    EXPECT_NE(draw_factors(43, 999, sigma), late);
    EXPECT_NE(draw_factors(42, 998, sigma), late);
    // A sigma of 0 must give exactly 1, not a value near it, since the nominal vehicle is repeated
    // bit for bit only then. This also needs finite deviates: 0 times infinity is not a number.
    Factors zero{};
    for (double f : draw_factors(42, 7, zero)) EXPECT_EQ(f, 1.0);
    // Figures draw from their own streams.
    const Factors f = draw_factors(42, 7, sigma);
    // Taking off 1 and dividing by the sigma brings back the deviate behind each factor, so the
    // pairs compare the draws and not the different sigmas.
    for (std::size_t a = 0; a < factor_count; ++a)
        for (std::size_t b = a + 1; b < factor_count; ++b)
            EXPECT_NE((f[a] - 1) / sigma[a], (f[b] - 1) / sigma[b]) << a << " " << b;
}

TEST(Random, DeviatesAreStandardNormal) {
    // With 200000 draws the standard error of the mean is about 0.0022, so the 0.01 allowed is
    // some 4.5 of them. Seed, runs and figure are fixed, so the test gives the same result each
    // time and cannot fail by chance.
    const int n = 200000;
    double sum = 0, squares = 0;
    int beyond2 = 0, beyond3 = 0;
    for (int i = 0; i < n; ++i) {
        const double z = normal_deviate(1, static_cast<std::uint64_t>(i), 0);
        // One infinite or undefined deviate would spoil both sums, so the loop stops at the first
        // and not at the averages.
        ASSERT_TRUE(std::isfinite(z));
        sum += z;
        squares += z * z;
        beyond2 += std::fabs(z) > 2;
        beyond3 += std::fabs(z) > 3;
    }
    EXPECT_NEAR(sum / n, 0, 0.01);
    EXPECT_NEAR(squares / n, 1, 0.01);
    // 4.55 % of a normal distribution lies beyond two sigmas and 0.27 % beyond three. Mean and
    // variance alone would let a distribution with wrong tails pass.
    EXPECT_NEAR(beyond2 / double(n), 0.0455, 0.003);
    EXPECT_NEAR(beyond3 / double(n), 0.0027, 0.0006);
    // The smallest and the largest word test the ends of both ranges. The first function covers
    // (0, 1], so a logarithm of its result is finite; the second stays below 1.
    EXPECT_GT(unit_interval_open_below(0), 0);
    EXPECT_EQ(unit_interval_open_below(~0ull), 1.0);
    EXPECT_LT(unit_interval(~0ull), 1.0);
}

TEST(Options, SigmaAndShard) {
    // For text that is refused, drag holds the default of 0.05, since nothing is applied. The
    // density case is valid and also leaves 0.05: setting one sigma must not touch another.
    struct Case {
        const char* text;
        bool valid;
        double drag;  // the drag sigma after it
    } cases[] = {
        {"drag=5%", true, 0.05},      {"drag=0.05", true, 0.05},   {"drag=0", true, 0},
        {"drag=1e-1", true, 0.1},     {"drag=250%", true, 2.5},    {"all=2%", true, 0.02},
        {"density=1%", true, 0.05},   {"drag", false, 0.05},       {"=5%", false, 0.05},
        {"foo=1", false, 0.05},       {"drag=-1", false, 0.05},    {"drag=", false, 0.05},
        {"drag=%", false, 0.05},      {"drag=5%%", false, 0.05},   {"drag=nan", false, 0.05},
        {"drag=inf", false, 0.05},    {"drag=1e999", false, 0.05}, {"Drag=1", false, 0.05},
        {"drag=5 %", false, 0.05},    {"drag==5", false, 0.05},
        // 1 or more without a per cent sign is a forgotten sign, not 100 %.
        {"drag=1", false, 0.05},      {"all=2", false, 0.05},      {"drag=0.999", true, 0.999},
        {"drag=100%", true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sigma_error(c.text).empty(), c.valid) << c.text << ": " << sigma_error(c.text);
        // Fresh defaults for each case, so that no case sees what an earlier one applied.
        Factors sigma = default_sigmas();
        if (c.valid) apply_sigma(c.text, sigma);
        // Drag has index 7 in Factors and core-ve index 2, which is not the order of the vehicle's
        // case table above. Code that indexes the array must follow factor_info.
        EXPECT_EQ(sigma[7], c.drag) << c.text;
    }
    EXPECT_EQ(sigma_error("booster-thrust=1"), "a sigma of 1 is 100% or more; write 1% for one per cent");
    Factors sigma = default_sigmas();
    // Later settings override earlier ones: all=0 clears the ten sigmas, then core-ve gets its
    // 0.01 back. In the other order they would all end at 0.
    apply_sigma("all=0", sigma);
    apply_sigma("core-ve=1%", sigma);
    for (std::size_t k = 0; k < factor_count; ++k) EXPECT_EQ(sigma[k], k == 2 ? 0.01 : 0) << factor_info[k].name;

    // A shard is written k/m with k from 0 to m - 1, so 7/8 is the last of eight and 8/8 is
    // refused. Signs, spaces and a third part are refused as well.
    struct ShardCase {
        const char* text;
        bool valid;
        std::uint64_t k, m;
    } shards[] = {{"0/1", true, 0, 1},  {"7/8", true, 7, 8}, {"8/8", false, 0, 0}, {"1/0", false, 0, 0},
                  {"-1/4", false, 0, 0}, {"1/", false, 0, 0}, {"/4", false, 0, 0},  {"1 /4", false, 0, 0},
                  {"1/4/5", false, 0, 0}, {"14", false, 0, 0}};
    for (const ShardCase& c : shards) {
        std::uint64_t k = 0, m = 0;
        EXPECT_EQ(parse_shard(c.text, k, m), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(std::make_pair(k, m), std::make_pair(c.k, c.m)) << c.text;
        }
    }
    // Every run falls in exactly one shard.
    for (std::uint64_t runs : {1, 7, 8, 9, 100})
        for (std::uint64_t m : {1, 3, 8, 200}) {
            // Shard k holds the runs k, k + m, k + 2m and so on. With 9 runs in 8 shards, shard 0
            // has runs 0 and 8 and the others one each: 2 + 7 = 9. With 200 shards most are empty
            // and must count 0.
            std::uint64_t total = 0;
            for (std::uint64_t k = 0; k < m; ++k) total += shard_runs(runs, k, m);
            EXPECT_EQ(total, runs) << runs << " in " << m;
        }
}

TEST(Summary, CountsPercentilesAndPayload) {
    std::vector<DispersionRow> rows;
    // Perigees 1..100 km in a scrambled order, SC_M = 1000 + perigee.
    for (std::uint64_t i = 0; i < 100; ++i) {
        // 37 and 100 share no factor, so i * 37 modulo 100 takes each value from 0 to 99 once. The
        // perigees begin 1, 38, 75, so a summary that forgot to sort would miss its percentiles.
        const double p = static_cast<double>((i * 37) % 100 + 1);
        rows.push_back(completed_row(i, p, 1000 + p));
    }
    DispersionSummary s = summarize({100, 1, 1.5, 12}, rows, 0);
    EXPECT_EQ(s.completed, 100u);
    EXPECT_EQ(s.in_orbit, 100u);
    const FigureStats& p = s.figure[0];
    EXPECT_EQ(p.n, 100u);
    EXPECT_EQ(p.mean, 50.5);
    EXPECT_NEAR(p.sd, std::sqrt(100 * 101 / 12.0), 1e-12);  // of 1..n: n(n+1)/12
    // Nearest rank: the ceil(p n / 100)-th smallest.
    EXPECT_EQ(p.p1, 1);
    // The 50th smallest value itself, not the 50.5 that the mean of the two middle values would
    // give.
    EXPECT_EQ(p.p50, 50);
    EXPECT_EQ(p.p99, 99);
    ASSERT_TRUE(s.payload_kg);
    EXPECT_EQ(*s.payload_kg, 1002) << "99 of the 100 runs reach 1002 kg";
    // The run dropped, number 99, has a perigee of 64, so the smallest SC_M is still 1001. 99 % of
    // 99 is 98.01, which rounds up to 99 runs, and only 1001 is reached by that many.
    s = summarize({99, 1, 1.5, 12}, std::vector<DispersionRow>(rows.begin(), rows.begin() + 99), 0);
    EXPECT_EQ(*s.payload_kg, 1001) << "of 99 runs, 99 % is every run";

    // Perigee 1 below the minimum: 99 in orbit still gives a payload, the
    // 1% that does not reach orbit lying below it.
    s = summarize({100, 1, 1.5, 12}, rows, 2);
    EXPECT_EQ(s.in_orbit, 99u);
    ASSERT_TRUE(s.payload_kg);
    EXPECT_EQ(*s.payload_kg, 1002);
    // Two of them out of orbit is more than 1%.
    rows[1] = abandoned_row(1, "cps", "Error! CPS did not reach orbital speed.");
    s = summarize({100, 1, 1.5, 12}, rows, 2);
    EXPECT_EQ(s.abandoned, 1u);
    EXPECT_EQ(s.completed, 98u) << "completed: in orbit, as a run's outcome";
    EXPECT_EQ(s.in_orbit, 98u);
    EXPECT_EQ(s.suborbital, 1u);
    EXPECT_EQ(s.flown, 99u);
    EXPECT_FALSE(s.payload_kg);
    EXPECT_EQ(s.figure[0].n, 99u) << "figures of the completed runs only";
    EXPECT_EQ(s.factor[0].n, 100u) << "factors of every run";

    // Reasons, most frequent first, then by phase and text.
    rows = {abandoned_row(0, "upper", "B"), abandoned_row(1, "cps", "A"), abandoned_row(2, "upper", "B"),
            abandoned_row(3, "booster", "C"), completed_row(4, 150, 1)};
    // B comes first with two runs although its phase sorts last. C and A have one each, and
    // booster goes before cps although its run comes later: phase decides the tie, not the order
    // of appearance.
    s = summarize({5, 1, 1.5, 12}, rows, 100);
    ASSERT_EQ(s.reasons.size(), 3u);
    EXPECT_EQ(s.reasons[0].reason, "B");
    EXPECT_EQ(s.reasons[0].runs, 2u);
    EXPECT_EQ(s.reasons[1].phase, "booster");
    EXPECT_EQ(s.reasons[2].phase, "cps");
    // A single value has no spread to estimate, and dividing by n - 1 would divide by zero; the
    // summary gives 0. A study without rows must give n = 0 and not fail.
    EXPECT_EQ(s.figure[0].sd, 0) << "one value";
    EXPECT_EQ(summarize({5, 1, 1.5, 12}, {}, 100).figure[0].n, 0u);
}

TEST(Summary, CsvReadsBackToTheSameRowsAndSummary) {
    std::vector<DispersionRow> rows;
    const Factors sigma = default_sigmas();
    for (std::uint64_t i = 0; i < 50; ++i) {
        // Runs 3, 10, 17 and so on are abandoned with a reason that holds quotes, a comma and a
        // line end, so that one record spans two lines of text. The roots and thirds of the other
        // rows have no short decimal form and need their full digits.
        DispersionRow r = i % 7 == 3 ? abandoned_row(i, "upper", "Error! \"quoted\", with a comma\r\nand a line")
                                     : completed_row(i, 100 + std::sqrt(double(i)), 1e5 / 3 + double(i) * 0.1);
        r.factor = draw_factors(9, i, sigma);
        // An infinite figure must survive the text form too, with its sign.
        if (r.flown_to_end()) r.figure[5] = -HUGE_VAL;
        rows.push_back(r);
    }
    // The seed is the largest 64-bit number, which a detour through double would round up. The
    // last value is the next double above 12, lost if fewer than 17 digits are written.
    const StudyKey key{50, 18446744073709551615u, 1.5, 12.000000000000002};
    // The sink and the test share the string, so the text outlives the TextOut that wrote it.
    auto text = std::make_shared<std::string>();
    {
        TextOut out(std::make_unique<StringSink>(text));
        write_dispersion_csv(out, key, rows);
        out.close();
    }
    StringSource in(*text);
    std::optional<StudyKey> read_key;
    std::vector<DispersionRow> back;
    read_dispersion_csv(in, "a.csv", read_key, back);
    ASSERT_TRUE(read_key);
    EXPECT_EQ(*read_key, key);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(back[i].run, rows[i].run);
        EXPECT_EQ(back[i].factor, rows[i].factor);
        EXPECT_EQ(back[i].end, rows[i].end);
        EXPECT_EQ(back[i].reason, rows[i].reason);
        // This covers abandoned rows as well: their empty fields must read back as the figures of
        // a new row. A NaN as filler would fail here, since it does not equal itself.
        EXPECT_EQ(back[i].figure, rows[i].figure);
    }
    const DispersionSummary a = summarize(key, rows, 100), b = summarize(*read_key, back, 100);
    for (std::size_t k = 0; k < figure_count; ++k) {
        EXPECT_EQ(a.figure[k].mean, b.figure[k].mean);
        EXPECT_EQ(a.figure[k].sd, b.figure[k].sd);
    }
}

TEST(Summary, CsvFaultsNameTheFileAndLine) {
    std::vector<DispersionRow> rows = {completed_row(0, 150, 1), abandoned_row(1, "cps", "x")};
    auto text = std::make_shared<std::string>();
    TextOut out(std::make_unique<StringSink>(text));
    write_dispersion_csv(out, {2, 5, 1.5, 12}, rows);
    out.close();
    const std::string good = *text;
    // The good file is cut at its line ends into header, row 0 and row 1, each with its own CRLF,
    // so that the cases can join them again. This works because no field here holds a line end.
    const std::size_t second = good.find("\r\n") + 2, third = good.find("\r\n", second) + 2;
    const std::string header = good.substr(0, second), row0 = good.substr(second, third - second),
                      row1 = good.substr(third);
    // The text to replace must occur: with no match, replace throws std::out_of_range. A change of
    // the CSV layout so fails loudly and does not test an unchanged row.
    auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        return s.replace(s.find(from), from.size(), to);
    };
    struct Case {
        std::string text;
        std::string says;
    } cases[] = {
        {"", "a.csv line 1: empty"},
        {"run,seed\r\n", "a.csv line 1: not the header"},
        {header + row0 + "1,2\r\n", "a.csv line 3: 2 fields"},
        {header + replaced(row0, ",150,", ",15x,"), "a.csv line 2: bad perigee_km: \"15x\""},
        {header + replaced(row0, "0,2,5,", "-1,2,5,"), "a.csv line 2: bad run"},
        {header + replaced(row1, "abandoned", "lost"), "a.csv line 2: bad outcome"},
        {header + row0 + replaced(row1, "1,2,5,", "1,2,6,"), "a.csv line 3: a row of another study"},
        {header + replaced(row1, ",x,", ",\"x,"), "a.csv line 2: a quote is not closed"},
        {header + replaced(row1, ",x,", ",\"x\"y,"), "a.csv line 2: text after a closing quote"},
        {header + replaced(row1, "abandoned,cps,x,abandoned,,,,", "abandoned,cps,x,abandoned,,,1,"), "a.csv line 2: bad perigee_km"},
        {header + replaced(row1, "abandoned,cps,x,abandoned,,,", "abandoned,cps,x,abandoned,,1,"), "a.csv line 2: bad verdict_value"},
        {header + replaced(row1, "abandoned,cps,x,abandoned,", "abandoned,cps,x,lost,"), "a.csv line 2: bad verdict"},
        {header + replaced(row0, "completed,,,in_orbit,", "abandoned,,,in_orbit,"), "a.csv line 2: bad outcome"},
        {header + replaced(row0, "in_orbit,,", "overdrawn,cps,"), "a.csv line 2: bad verdict_value"},
    };
    for (const Case& c : cases) {
        StringSource in(c.text);
        std::optional<StudyKey> key;
        std::vector<DispersionRow> back;
        try {
            read_dispersion_csv(in, "a.csv", key, back);
            ADD_FAILURE() << "read " << c.text;
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), invalid_numeric_format);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // Line ends of LF alone read the same.
    std::string lf = good;
    // Erasing one character at each CRLF drops the CR and keeps the LF, until no pair is left.
    for (std::size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.erase(p, 1);
    StringSource in(lf);
    std::optional<StudyKey> key;
    std::vector<DispersionRow> back;
    read_dispersion_csv(in, "a.csv", key, back);
    EXPECT_EQ(back.size(), 2u);

    // Merged files: a run twice, or beyond the study, is refused; a missing one counted.
    std::vector<DispersionRow> merged = {completed_row(1, 150, 1), completed_row(0, 150, 1)};
    // The rows are sorted in place and the number of missing runs is returned: of runs 0 to 2, run
    // 2 is absent. Run 3 further down is refused because a study of 3 ends at run 2.
    EXPECT_EQ(order_rows(merged, {3, 5, 1.5, 12}), 1u);
    EXPECT_EQ(merged[0].run, 0u);
    merged.push_back(completed_row(1, 150, 1));
    EXPECT_THROW(order_rows(merged, {3, 5, 1.5, 12}), IoError);
    merged = {completed_row(3, 150, 1)};
    EXPECT_THROW(order_rows(merged, {3, 5, 1.5, 12}), IoError);
}

// Exact, each step by itself: the run of fly to the bit.
TEST(Study, ZeroSigmasFlyTheNominalVehicle) {
    const ThrustProfile profile = fixture();
    DispersionStudy st = study(3, 1);
    st.sigma.fill(0);
    st.lanes.exact = true;
    // One flight outside the study gives the reference. Its figures are compared without
    // tolerance, so the study must take the same steps in the same order, which lanes.exact asks
    // for.
    const MissionResult m = QuietRun(profile).fly({1.5, 12, false});
    ASSERT_TRUE(m.flown_to_end());
    for (const DispersionRow& r : fly_dispersions(profile, st)) {
        ASSERT_TRUE(r.flown_to_end());
        EXPECT_EQ(r.figure[0], m.perigee_km);
        EXPECT_EQ(r.figure[1], m.apogee_km);
        EXPECT_EQ(r.figure[3], m.sc_m_kg);
        EXPECT_EQ(r.figure[4], m.cps_propellant_left_kg);
        EXPECT_EQ(r.figure[5], m.booster_residual_kg);
        EXPECT_EQ(r.figure[6], m.qmax_pa);
        EXPECT_EQ(r.figure[11], m.Fmax_n[4]);
    }
}

TEST(Study, ThreadsAndShardsGiveTheSameRows) {
    const ThrustProfile profile = fixture();
    DispersionStudy st = study(24, 5);
    st.jobs = 1;
    const std::vector<DispersionRow> one = fly_dispersions(profile, st);
    st.jobs = 4;
    const std::vector<DispersionRow> four = fly_dispersions(profile, st);
    ASSERT_EQ(one.size(), 24u);
    std::vector<DispersionRow> merged;
    st.shards = 5;
    // Five shards of 24 runs give 5, 5, 5, 5 and 4 rows, joined as 0, 5, 10 and so on. They are
    // out of order until order_rows sorts them, and its 0 says that no run is missing.
    for (st.shard = 0; st.shard < 5; ++st.shard)
        for (const DispersionRow& r : fly_dispersions(profile, st)) merged.push_back(r);
    EXPECT_EQ(order_rows(merged, st.key), 0u);
    // Pieces of contiguous runs, uneven and one of them empty, end to end.
    std::vector<DispersionRow> pieces;
    // The loop leaves shard at 5, which is no shard of five. Both fields go back to the whole
    // study before the pieces are flown.
    st.shard = 0;
    st.shards = 1;
    // Each range runs from its first run up to but not including its end. The last one reaches
    // past the study and is cut at 24: 7 + 0 + 1 + 16 = 24 rows.
    for (const auto& [from, to] : {std::pair<std::uint64_t, std::uint64_t>{0, 7}, {7, 7}, {7, 8}, {8, 30}}) {
        st.first_run = from;
        st.end_run = to;
        for (const DispersionRow& r : fly_dispersions(profile, st)) pieces.push_back(r);
    }
    ASSERT_EQ(pieces.size(), 24u);
    std::size_t completed = 0;
    for (std::size_t i = 0; i < one.size(); ++i) {
        // four is const while merged and pieces are not; the casts give the list a single pointer
        // type, without which it does not compile.
        for (const std::vector<DispersionRow>* other : {&four, static_cast<const std::vector<DispersionRow>*>(&merged), static_cast<const std::vector<DispersionRow>*>(&pieces)}) {
            const DispersionRow& r = (*other)[i];
            EXPECT_EQ(r.run, i);
            EXPECT_EQ(r.factor, one[i].factor);
            EXPECT_EQ(r.end, one[i].end);
            EXPECT_EQ(r.reason, one[i].reason);
            EXPECT_EQ(r.figure, one[i].figure);
        }
        completed += one[i].flown_to_end();
    }
    // Rows of abandoned runs could agree without any figures to compare, so more than half must
    // have flown.
    EXPECT_GT(completed, 12u) << "the default sigmas leave most runs flying";
}

TEST(Study, VanishingOrNegativeFiguresAbandonRunsAndEnd) {
    const ThrustProfile profile = fixture();
    // One runner flies the 36 cases in turn, also after a case that threw. Nothing is asserted
    // about the results: the test passes if each flight returns or throws IoError, and fails on
    // another exception or a flight that never ends.
    QuietRun runner(profile);
    for (double k : {0.0, 1e-9, -0.5, 40.0})
        for (double VehicleFactors::*f : {&VehicleFactors::booster_thrust, &VehicleFactors::core_thrust,
                                          &VehicleFactors::core_ve, &VehicleFactors::upper_thrust,
                                          &VehicleFactors::upper_ve, &VehicleFactors::cps_thrust,
                                          &VehicleFactors::cps_ve, &VehicleFactors::drag, &VehicleFactors::density}) {
            VehicleFactors factors;
            factors.*f = k;
            const Vehicle v = perturbed(nominal_vehicle, factors);
            try {
                runner.fly({1.5, 12, false, &v, dispersed_driver_steps});
            } catch (const IoError&) {
                // A booster too weak to lift off: fly_dispersions counts it as abandoned.
            }
        }
    // And through the study: every run accounted for, none thrown.
    DispersionStudy st = study(30, 2);
    // A sigma of 300 %: a deviate below -1/3 makes its factor negative, which is more than a third
    // of the draws. With ten factors nearly every run has at least one.
    st.sigma.fill(3);
    st.jobs = 4;
    const std::vector<DispersionRow> rows = fly_dispersions(profile, st);
    const DispersionSummary s = summarize(st.key, rows, 100);
    // Neither term counts a run flown to the end below the minimum perigee, as the summary test
    // shows, so the sum of 30 also says that this seed gives no such run.
    EXPECT_EQ(s.completed + s.abandoned, 30u);
    EXPECT_GT(s.abandoned, 15u);
    for (const DispersionRow& r : rows)
        if (!r.flown_to_end()) {
            EXPECT_EQ(r.reason.rfind("Error! ", 0), 0u) << r.reason;
        }
}

TEST(Study, AProfileFaultOfTheNominalVehicleIsTheStudys) {
    MemoryFiles files;
    files.put("s1.dat", "1 15000000\n2 15000000\n");  // ends before the boosters separate
    const ThrustProfile profile = ThrustProfile::read(files, "s1.dat");
    DispersionStudy st = study(4, 1);
    // A profile that fails the nominal vehicle would fail run after run for the same reason. The
    // study throws instead of returning four abandoned rows. Reading the profile stands outside
    // the check: the short file itself is accepted.
    EXPECT_THROW(fly_dispersions(profile, st), IoError);
}

}  // namespace ascent
