#include "formats/json_number.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "io/digits.hpp"

namespace ascent {

namespace {

namespace dtoa = nlohmann::detail::dtoa_impl;
using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

// The upper 64 bits of x * y, rounded half up, as the library rounds them.
u64 mul_rounded(u64 x, u64 y) {
    const u128 p = static_cast<u128>(x) * y + (u128{1} << 63);
    return static_cast<u64>(p >> 64);
}

// The library's last-digit adjustment: moves the digits towards w while
// they stay inside the interval.
void round_towards(char* last, u64 dist, u64 delta, u64 rest, u64 ten_k) {
    while (rest < dist && delta - rest >= ten_k && (rest + ten_k < dist || dist - rest > rest + ten_k - dist)) {
        --*last;
        rest += ten_k;
    }
}

// Digits of v = buffer * 10^exponent with M- <= v <= M+ (the scaled
// interval, exponent e of -60 to -32), the fewest there are, then moved
// nearest w: the library's digit generation step for step. Returns the
// number of digits; `exponent` is added to.
int generate(char* buffer, int& exponent, u64 m_minus, u64 w, u64 m_plus, int e) {
    u64 delta = m_plus - m_minus;
    u64 dist = m_plus - w;
    const int shift = -e;
    const u64 one = u64{1} << shift;
    auto p1 = static_cast<std::uint32_t>(m_plus >> shift);
    u64 p2 = m_plus & (one - 1);
    // The integral digits at once, then each remainder checked in order:
    // the same stop as a division a digit, without the divisions.
    const int k = format_detail::digit_count(p1);
    format_detail::digits_backwards(buffer + k, p1);
    // Every remainder is at least p2: only a p2 within delta can stop
    // among the integral digits, which the digits of few figures do.
    std::uint32_t rem = p1;
    for (int n = p2 <= delta ? k - 1 : -1, i = 0; n >= 0; --n, ++i) {
        const auto pow10 = static_cast<std::uint32_t>(format_detail::pow10[n]);
        rem -= static_cast<std::uint32_t>(buffer[i] - '0') * pow10;
        const u64 rest = (u64{rem} << shift) + p2;
        if (rest <= delta) {
            exponent += n;
            round_towards(buffer + i, dist, delta, rest, u64{pow10} << shift);
            return i + 1;
        }
    }
    // Each fraction digit from p2 alone, not from the one before: the
    // remainder before digit m is p2 * 10^(m-1) mod 2^-e, which the low 64
    // bits of the product hold, so the digits do not wait on each other.
    const u64 mask = one - 1, delta0 = delta, dist0 = dist, p2_0 = p2;
    int length = k, m = 0;
    for (;;) {
        const u64 t = ((p2_0 * format_detail::pow10[m]) & mask) * 10;
        buffer[length++] = static_cast<char>('0' + (t >> shift));
        p2 = t & mask;
        ++m;
        delta = delta0 * format_detail::pow10[m];
        if (p2 <= delta) break;
    }
    dist = dist0 * format_detail::pow10[m];
    exponent -= m;
    round_towards(buffer + length - 1, dist, delta, p2, one);
    return length;
}

// The boundaries of a positive finite double and its digits: the
// library's Grisu2 with the same cached powers.
int grisu2(char* buffer, int& exponent, double value) {
    constexpr int bias = 1075;
    constexpr u64 hidden = u64{1} << 52;
    const u64 bits = std::bit_cast<u64>(value);
    const u64 E = bits >> 52, F = bits & (hidden - 1);
    const u64 f = E == 0 ? F : F + hidden;
    const int e = E == 0 ? 1 - bias : static_cast<int>(E) - bias;
    const bool lower_closer = F == 0 && E > 1;
    // m+ normalized; m- on its exponent; v normalized.
    const u64 plus = 2 * f + 1;
    const int plus_shift = std::countl_zero(plus);
    const u64 plus_f = plus << plus_shift;
    const int plus_e = e - 1 - plus_shift;
    const u64 minus_f = lower_closer ? (4 * f - 1) << (e - 2 - plus_e) : (2 * f - 1) << (e - 1 - plus_e);
    const int v_shift = std::countl_zero(f);
    const u64 v_f = f << v_shift;
    // Every normalized form has the same exponent here, as the library asserts.
    const dtoa::cached_power c = dtoa::get_cached_power_for_binary_exponent(plus_e);
    const u64 w = mul_rounded(v_f, c.f);
    const u64 w_minus = mul_rounded(minus_f, c.f) + 1;
    const u64 w_plus = mul_rounded(plus_f, c.f) - 1;
    exponent = -c.k;
    return generate(buffer, exponent, w_minus, w, w_plus, plus_e + c.e + 64);
}

}  // namespace

char* json_number(char* p, double x) {
    if (std::signbit(x)) {
        x = -x;
        *p++ = '-';
    }
    if (x == 0) return std::copy_n("0.0", 3, p);
    // The digits apart, then laid out: fixed-point from 10^-4 up to 10^15,
    // with ".0" when whole, else d.ddde+XX.
    static constexpr char zeros[16] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
    char digits[40] = {};
    int exponent = 0;
    const int k = grisu2(digits, exponent, x);
    const int n = k + exponent;
    if (k <= n && n <= 15) {
        std::memcpy(p, digits, 16);
        std::memcpy(p + k, zeros, 16);
        p[n] = '.';
        p[n + 1] = '0';
        return p + n + 2;
    }
    if (0 < n && n <= 15) {
        std::memcpy(p, digits, 16);
        p[n] = '.';
        std::memcpy(p + n + 1, digits + n, 24);
        return p + k + 1;
    }
    if (-4 < n && n <= 0) {
        p[0] = '0';
        p[1] = '.';
        std::memcpy(p + 2, zeros, 4);
        std::memcpy(p + 2 - n, digits, 24);
        return p + 2 - n + k;
    }
    p[0] = digits[0];
    if (k == 1) {
        ++p;
    } else {
        p[1] = '.';
        std::memcpy(p + 2, digits + 1, 24);
        p += k + 1;
    }
    *p++ = 'e';
    return dtoa::append_exponent(p, n - 1);
}

}  // namespace ascent
