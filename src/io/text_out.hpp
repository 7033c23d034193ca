#pragma once
// Buffered text output with the fixed-point field layout of every line the
// program writes. Lines end in CR LF.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ascent {

// Where the bytes go: a file descriptor, a string in a test, or nowhere.
class Sink {
public:
    virtual ~Sink() = default;
    // Writes all of the bytes or throws IoError.
    virtual void write(const char* data, std::size_t size) = 0;
    virtual void close() {}
};

class TextOut {
public:
    explicit TextOut(std::unique_ptr<Sink> sink, std::size_t capacity = 1 << 16);
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    // Real field w:d: fixed-point with exactly d decimals, right-aligned in
    // at least w characters; d = 0 has no decimal point.
    TextOut& real(double x, int w, int d);
    // The same, and `written` sees the field's bytes until the next write,
    // so that one value formatted once can go into several streams.
    TextOut& real(double x, int w, int d, std::string_view& written);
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
    TextOut& byte(unsigned char c);
    TextOut& end_line();

    void flush();
    // Flushes without throwing; used on the failure path.
    void flush_quietly() noexcept;
    void close();

private:
    char* reserve(std::size_t n);
    // Takes room for n characters right-aligned in w, writes the padding and
    // returns the end of the field, which the caller fills backwards.
    char* field(std::size_t n, int w);
    template <int D>
    void fixed(std::uint64_t scaled, bool negative, int w);
    void real_general(double x, int w, int d);

    std::unique_ptr<Sink> sink_;
    std::unique_ptr<char[]> buf_;
    std::size_t cap_;
    std::size_t len_ = 0;
    bool closed_ = false;
    bool failed_ = false;
};

// Rounds to the nearest integer, ties to even, through a 64-bit integer.
std::int64_t round_even(double x);

}  // namespace ascent
