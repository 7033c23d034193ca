/*
 * Puts questions on the console and turns the answers into numbers or text. Both kinds of question
 * go through prompt first, so earlier output is flushed before the program waits. A number is read
 * as one token and checked by parse_real, while a text answer is read as a line. An answer that is
 * not a number throws IoError; the question is not repeated.
 */
#include "frame/dialogue.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "frame/failure.hpp"
#include "frame/text_in.hpp"
#include "frame/text_out.hpp"

namespace ascent {

// Checks the whole form before strtod sees it, because strtod alone would also take "inf", "nan"
// and hexadecimal. value is left alone on failure.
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
    // Digits on either side of the point will do: "5." and ".5" pass, "." does not.
    if (mantissa == 0) return false;
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    if (i != n) return false;
    // strtod needs a terminating zero, which a string_view does not promise.
    std::string text(token);
    errno = 0;
    double v = std::strtod(text.c_str(), nullptr);
    // Underflow to a tiny or zero value is still that number; overflow is not.
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

void prompt(FlightState& s, std::string_view text) {
    for (TextOut* t : {s.out, s.speed_file, s.height_file, s.accel_file, s.dynpres_file})
        if (t != nullptr && t != s.con) t->flush();
    s.con->text(text);
    s.con->flush();
}

void ask_real(FlightState& s, std::string_view text, double& value) {
    prompt(s, text);
    bool skipped = false;
    std::string token = s.in->read_token(skipped);
    if (token.empty()) {
        // Blanks or line ends before the end of the input read as 0 once;
        // after that the input is exhausted and the next read fails.
        if (!skipped) throw IoError(invalid_numeric_format, "Invalid numeric format: end of input");
        value = 0;
    } else {
        if (!parse_real(token, value)) {
            // Shortened and with control characters replaced, so that odd input cannot garble the
            // message.
            std::string shown = token.size() > 40 ? token.substr(0, 40) + "..." : token;
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
            throw IoError(invalid_numeric_format, "Invalid numeric format: \"" + shown + "\"");
        }
        s.in->skip_line();
    }
    // Reached only with a valid value, so a refused answer is not echoed.
    if (s.to_file) s.out->text(text).real(value, 6, 3).end_line();
}

std::string ask_line(FlightState& s, std::string_view text) {
    prompt(s, text);
    std::string line;
    s.in->read_line(line, max_answer);
    return line;
}

}  // namespace ascent
