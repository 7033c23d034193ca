#include "dialogue/dialogue.hpp"

#include "io/failure.hpp"

namespace ascent {

void Dialogue::prompt(std::string_view text) {
    if (text_ != nullptr)
        for (TextOut* t : {text_->out, text_->data[0], text_->data[1], text_->data[2], text_->data[3]})
            if (t != nullptr && t != &con_) t->flush();
    con_.text(text);
    con_.flush();
}

double Dialogue::ask_real(std::string_view text) {
    prompt(text);
    bool skipped = false;
    std::string token = in_.read_token(skipped, max_number);
    double value = 0;
    if (token.empty()) {
        // Blanks or line ends before the end of the input read as 0 once;
        // after that the input is exhausted and the next read fails.
        if (!skipped) throw IoError(invalid_numeric_format, "Invalid numeric format: end of input");
    } else {
        if (token.size() > max_number || !parse_real(token, value)) {
            std::string shown = token.size() > 40 ? token.substr(0, 40) + "..." : token;
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
            throw IoError(invalid_numeric_format, "Invalid numeric format: \"" + shown + "\"");
        }
        in_.skip_line();
    }
    return value;
}

std::string Dialogue::ask_line(std::string_view text) {
    prompt(text);
    std::string line;
    in_.read_line(line, max_answer);
    return line;
}

}  // namespace ascent
