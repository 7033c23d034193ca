#include "io/text_out.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "io/failure.hpp"

namespace ascent {

namespace {
// Longest fixed-point double (about 309 digits) plus sign, point and decimals.
constexpr std::size_t max_field = 420;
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

void TextOut::right_aligned(const char* digits, const char* end, int w) {
    std::size_t n = static_cast<std::size_t>(end - digits);
    std::size_t pad = w > 0 && static_cast<std::size_t>(w) > n ? static_cast<std::size_t>(w) - n : 0;
    char* p = reserve(n + pad);
    std::memset(p, ' ', pad);
    std::memcpy(p + pad, digits, n);
    len_ += n + pad;
}

TextOut& TextOut::real(double x, int w, int d) {
    char tmp[max_field];
    right_aligned(tmp, std::to_chars(tmp, tmp + sizeof tmp, x, std::chars_format::fixed, d).ptr, w);
    return *this;
}

TextOut& TextOut::real_apart(double x, int w, int d) {
    char tmp[max_field + 1];
    tmp[0] = ' ';
    char* end = std::to_chars(tmp + 1, tmp + sizeof tmp, x, std::chars_format::fixed, d).ptr;
    const bool fills = w >= 0 && end - (tmp + 1) >= w;
    right_aligned(fills ? tmp : tmp + 1, end, w);
    return *this;
}

TextOut& TextOut::integer(std::int64_t v, int w) {
    char tmp[24];
    right_aligned(tmp, std::to_chars(tmp, tmp + sizeof tmp, v).ptr, w);
    return *this;
}

TextOut& TextOut::rounded(double x, int w) {
    // Beyond 64 bits every double is whole already: print it as it is
    // rather than the wrapped value of a failed conversion.
    if (!(std::fabs(x) < 9.2e18)) return real(x, w, 0);
    return integer(round_even(x), w);
}

TextOut& TextOut::text(std::string_view s) {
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
