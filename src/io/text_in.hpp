#pragma once
// Line-oriented text input. A line ends at LF, CR LF or a lone CR; the line
// end is not part of the text read.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ascent {

// A finite decimal number: optional sign, digits with an optional fraction,
// optional exponent. Returns false for anything else, overflow included.
bool parse_real(std::string_view token, double& value);

// Splits `line` at blanks and tabs into at most `most` fields; returns how
// many it found. What follows the last of them is not looked at.
std::size_t blank_fields(std::string_view line, std::string_view* fields, std::size_t most);

class Source {
public:
    virtual ~Source() = default;
    // Reads up to `size` bytes; returns 0 at the end of the input. Throws IoError.
    virtual std::size_t read(char* data, std::size_t size) = 0;
    // Releases the file. Throws IoError.
    virtual void close() {}
};

class TextIn {
public:
    explicit TextIn(std::unique_ptr<Source> source, std::size_t capacity = 1 << 14);

    // Next byte, or -1 at the end of the input. A CR LF pair reads as one LF
    // and a lone CR as LF, without reading ahead past the CR.
    int get();
    // Reads the rest of the line; keeps at most `keep` characters of it.
    // Returns false when the end of the input came before any character or
    // line end.
    bool read_line(std::string& line, std::size_t keep);
    void skip_line();
    // Skips blanks, tabs and line ends, then takes the characters up to the
    // next blank, tab or line end, but no more than `keep` + 1 of them: a
    // longer token is known as such without being held. `skipped` tells
    // whether anything was skipped before the token. An empty token means
    // the end of the input.
    std::string read_token(bool& skipped, std::size_t keep);
    void close() { source_->close(); }

private:
    int raw();

    std::unique_ptr<Source> source_;
    std::unique_ptr<char[]> buf_;
    std::size_t cap_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool eof_ = false;
    bool after_cr_ = false;
    int pending_ = -2;  // a byte put back by read_token, -2 when none
};

}  // namespace ascent
