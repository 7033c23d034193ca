#include "io/text_in.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "io/signals.hpp"

namespace ascent {

std::size_t blank_fields(std::string_view line, std::string_view* fields, std::size_t most) {
    std::size_t n = 0;
    while (n < most) {
        const std::size_t b = line.find_first_not_of(" \t");
        if (b == std::string_view::npos) break;
        line.remove_prefix(b);
        const std::size_t e = std::min(line.find_first_of(" \t"), line.size());
        fields[n++] = line.substr(0, e);
        line.remove_prefix(e);
    }
    return n;
}

bool parse_real(std::string_view token, double& value) {
    std::size_t i = 0, n = token.size();
    auto digits = [&] {
        std::size_t start = i;
        while (i < n && token[i] >= '0' && token[i] <= '9') ++i;
        return i - start;
    };
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < n && token[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    if (i != n) return false;
    std::string text(token);
    errno = 0;
    double v = std::strtod(text.c_str(), nullptr);
    // Underflow to a tiny or zero value is still that number; overflow is not.
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}


TextIn::TextIn(std::unique_ptr<Source> source, std::size_t capacity)
    : source_(std::move(source)), buf_(new char[capacity]), cap_(capacity) {}

int TextIn::raw() {
    if (pos_ == len_) {
        if (eof_) return -1;
        // Endless input never blocks, so a signal is seen only here.
        check_interrupt();
        len_ = source_->read(buf_.get(), cap_);
        pos_ = 0;
        if (len_ == 0) {
            eof_ = true;
            return -1;
        }
    }
    return static_cast<unsigned char>(buf_[pos_++]);
}

int TextIn::get() {
    if (pending_ != -2) {
        int c = pending_;
        pending_ = -2;
        return c;
    }
    int c = raw();
    if (after_cr_) {
        // The LF of a CR LF pair was already counted with its CR. Waiting
        // for it here, not after the CR, keeps an interactive read from
        // blocking on the byte after a lone CR.
        after_cr_ = false;
        if (c == '\n') c = raw();
    }
    if (c == '\r') {
        after_cr_ = true;
        c = '\n';
    }
    return c;
}

bool TextIn::read_line(std::string& line, std::size_t keep) {
    line.clear();
    int c = get();
    if (c < 0) return false;
    while (c >= 0 && c != '\n') {
        if (line.size() < keep) line.push_back(static_cast<char>(c));
        c = get();
    }
    return true;
}

void TextIn::skip_line() {
    int c = get();
    while (c >= 0 && c != '\n') c = get();
}

std::string TextIn::read_token(bool& skipped, std::size_t keep) {
    skipped = false;
    int c = get();
    while (c == ' ' || c == '\t' || c == '\n') {
        skipped = true;
        c = get();
    }
    std::string token;
    while (c >= 0 && c != ' ' && c != '\t' && c != '\n') {
        token.push_back(static_cast<char>(c));
        if (token.size() > keep) return token;
        c = get();
    }
    if (c >= 0) pending_ = c;
    return token;
}

}  // namespace ascent
