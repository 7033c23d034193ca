#include "io/charset.hpp"

#include <langinfo.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

namespace ascent {

Signs signs_in(Charset c) {
    switch (c) {
        case Charset::utf8:
            return {"\xc2\xb0", "\xc2\xb1", "\xc2\xb2"};
        case Charset::latin1:
            return {"\xb0", "\xb1", "\xb2"};
        case Charset::cp437:
            break;
    }
    return {"\xf8", "\xf1", "\xfd"};
}

std::optional<Charset> charset_named(std::string_view name) {
    if (name == "utf8") return Charset::utf8;
    if (name == "latin1") return Charset::latin1;
    if (name == "cp437") return Charset::cp437;
    return std::nullopt;
}

namespace {

bool names_utf8(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
}

}  // namespace

bool locale_is_utf8() {
    // Only LC_CTYPE, and only for the question: the decimal point of every
    // number read and written stays that of the C locale.
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = before != nullptr ? before : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        utf8 = names_utf8(nl_langinfo(CODESET));
    } else {
        // A locale named but not installed still tells what the terminal speaks.
        for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* v = std::getenv(var);
            if (v != nullptr && *v != '\0') {
                utf8 = names_utf8(v);
                break;
            }
        }
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

Charsets choose_charsets(std::string_view forced, int console_fd) {
    if (auto c = charset_named(forced)) return {*c, *c};
    Charsets sets;
    if (::isatty(console_fd) == 1 && locale_is_utf8()) sets.console = Charset::utf8;
    return sets;
}

}  // namespace ascent
