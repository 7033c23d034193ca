#include "io/shortest.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "io/digits.hpp"

#ifdef ASCENT_HAVE_FMT
#ifndef FMT_HEADER_ONLY
#define FMT_HEADER_ONLY
#endif
#include <fmt/format.h>
#endif

namespace ascent {

#ifdef ASCENT_HAVE_FMT

namespace {

int exponent_digits(int e) { return e >= 100 ? 3 : 2; }

// Exactly eight digits of v < 10^8 ending at `end`, in two independent halves.
void eight_digits(char* end, std::uint32_t v) {
    const std::uint32_t a = v / 10000, b = v % 10000;
    format_detail::put_pair(end - 8, a / 100);
    format_detail::put_pair(end - 6, a % 100);
    format_detail::put_pair(end - 4, b / 100);
    format_detail::put_pair(end - 2, b % 100);
}

// The digits of v ending at `end`, eight at a time: up to 17 of them, and
// a chain of divisions by 100 would make each wait for the last.
char* digits(char* end, std::uint64_t v) {
    while (v >= 100000000) {
        eight_digits(end, static_cast<std::uint32_t>(v % 100000000));
        end -= 8;
        v /= 100000000;
    }
    return format_detail::digits_backwards(end, v);
}

}  // namespace

char* shortest_chars(char* p, double x) {
    // Zero, infinities and NaN as the library spells them.
    if (!std::isfinite(x) || x == 0) return std::to_chars(p, p + 32, x).ptr;
    const auto dec = fmt::detail::dragonbox::to_decimal(x);
    std::uint64_t significand = dec.significand;
    int e = dec.exponent;  // x = significand * 10^e
    while (significand % 10 == 0) {
        significand /= 10;
        ++e;
    }
    if (std::signbit(x)) *p++ = '-';
    const int n = format_detail::digit_count(significand);
    const int sci = e + n - 1;
    // printf's %f or %e, whichever is shorter, %f on a tie.
    const int fixed_size = e >= 0 ? n + e : n + e > 0 ? n + 1 : 2 - e;
    const int sci_size = n + (n > 1 ? 1 : 0) + 2 + exponent_digits(sci < 0 ? -sci : sci);
    if (fixed_size <= sci_size) {
        if (e == 0) {
            digits(p + n, significand);
            return p + n;
        }
        // A whole number past its shortest digits is written as printf's %f
        // writes it, every digit exact: to_chars knows them.
        if (e > 0) return std::to_chars(p, p + 32, std::fabs(x)).ptr;
        if (n + e > 0) {
            // ddd.ddd: the fraction's digits, zeros first, the point, then
            // the whole part, each written where it stays.
            const int f = -e, k = n + e;
            const std::uint64_t whole = significand / format_detail::pow10[f];
            const std::uint64_t fraction = significand - whole * format_detail::pow10[f];
            char* end = p + n + 1;
            for (char* z = digits(end, fraction); z > p + k + 1;) *--z = '0';
            p[k] = '.';
            digits(p + k, whole);
            return end;
        }
        // 0.000ddd
        const int zeros = -(n + e);
        p[0] = '0';
        p[1] = '.';
        std::memset(p + 2, '0', static_cast<std::size_t>(zeros));
        char* end = p + 2 + zeros + n;
        digits(end, significand);
        return end;
    }
    // d.ddde+XX
    char* q = p;
    if (n > 1) {
        digits(q + n + 1, significand);
        q[0] = q[1];
        q[1] = '.';
        q += n + 1;
    } else {
        *q++ = static_cast<char>('0' + significand);
    }
    *q++ = 'e';
    *q++ = sci < 0 ? '-' : '+';
    const int a = sci < 0 ? -sci : sci;
    const int w = exponent_digits(a);
    format_detail::digits_backwards(q + w, static_cast<std::uint64_t>(a));
    if (a < 10) q[0] = '0';
    return q + w;
}

#else

char* shortest_chars(char* p, double x) { return std::to_chars(p, p + 32, x).ptr; }

#endif

std::string shortest(double x) {
    char text[32];
    return std::string(text, shortest_chars(text, x));
}

std::string shortest_text(double x) {
    char text[32];
    const bool whole = std::fabs(x) < 1e15 && x == std::trunc(x);
    return std::string(text, whole ? std::to_chars(text, text + sizeof text, x, std::chars_format::fixed).ptr
                                   : shortest_chars(text, x));
}

}  // namespace ascent
