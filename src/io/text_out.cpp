#include "io/text_out.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "io/failure.hpp"

namespace ascent {

namespace {
// Longest fixed-point double (about 309 digits) plus sign, point and decimals.
constexpr std::size_t max_field = 420;

constexpr std::uint64_t pow10[20] = {
    1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL,
    1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
    100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
    1000000000000000000ULL, 10000000000000000000ULL,
};

// The program's real fields have at most 4 decimals and modest magnitudes.
// Below 2^47 the value times 10^4 is under 2^61 and exactly computable from
// the 53-bit mantissa in 64-bit integers, so the rounding is exact; anything
// else (huge, inf, nan, more decimals) goes to to_chars.
constexpr int max_fast_decimals = 4;
constexpr int fast_biased_exponent_limit = 1023 + 47;

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

int digit_count(std::uint64_t v) {
    v |= 1;  // 0 has one digit
    int t = (std::bit_width(v) * 1233) >> 12;  // about log10 of the top bit
    return t - (v < pow10[t]) + 1;
}

// Writes v in decimal ending just before `end`; returns where it starts.
char* digits_backwards(char* end, std::uint64_t v) {
    while (v >= 100) {
        std::uint64_t r = v % 100;
        v /= 100;
        end -= 2;
        std::memcpy(end, digit_pairs + 2 * r, 2);
    }
    if (v >= 10) {
        end -= 2;
        std::memcpy(end, digit_pairs + 2 * v, 2);
    } else {
        *--end = static_cast<char>('0' + v);
    }
    return end;
}

constexpr std::uint64_t pow5[] = {1, 5, 25, 125, 625};

// m * 10^d / 2^shift rounded to the nearest integer, ties to even, for
// m < 2^53, d <= 4 and shift >= 6. As m * 5^d / 2^(shift - d) the product
// stays below 2^63 and needs no wider type.
std::uint64_t scaled_rounded(std::uint64_t m, int d, int shift) {
    std::uint64_t p = m * pow5[d];
    int s = shift - d;
    // p < 2^63 stays below half of 2^s: rounds to zero.
    if (s > 63) return 0;
    // Adding half less one rounds up above half; the last bit of the
    // truncated quotient decides an exact half.
    std::uint64_t half = 1ULL << (s - 1);
    return (p + (half - 1) + (p >> s & 1)) >> s;
}
}  // namespace

std::int64_t round_even(double x) { return std::llrint(x); }

TextOut::TextOut(std::unique_ptr<Sink> sink, std::size_t capacity)
    : sink_(std::move(sink)),
      buf_(new char[capacity < 2 * max_field ? 2 * max_field : capacity]),
      cap_(capacity < 2 * max_field ? 2 * max_field : capacity) {}

char* TextOut::reserve(std::size_t n) {
    if (cap_ - len_ < n) flush();
    return buf_.get() + len_;
}

char* TextOut::field(std::size_t n, int w) {
    std::size_t size = w > 0 && static_cast<std::size_t>(w) > n ? static_cast<std::size_t>(w) : n;
    char* p = reserve(size);
    std::size_t pad = size - n;
    // A fixed-size copy beats a call to memset for the usual few blanks;
    // what lands beyond the padding is overwritten or past the end.
    if (pad <= sizeof blanks && cap_ - len_ >= sizeof blanks)
        std::memcpy(p, blanks, sizeof blanks);
    else
        std::memset(p, ' ', pad);
    len_ += size;
    return p + size;
}

// `scaled` is the value times 10^D, rounded; the sign is the sign bit, so
// -0.0 and negatives that round to zero keep their minus as to_chars does.
template <int D>
void TextOut::fixed(std::uint64_t scaled, bool negative, int w) {
    constexpr std::uint64_t unit = pow10[D];
    std::uint64_t whole = scaled / unit;
    std::uint64_t frac = scaled % unit;
    std::size_t n = static_cast<std::size_t>(digit_count(whole)) + (negative ? 1 : 0) + (D > 0 ? D + 1 : 0);
    char* p = field(n, w);
    if constexpr (D > 0) {
        for (int i = 0; i < D; ++i) {
            *--p = static_cast<char>('0' + frac % 10);
            frac /= 10;
        }
        *--p = '.';
    }
    p = digits_backwards(p, whole);
    if (negative) p[-1] = '-';
}

void TextOut::real_general(double x, int w, int d) {
    char tmp[max_field];
    char* end = std::to_chars(tmp, tmp + sizeof tmp, x, std::chars_format::fixed, d).ptr;
    auto n = static_cast<std::size_t>(end - tmp);
    std::memcpy(field(n, w) - n, tmp, n);
}

TextOut& TextOut::real(double x, int w, int d) {
    auto bits = std::bit_cast<std::uint64_t>(x);
    int biased = static_cast<int>(bits >> 52) & 0x7ff;
    if (d < 0 || d > max_fast_decimals || biased >= fast_biased_exponent_limit) {
        real_general(x, w, d);
        return *this;
    }
    std::uint64_t m = bits & ((1ULL << 52) - 1);
    int shift = 1074;  // subnormal: m * 2^-1074
    if (biased != 0) {
        m |= 1ULL << 52;
        shift = 1075 - biased;
    }
    std::uint64_t scaled = scaled_rounded(m, d, shift);
    bool negative = (bits >> 63) != 0;
    switch (d) {
        case 0: fixed<0>(scaled, negative, w); break;
        case 1: fixed<1>(scaled, negative, w); break;
        case 2: fixed<2>(scaled, negative, w); break;
        case 3: fixed<3>(scaled, negative, w); break;
        default: fixed<4>(scaled, negative, w); break;
    }
    return *this;
}

TextOut& TextOut::real(double x, int w, int d, std::string_view& written) {
    // Room for the widest field first, so that writing it cannot flush.
    reserve(max_field + static_cast<std::size_t>(w > 0 ? w : 0));
    const std::size_t start = len_;
    real(x, w, d);
    written = std::string_view(buf_.get() + start, len_ - start);
    return *this;
}

TextOut& TextOut::real_apart(double x, int w, int d) {
    // Room for the widest field and its blank, so that writing cannot flush.
    reserve(max_field + 1 + static_cast<std::size_t>(w > 0 ? w : 0));
    const std::size_t start = len_;
    real(x, w, d);
    // A padded field begins with a blank already; a number never does.
    char* p = buf_.get() + start;
    if (*p != ' ') {
        std::memmove(p + 1, p, len_ - start);
        *p = ' ';
        ++len_;
    }
    return *this;
}

TextOut& TextOut::integer(std::int64_t v, int w) {
    std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::size_t n = static_cast<std::size_t>(digit_count(u)) + (v < 0 ? 1 : 0);
    char* p = digits_backwards(field(n, w), u);
    if (v < 0) p[-1] = '-';
    return *this;
}

TextOut& TextOut::rounded(double x, int w) {
    // Beyond 64 bits every double is whole already: print it as it is
    // rather than the wrapped value of a failed conversion.
    if (!(std::fabs(x) < 9.2e18)) return real(x, w, 0);
    return integer(round_even(x), w);
}

TextOut& TextOut::shortest(double x) {
    char* p = reserve(32);
    len_ = static_cast<std::size_t>(std::to_chars(p, p + 32, x).ptr - buf_.get());
    return *this;
}

TextOut& TextOut::text(std::string_view s) {
    // An empty view may have no data at all, which memcpy must not see.
    if (s.empty()) return *this;
    if (s.size() > cap_) {
        flush();
        sink_->write(s.data(), s.size());
        return *this;
    }
    char* p = reserve(s.size());
    std::memcpy(p, s.data(), s.size());
    len_ += s.size();
    return *this;
}

TextOut& TextOut::byte(unsigned char c) {
    char* p = reserve(1);
    *p = static_cast<char>(c);
    ++len_;
    return *this;
}

TextOut& TextOut::end_line() {
    char* p = reserve(2);
    p[0] = '\r';
    p[1] = '\n';
    len_ += 2;
    return *this;
}

void TextOut::flush() {
    if (len_ == 0 || failed_) return;
    std::size_t n = len_;
    len_ = 0;
    try {
        sink_->write(buf_.get(), n);
    } catch (...) {
        // What the sink refused is gone; do not try it again on the way out.
        failed_ = true;
        throw;
    }
}

void TextOut::flush_quietly() noexcept {
    try {
        flush();
    } catch (...) {
    }
}

void TextOut::close() {
    if (closed_) return;
    closed_ = true;
    flush();
    sink_->close();
}

}  // namespace ascent
