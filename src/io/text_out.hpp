#pragma once
// Buffered text output with the fixed-point field layout of every line the
// program writes. Lines end in CR LF.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "io/digits.hpp"

namespace ascent {

// Where the bytes go: a file descriptor, a string in a test, or nowhere.
class Sink {
public:
    virtual ~Sink() = default;
    // Writes all of the bytes or throws IoError.
    virtual void write(const char* data, std::size_t size) = 0;
    virtual void close() {}
};

// A field's bytes, kept to be written again into other streams; a field
// longer than the room here is not kept (size 0) and is formatted anew.
struct FieldCopy {
    static constexpr std::size_t room = 32;
    char bytes[room];
    std::size_t size = 0;
};

class TextOut {
public:
    explicit TextOut(std::unique_ptr<Sink> sink, std::size_t capacity = 1 << 16);
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    // Real field w:d: fixed-point with exactly d decimals, right-aligned in
    // at least w characters; d = 0 has no decimal point.
    TextOut& real(double x, int w, int d);
    // The same, kept in `copy`, so that one value formatted once can go
    // into several streams.
    TextOut& real(double x, int w, int d, FieldCopy& copy);
    // The same field as the second of two on a line: a value that fills or
    // overflows w gets one blank before it, so it never runs into the first.
    TextOut& real_apart(double x, int w, int d);
    // Integer field of width w.
    TextOut& integer(std::int64_t n, int w);
    // A real rounded to the nearest integer, ties to even, as integer field.
    TextOut& rounded(double x, int w);
    // The shortest text that reads back as the same double.
    TextOut& shortest(double x);
    TextOut& text(std::string_view s);
    // A kept field; its size is not 0.
    TextOut& text(const FieldCopy& copy);
    TextOut& byte(unsigned char c);
    TextOut& end_line();

    void flush();
    // Flushes without throwing; used on the failure path.
    void flush_quietly() noexcept;
    void close();

private:
    char* reserve(std::size_t n) {
        if (cap_ - len_ < n) flush();
        return buf_.get() + len_;
    }
    // Takes room for n characters right-aligned in w, or with one blank
    // before them when `apart` and they fill w, writes the padding and
    // returns the end of the field, which the caller fills backwards.
    char* field(std::size_t n, int w, bool apart = false);
    // Takes room for `size` characters, all blanks, and returns their end.
    char* padded(std::size_t size);
    TextOut& real_field(double x, int w, int d, bool apart);
    // `scaled` is the value times 10^d, rounded, at most 20 digits.
    void fixed(std::uint64_t scaled, bool negative, int w, int d, bool apart);
    TextOut& real_general(double x, int w, int d, bool apart);

