// TextOut's number fields against std::to_chars, which defines them: the
// same bytes for random doubles, exact ties, the edges of the exact path and
// everything beyond it.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io/files.hpp"
#include "io/shortest.hpp"
#include "io/text_out.hpp"

namespace ascent {

namespace {

constexpr int widths[] = {0, 1, 4, 6, 7, 8, 9, 10, 13, 25};

void append_padded(std::string& s, const char* begin, const char* end, int w) {
    auto n = static_cast<std::size_t>(end - begin);
    if (w > 0 && static_cast<std::size_t>(w) > n) s.append(static_cast<std::size_t>(w) - n, ' ');
    s.append(begin, end);
}

void append_expected(std::string& s, double x, int w, int d, bool apart = false) {
    char tmp[420];
    const char* end = std::to_chars(tmp, tmp + sizeof tmp, x, std::chars_format::fixed, d).ptr;
    // Apart: a field that fills w gets a blank before it.
    if (apart && end - tmp >= w) s += ' ';
    append_padded(s, tmp, end, w);
}

std::string expected(double x, int w, int d, bool apart = false) {
    std::string s;
    append_expected(s, x, w, d, apart);
    return s;
}

std::string actual(double x, int w, int d, bool apart = false) {
    auto text = std::make_shared<std::string>();
    TextOut out(std::make_unique<StringSink>(text));
    if (apart)
        out.real_apart(x, w, d);
    else
        out.real(x, w, d);
    out.flush();
    return *text;
}

std::string describe(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g (%a)", x, x);
    return buf;
}

// Writes every value in one stream, through a small buffer that flushes
// often, and compares the whole text; on a difference it finds the values.
// Every third field is written apart.
void expect_agreement(const std::vector<double>& xs, int d) {
    auto text = std::make_shared<std::string>();
    TextOut out(std::make_unique<StringSink>(text), 16);
    std::string want;
    want.reserve(xs.size() * 16);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        int w = widths[i % std::size(widths)];
        if (i % 3 == 2)
            out.real_apart(xs[i], w, d);
        else
            out.real(xs[i], w, d);
        append_expected(want, xs[i], w, d, i % 3 == 2);
    }
    out.flush();
    if (*text == want) return;
    int reported = 0;
    for (std::size_t i = 0; i < xs.size() && reported < 10; ++i) {
        int w = widths[i % std::size(widths)];
        const bool apart = i % 3 == 2;
        std::string e = expected(xs[i], w, d, apart), a = actual(xs[i], w, d, apart);
        if (e != a) {
            ADD_FAILURE() << describe(xs[i]) << " as " << w << ":" << d << (apart ? " apart" : "") << ": \"" << a << "\", to_chars \"" << e << "\"";
            ++reported;
        }
    }
    if (reported == 0) ADD_FAILURE() << "the streams differ though each field agrees alone";
}

double from_parts(bool negative, std::uint64_t biased, std::uint64_t mantissa) {
    return std::bit_cast<double>((negative ? 1ULL << 63 : 0) | biased << 52 | (mantissa & ((1ULL << 52) - 1)));
}

constexpr int per_decimals = 1000000;

}  // namespace

TEST(Format, RandomBitPatternsAgreeWithToChars) {
    std::mt19937_64 gen(20240501);
    // Mostly magnitudes from 2^-40 to 2^51, across the end of the exact path
    // at 2^47; one in 64 anywhere among the finite doubles, subnormals too.
    std::uniform_int_distribution<std::uint64_t> near(1023 - 40, 1023 + 51), anywhere(0, 2046);
    for (int d = 0; d <= 4; ++d) {
        std::vector<double> xs(per_decimals);
        for (double& x : xs) {
            std::uint64_t r = gen();
            std::uint64_t biased = (r & 63) == 0 ? anywhere(gen) : near(gen);
            x = from_parts((r >> 3 & 1) != 0, biased, r >> 4);
        }
        expect_agreement(xs, d);
    }
}

