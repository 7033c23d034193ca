#pragma once
// Decimal digits written backwards into a buffer, two at a time: the
// pieces that every number writer of the program shares.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ascent {

// Rounds to the nearest integer, ties to even, through a 64-bit integer.
inline std::int64_t round_even(double x) { return std::llrint(x); }

}  // namespace ascent

namespace ascent::format_detail {

inline constexpr std::uint64_t pow10[20] = {
    1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL,
    1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
    100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
    1000000000000000000ULL, 10000000000000000000ULL,
};

inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline int digit_count(std::uint64_t v) {
    v |= 1;  // 0 has one digit
    const int t = (std::bit_width(v) * 1233) >> 12;  // about log10 of the top bit
    return t - (v < pow10[t]) + 1;
}

inline void put_pair(char* p, std::uint64_t v) { std::memcpy(p, digit_pairs + 2 * v, 2); }

// Writes v in decimal ending just before `end`; returns where it starts.
inline char* digits_backwards(char* end, std::uint64_t v) {
    while (v >= 100) {
        const std::uint64_t q = v / 100;
        end -= 2;
        put_pair(end, v - q * 100);
        v = q;
    }
    if (v >= 10) {
        end -= 2;
        put_pair(end, v);
    } else {
        *--end = static_cast<char>('0' + v);
    }
    return end;
}

}  // namespace ascent::format_detail
