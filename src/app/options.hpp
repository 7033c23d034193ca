#pragma once
// The commands and their options, each once: an option's name, value,
// unit, bounds, default, help and check. The command line makes its options and
// their checks from it, the Python module its keywords and theirs, and both
// refuse a value with the same words.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ascent {

enum class OptionKind {
    number,  // a finite decimal number
    whole,   // a whole number (a count, a seed)
    choice,  // one of the words of `choices`
    file,    // a file or folder name; `check`, when given, asks more of it
    flag,    // no value: given or not
    pattern, // a text of a form that `check` reads: PxA, K/M, 99%
    list,    // given again for each value, each a pattern `check` reads
};

// Empty when `text` is a value the option takes, else why not.
using OptionCheck = std::string (*)(const std::string& text);

// A bound of an option of numbers or whole numbers, or none. It is written
// as the table states it: a number as one types it (1e9, -90), a count in
// full.
class Bound {
public:
    Bound() = default;  // none
    static Bound real(double x);
    static Bound whole(std::uint64_t n);

    bool given() const { return given_; }
    double number() const { return number_; }
    std::uint64_t count() const { return count_; }  // 0 for none
    // Empty for none. The module's table reads it as text.
    const char* text() const { return text_; }

private:
    bool given_ = false;
    double number_ = 0;
    std::uint64_t count_ = 0;
    char text_[32] = "";
};

// A command: its name and the line of the program's help on it.
struct CommandRow {
    const char* name;
    const char* help;
};

struct OptionRow {
    const char* command;       // the command that takes it: fly, solve, ...
    const char* name;          // as on the command line without the dashes: turn-time
    OptionKind kind;
    const char* value_name;    // in the help: S, DEG, KM, N
    const char* unit;          // s, deg, km, m, kg; empty for a count
    Bound low;                 // the least value
    Bound high;                // the largest value
    bool bounds_excluded;      // both bounds themselves refused
    const char* default_text;  // the help's [default]; empty for none shown
    const char* help;
    bool command_line = true;  // false: a keyword of the module alone
    const char* choices = "";  // of a choice: its words, separated by commas
    bool module = true;        // false: an option of the command line alone
    OptionCheck check = nullptr;  // of a pattern or list, and some files: its check
};

// Every command's options: by command, those of numbers and choices, then
// the files, flags, patterns and lists; the program's own (before any
// command) under "ascent".
std::span<const OptionRow> option_table();

// The program ("ascent", its description) and its commands, in the order of its help.
std::span<const CommandRow> command_table();

// The command `name`; throws std::logic_error for one not in the table.
const CommandRow& find_command(const std::string& name);

// The checks of the patterns, files and lists, as the command line words them.
std::string file_name_fault(const std::string& text);
std::string orbit_fault(const std::string& text);
std::string engine_out_fault(const std::string& text);
std::string shard_fault(const std::string& text);
std::string confidence_fault(const std::string& text);
std::string turn_time_range_fault(const std::string& text);
std::string figures_fault(const std::string& text);
// optimize's --free: names that may be freed, separated by commas.
std::string free_fault(const std::string& text);
std::string picture_size_fault(const std::string& text);
std::string picture_name_fault(const std::string& text);

// The option `name` of `command`, null when it has none.
const OptionRow* find_option(const std::string& command, const std::string& name);

// Empty when `text` is a value `o` takes, else why not, as the command
// line says it after the option's name: "must be from 1 to 1e9 s, got 0.5".
std::string option_fault(const OptionRow& o, const std::string& text);

// The same of a number `x` of the option of numbers `o`, which may be
// none of the finite ones; `text` is x as the message writes it.
std::string number_fault(const OptionRow& o, double x, const std::string& text);

// payload's --turn-time: best, or a turn time as `o` takes it; of a number,
// a turn time alone.
std::string turn_time_or_best_fault(const OptionRow& o, const std::string& text);
std::string turn_time_or_best_fault(const OptionRow& o, double x, const std::string& text);

// The word of a kind in the module's table: number, file, pattern, ...
const char* option_kind_name(OptionKind kind);

// The bounds in words ("from 1 to 1e9 s"); empty for an option without.
std::string option_bounds(const OptionRow& o);

// The lines of a docstring on the keywords of `command`'s options of
// numbers: each keyword with its bounds, unit and default.
std::string option_doc(const std::string& command);

// The keyword of the Python module that is `name`: turn-time is turn_time.
std::string option_keyword(const std::string& name);

}  // namespace ascent