    std::unique_ptr<Sink> sink_;
    std::unique_ptr<char[]> buf_;
    std::size_t cap_;
    std::size_t len_ = 0;
    bool closed_ = false;
    bool failed_ = false;
};

// The fields are written inline, so that a row's constant widths and
// decimals fold into its code: a row is written in every step.
namespace format_detail {

inline constexpr std::uint64_t pow5[5] = {1, 5, 25, 125, 625};

// Below 2^47 the value times 10^4 is under 2^61 and exactly computable from
// the 53-bit mantissa in 64-bit integers, so the rounding is exact; anything
// else (huge, inf, nan, more decimals) goes to to_chars.
inline constexpr int max_fast_decimals = 4;
// Longest fixed-point double (about 309 digits) plus sign, point and
// decimals, and the blanks that a field may copy beyond it.
inline constexpr std::size_t max_field = 420 + 16;
inline constexpr int fast_biased_exponent_limit = 1023 + 47;

// m * 10^d / 2^shift rounded to the nearest integer, ties to even, for
// m < 2^53, d <= 4 and shift >= 6. As m * 5^d / 2^(shift - d) the product
// stays below 2^63 and needs no wider type.
inline std::uint64_t scaled_rounded(std::uint64_t m, int d, int shift) {
    const std::uint64_t p = m * pow5[d];
    const int s = shift - d;
    // p < 2^63 stays below half of 2^s: rounds to zero.
    if (s > 63) return 0;
    // Adding half less one rounds up above half; the last bit of the
    // truncated quotient decides an exact half.
    const std::uint64_t half = 1ULL << (s - 1);
    return (p + (half - 1) + (p >> s & 1)) >> s;
}

}  // namespace format_detail

inline TextOut& TextOut::real(double x, int w, int d) { return real_field(x, w, d, false); }

inline TextOut& TextOut::real(double x, int w, int d, FieldCopy& copy) {
    // Room for the widest field first, so that writing it cannot flush and
    // the copy below reads inside the buffer.
    char* p = reserve(format_detail::max_field + static_cast<std::size_t>(w > 0 ? w : 0));
    const std::size_t start = len_;
    real(x, w, d);
    const std::size_t n = len_ - start;
    std::memcpy(copy.bytes, p, FieldCopy::room);
    copy.size = n <= FieldCopy::room ? n : 0;
    return *this;
}

inline TextOut& TextOut::real_apart(double x, int w, int d) { return real_field(x, w, d, true); }

inline TextOut& TextOut::real_field(double x, int w, int d, bool apart) {
    namespace fd = format_detail;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>(bits >> 52) & 0x7ff;
    if (d < 0 || d > fd::max_fast_decimals || biased >= fd::fast_biased_exponent_limit) return real_general(x, w, d, apart);
    std::uint64_t m = bits & ((1ULL << 52) - 1);
    int shift = 1074;  // subnormal: m * 2^-1074
    if (biased != 0) {
        m |= 1ULL << 52;
        shift = 1075 - biased;
    }
    // The sign is the sign bit, so -0.0 and negatives that round to zero
    // keep their minus as to_chars does.
    fixed(fd::scaled_rounded(m, d, shift), (bits >> 63) != 0, w, d, apart);
    return *this;
}

inline void TextOut::fixed(std::uint64_t v, bool negative, int w, int d, bool apart) {
    namespace fd = format_detail;
    // The digits that fit in w beside the sign, the point and a blank
    // apart: a value within them ends at w without counting its digits.
    const int room = w - (d > 0 ? 1 : 0) - (negative ? 1 : 0) - (apart ? 1 : 0);
    char* end;
    if (room > d && room < 20 && v < fd::pow10[room]) {
        end = padded(static_cast<std::size_t>(w));
    } else {
        int digits = fd::digit_count(v);
        if (digits <= d) digits = d + 1;  // a zero before the point
        end = field(static_cast<std::size_t>(digits) + (d > 0 ? 1 : 0) + (negative ? 1 : 0), w, apart);
    }
    switch (d) {
        case 1:
            *--end = static_cast<char>('0' + v % 10);
            v /= 10;
            break;
        case 2:
            end -= 2;
            fd::put_pair(end, v % 100);
            v /= 100;
            break;
        case 3:
            *--end = static_cast<char>('0' + v % 10);
            v /= 10;
            end -= 2;
            fd::put_pair(end, v % 100);
            v /= 100;
            break;
        case 4:
            end -= 2;
            fd::put_pair(end, v % 100);
            end -= 2;
            fd::put_pair(end, v / 100 % 100);
            v /= 10000;
            break;
        default:
            break;
    }
    if (d > 0) *--end = '.';
    end = fd::digits_backwards(end, v);
    if (negative) end[-1] = '-';
}

inline char* TextOut::field(std::size_t n, int w, bool apart) {
    const std::size_t pad = w > 0 && static_cast<std::size_t>(w) > n ? static_cast<std::size_t>(w) - n : apart ? 1 : 0;
    return padded(n + pad);
}

inline char* TextOut::padded(std::size_t size) {
    static constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // Room for a whole copy of the blanks too: a fixed-size copy beats a
    // call to memset for the usual few, and what lands beyond the padding is
    // overwritten by the field or lies past its end.
    char* p = reserve(size + sizeof blanks);
    if (size <= sizeof blanks)
        std::memcpy(p, blanks, sizeof blanks);
    else
        std::memset(p, ' ', size);
    len_ += size;
    return p + size;
}

inline TextOut& TextOut::integer(std::int64_t v, int w) {
    const std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    const int room = w - (v < 0 ? 1 : 0);
    char* end = room > 0 && room < 20 && u < format_detail::pow10[room]
                    ? padded(static_cast<std::size_t>(w))
                    : field(static_cast<std::size_t>(format_detail::digit_count(u)) + (v < 0 ? 1 : 0), w);
    char* p = format_detail::digits_backwards(end, u);
    if (v < 0) p[-1] = '-';
    return *this;
}

inline TextOut& TextOut::rounded(double x, int w) {
    // Beyond 64 bits every double is whole already: print it as it is
    // rather than the wrapped value of a failed conversion.
    if (!(std::fabs(x) < 9.2e18)) return real(x, w, 0);
    return integer(round_even(x), w);
}

inline TextOut& TextOut::text(const FieldCopy& copy) {
    // The whole room at once: a fixed-size copy, of which only the field's
    // bytes count.
    std::memcpy(reserve(FieldCopy::room), copy.bytes, FieldCopy::room);
    len_ += copy.size;
    return *this;
}

inline TextOut& TextOut::end_line() {
    char* p = reserve(2);
    p[0] = '\r';
    p[1] = '\n';
    len_ += 2;
    return *this;
}

}  // namespace ascent