TEST(Format, UniformValuesInTheRangesOfTheTablesAgreeWithToChars) {
    std::mt19937_64 gen(17);
    const double spans[] = {1e7, 1e3, 1.0};
    for (int d = 0; d <= 4; ++d) {
        std::vector<double> xs;
        xs.reserve(per_decimals);
        for (double span : spans) {
            std::uniform_real_distribution<double> u(-span, span);
            for (int i = 0; i < per_decimals / 3; ++i) xs.push_back(u(gen));
        }
        expect_agreement(xs, d);
    }
}

// n / 2^(d+1) with n odd is exactly halfway between two values of d
// decimals: these take the ties-to-even rule, and their neighbours must not.
TEST(Format, ExactTiesRoundToEvenAndTheirNeighboursDoNot) {
    std::mt19937_64 gen(5);
    for (int d = 0; d <= 4; ++d) {
        std::vector<double> xs;
        const double scale = std::ldexp(1.0, -(d + 1));
        auto add = [&](std::uint64_t n, bool negative) {
            double tie = static_cast<double>(n | 1) * scale * (negative ? -1 : 1);
            xs.push_back(tie);
            xs.push_back(std::nextafter(tie, 0.0));
            xs.push_back(std::nextafter(tie, tie * 2));
        };
        // Small ties (0.5, 1.5, 2.5, 0.25, 0.75, ...) and random ones up to
        // the end of the exact path.
        for (std::uint64_t n = 1; n < 4000; n += 2) add(n, n % 4 == 1);
        const int top_bits = 47 + d + 1;
        for (int i = 0; i < per_decimals / 4; ++i) {
            std::uint64_t r = gen();
            int bits = 1 + static_cast<int>(r % static_cast<std::uint64_t>(top_bits));
            add(gen() >> (64 - bits), (r >> 32 & 1) != 0);
        }
        expect_agreement(xs, d);
    }
}

TEST(Format, EdgesAgreeWithToChars) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double limit = std::ldexp(1.0, 47);  // end of the exact path
    const double edges[] = {
        0.0, -0.0, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(), -std::numeric_limits<double>::min(), 1e-300, -1e-5,
        0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 0.05, 0.15, 0.25, 0.35, 0.125, 0.375, 0.00005, 0.00015, -0.004,
        -0.00004, 0.9999, 0.99995, 9.995, 9.9995, 9.99995, 9.9999999, 99.5, 999.95, 99999.99999,
        999999999999.99995, 1e14 - 0.5, 1e14, 1e15, 1e16, 1e20, 123456789.25, 2895882.0,
        limit, -limit, std::nextafter(limit, 0.0), -std::nextafter(limit, 0.0), std::nextafter(limit, inf),
        limit - 0.03125, limit - 0.5, std::ldexp(1.0, 52) - 1, std::ldexp(1.0, 53), std::ldexp(1.0, 53) + 2,
        9.2e18, 1.8446744073709552e19, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        inf, -inf, nan, -nan,
    };
    const int edge_widths[] = {-2, 0, 1, 3, 6, 8, 12, 30};
    for (int d : {0, 1, 2, 3, 4, 5, 6, 10, 17}) {
        for (double x : edges) {
            for (int w : edge_widths) {
                EXPECT_EQ(actual(x, w, d), expected(x, w, d)) << describe(x) << " as " << w << ":" << d;
                EXPECT_EQ(actual(x, w, d, true), expected(x, w, d, true)) << describe(x) << " as " << w << ":" << d << " apart";
            }
        }
    }
}

