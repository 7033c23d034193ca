/*
 * Collects output in one buffer and passes it to the sink when a reservation no longer fits, on
 * flush or on close. Writers reserve before advancing len_, since reserving may flush and restart
 * at the buffer's beginning. A failed flush makes later ones do nothing.
 */
#include "io/text_out.hpp"

#include <charconv>
#include <cstring>

#include "io/failure.hpp"
#include "io/shortest.hpp"

namespace ascent {

namespace {
constexpr std::size_t max_field = format_detail::max_field;
}  // namespace

TextOut::TextOut(std::unique_ptr<Sink> sink, std::size_t capacity)
    : sink_(std::move(sink)),
      buf_(new char[capacity < 2 * max_field ? 2 * max_field : capacity]),
      cap_(capacity < 2 * max_field ? 2 * max_field : capacity) {}

// Formatted aside first, because the padding depends on the length: infinity with w = 6 gives n =
// 3, so three blanks precede it.
TextOut& TextOut::real_general(double x, int w, int d, bool apart) {
    char tmp[max_field];
    char* end = std::to_chars(tmp, tmp + sizeof tmp, x, std::chars_format::fixed, d).ptr;
    auto n = static_cast<std::size_t>(end - tmp);
    std::memcpy(field(n, w, apart) - n, tmp, n);
    return *this;
}

TextOut& TextOut::shortest(double x) {
    char* p = reserve(32);
    len_ = static_cast<std::size_t>(shortest_chars(p, x) - buf_.get());
    return *this;
}

TextOut& TextOut::text(std::string_view s) {
    // An empty view may have no data at all, which memcpy must not see.
    if (s.empty()) return *this;
    // Text larger than the whole buffer goes straight to the sink, after the buffered bytes to
    // keep the order.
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
    // Set first, so a repeated close does nothing even if the flush throws, which leaves the sink
    // unclosed.
    closed_ = true;
    flush();
    sink_->close();
}

}  // namespace ascent
