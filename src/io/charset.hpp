#pragma once
// The character sets of the degree, plus-minus and superscript-two signs.
// Files and pipes keep the single bytes scripts have always read; a UTF-8
// terminal would drop those, so it gets UTF-8.

#include <optional>
#include <string_view>

namespace ascent {

enum class Charset { cp437, latin1, utf8 };

struct Signs {
    std::string_view degree, plus_minus, squared;
};

Signs signs_in(Charset c);

// "utf8", "latin1" or "cp437".
std::optional<Charset> charset_named(std::string_view name);

// The sets of the two destinations of the table and messages.
struct Charsets {
    Charset console = Charset::cp437;
    Charset file = Charset::latin1;
};

// Whether the locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8.
bool locale_is_utf8();

// `forced` (a valid name) for both destinations; without it, UTF-8 on a
// console that is a terminal in a UTF-8 locale, else the single bytes.
Charsets choose_charsets(std::string_view forced, int console_fd);

}  // namespace ascent