TEST(Format, IntegerAndRoundedFieldsAgreeWithToChars) {
    std::mt19937_64 gen(3);
    auto text = std::make_shared<std::string>();
    TextOut out(std::make_unique<StringSink>(text), 16);
    std::string want;
    auto integer = [&](std::int64_t v, int w) {
        char tmp[24];
        out.integer(v, w);
        append_padded(want, tmp, std::to_chars(tmp, tmp + sizeof tmp, v).ptr, w);
    };
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{9}, std::int64_t{10}, std::int64_t{-10},
                           std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        for (int w : widths) integer(v, w);
    }
    // Each side of every digit count, in every width.
    std::int64_t p = 1;
    for (int k = 0; k <= 18; ++k) {
        if (k > 0) p *= 10;
        for (std::int64_t v : {p - 1, p, -p + 1, -p}) {
            for (int w : widths) integer(v, w);
        }
    }
    for (int i = 0; i < 100000; ++i) {
        // Every digit count, both signs.
        std::uint64_t r = gen();
        auto v = static_cast<std::int64_t>(gen() >> (r % 64));
        integer((r >> 8 & 1) != 0 ? -v : v, widths[i % std::size(widths)]);
    }
    for (int i = 0; i < 100000; ++i) {
        double x = std::uniform_real_distribution<double>(-1e7, 1e7)(gen);
        if (i % 2 == 0) x = std::floor(x) + 0.5;  // ties
        int w = widths[i % std::size(widths)];
        char tmp[24];
        out.rounded(x, w);
        append_padded(want, tmp, std::to_chars(tmp, tmp + sizeof tmp, round_even(x)).ptr, w);
    }
    out.flush();
    EXPECT_TRUE(*text == want) << "first difference at byte "
                               << std::mismatch(text->begin(), text->end(), want.begin(), want.end()).first - text->begin();
}

}  // namespace ascent

namespace ascent {

namespace {

// The shortest text of x by shortest_chars and by to_chars, which defines it.
void expect_same_shortest(double x, std::size_t& differ) {
    char a[40], b[40];
    const std::string fast(a, shortest_chars(a, x));
    const std::string ref(b, std::to_chars(b, b + sizeof b, x).ptr);
    if (fast != ref && ++differ <= 5) ADD_FAILURE() << ref << " written as " << fast;
}

}  // namespace

TEST(Shortest, AgreesWithToCharsEverywhere) {
    std::size_t differ = 0;
    std::mt19937_64 gen(20);
    // Every exponent, every sign, subnormals, infinities and NaN among them.
    for (int i = 0; i < 3000000; ++i) expect_same_shortest(std::bit_cast<double>(gen()), differ);
    // What a trajectory and a study hold: values of a few digits to full ones.
    std::uniform_real_distribution<double> u(-1e7, 1e7);
    for (int i = 0; i < 1000000; ++i) {
        const double x = u(gen);
        expect_same_shortest(x, differ);
        expect_same_shortest(std::round(x * 1000) / 1000, differ);
        expect_same_shortest(std::round(x), differ);
    }
    // Powers of ten and two and their neighbours, where the layout turns
    // from fixed to exponent and the digits are fewest; the ends of the range.
    for (int e = -330; e <= 310; ++e) {
        const double p = std::pow(10.0, e);
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 5 * p, 1.5 * p, 123456789 * p})
            for (double s : {x, -x}) expect_same_shortest(s, differ);
    }
    for (int e = -1075; e <= 1024; ++e) {
        const double p = std::ldexp(1.0, e);
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL)}) expect_same_shortest(x, differ);
    }
    for (double x : {0.0, -0.0, HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(), 9007199254740993.0,
                     1e21, 1e22, 123456789012345680000.0, 0.0001, 0.00001, 1e15, 1e16, 1e17})
        expect_same_shortest(x, differ);
    EXPECT_EQ(differ, 0u);
}

// The two texts of a number differ on whole numbers alone: shortest as
// to_chars writes it, shortest_text with every digit up to 10^15.
TEST(Shortest, TextWritesWholeNumbersWhole) {
    struct Case {
        double x;
        const char* shortest;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{1e5, "1e+05", "100000"},
                                           {-1.23e8, "-1.23e+08", "-123000000"},
                                           {1e15, "1e+15", "1e+15"},
                                           {999999999999999, "999999999999999", "999999999999999"},
                                           {3, "3", "3"},
                                           {-0.0, "-0", "-0"},
                                           {0.1, "0.1", "0.1"},
                                           {2.5e-7, "2.5e-07", "2.5e-07"},
                                           {HUGE_VAL, "inf", "inf"},
                                           {std::nan(""), "nan", "nan"}}) {
        EXPECT_EQ(shortest(c.x), c.shortest) << c.shortest;
        EXPECT_EQ(shortest_text(c.x), c.text) << c.shortest;
    }
}

}  // namespace ascent
