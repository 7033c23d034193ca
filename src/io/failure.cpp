/*
 * Builds the error for unusable data and makes text fit for a terminal. printable() walks the
 * bytes once, copying printable ASCII and acceptable UTF-8 sequences and writing every other byte
 * as \xNN.
 */
#include "io/failure.hpp"

namespace ascent {

IoError data_error(const std::string& detail) {
    return IoError(invalid_numeric_format, "Invalid numeric format: " + detail, "Invalid data: " + detail);
}

std::string printable(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char c) { out.append({'\\', 'x', hex[c >> 4], hex[c & 15]}); };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f)
                escape(c);
            else
                out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here, 0 if none.
        std::size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        // A sequence cut off by the end of the text is malformed; this also keeps the reads of
        // text[i + k] in range.
        if (n > text.size() - i) n = 0;
        // Setting n to 0 marks the sequence bad and ends the loop too.
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) n = 0;
        if (n >= 3) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            // Overlong forms, surrogates and code points beyond U+10FFFF.
            if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) || (c == 0xf0 && c1 < 0x90) ||
                (c == 0xf4 && c1 >= 0x90))
                n = 0;
        }
        if (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) n = 0;  // C1 controls
        if (n == 0) {
            // Only the first byte is escaped and the scan resumes at the next, so c2 9b becomes
            // \xc2\x9b: 9b alone cannot start a sequence.
            escape(c);
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace ascent
