/*
 * Keeps the options of the commands as rows of one table, with bounds, defaults and help as text,
 * and answers questions from it. The table is built at its first use and never changed, so
 * pointers into it stay good. option_fault judges a value and returns an empty string when it is
 * fit, else the message; option_bounds words the limits for those messages and for option_doc, so
 * that test, message and documentation come from the same row. A new limit therefore belongs in
 * the row and not in a caller.
 */
#include "front/options.hpp"

#include <cstdint>
#include <vector>

#include "analysis/dispersion.hpp"
#include "io/text_in.hpp"

namespace ascent {

namespace {

// The most threads a command runs on.
constexpr std::uint64_t max_jobs = 4096;

// Rows hold plain character pointers, some of them into texts. Moving a Table keeps the strings
// where they are; a copy would still point into the original.
struct Table {
    std::vector<std::string> texts;  // the bounds that are computed, kept for the pointers
    std::vector<OptionSpec> rows;
};

// Built once, by the first caller; C++ makes the others wait if several threads arrive together.
const Table& table() {
    static const Table t = [] {
        Table t;
        // Filled in one go and not touched afterwards: adding a string later could move the others
        // and leave the rows with dangling pointers.
        t.texts = {std::to_string(max_study_runs), std::to_string(max_jobs), std::to_string(UINT64_MAX)};
        const char* runs = t.texts[0].c_str();
        const char* jobs = t.texts[1].c_str();
        const char* all = t.texts[2].c_str();
        using K = OptionKind;
        const char* turn_time = "Turn time (s), at least 1";
        const char* min_perigee = "Lowest perigee that counts as orbit (km)";
        const char* spacecraft =
            "Fly a fixed vehicle carrying this spacecraft mass (kg): the stack above the core is its parts and the spacecraft, "
            "no stage is sized and each burns no more than its load";
        const char* threads = "Threads (default: every core)";
        const char* target = "Average orbit altitude to reach (km)";
        const char* tolerance = "How close the average must come (m)";
        // The two rows shared by the commands that solve for an altitude. The target may be 0 or
        // 1e6 themselves, while the tolerance must be above 0 and has no upper limit.
        auto goal = [&](const char* command) {
            t.rows.push_back({command, "target", K::number, "KM", "km", "0", "1e6", false, "200", target});
            t.rows.push_back({command, "tolerance", K::number, "M", "m", "0", "", true, "1", tolerance});
        };
        const char* charset =
            "Bytes of the signs for degree, plus-minus and squared everywhere (default: utf8 on a UTF-8 terminal, else cp437 on "
            "the console and latin1 in files)";
        const char* guidance =
            "Steering of the guided burns: maxa (the written law, by the maximum angle of attack) or orbit (closed-loop to --orbit)";
        // trade's steers only its --payload, which the module does not take.
        auto law = [&](const char* command) {
            // The choices are one string parted by commas without spaces, because option_fault
            // searches it for the value between commas.
            t.rows.push_back({command, "guidance", K::choice, "LAW", "", "", "", false, "maxa", guidance, true, "maxa,orbit",
                              std::string(command) != "trade"});
        };
        t.rows.push_back({"ascent", "charset", K::choice, "SET", "", "", "", false, "", charset, true, "utf8,latin1,cp437", false});

        // After command, name and kind a row gives the value's word, unit, low bound, high bound,
        // whether the bounds themselves are excluded, default and help. An empty bound means no
        // limit on that side; an empty default means none is documented.
        t.rows.push_back({"fly", "turn-time", K::number, "S", "s", "1", "1e9", false, "",
                          "Length of the pitch-over manoeuvre (s), at least 1"});
        // Beyond a right angle the thrust would point backwards.
        t.rows.push_back({"fly", "maxa", K::number, "DEG", "deg", "-90", "90", true, "",
                          "Maximum angle of attack of the guided burns (deg), inside (-90, 90); required by --guidance maxa"});
        // No bounds at all: any finite number is accepted, even a negative one, and option_bounds
        // returns an empty text.
        t.rows.push_back({"fly", "min-perigee", K::number, "KM", "km", "", "", false, "100", min_perigee});
        law("fly");
        t.rows.push_back({"fly", "charset", K::choice, "SET", "", "", "", false, "", charset, true, "utf8,latin1,cp437"});
        t.rows.push_back({"fly", "spacecraft", K::number, "KG", "kg", "0", "1e9", false, "", spacecraft});

        t.rows.push_back({"solve", "turn-time", K::number, "S", "s", "1", "1e9", false, "", turn_time});
        goal("solve");
        t.rows.push_back({"solve", "min-perigee", K::number, "KM", "km", "", "", false, "100", min_perigee});

        // A whole-number row must give both bounds, since option_fault and option_bounds use them
        // without asking whether they are there.
        t.rows.push_back({"sweep", "jobs", K::whole, "N", "", "1", jobs, false, "", threads});
        t.rows.push_back({"sweep", "min-perigee", K::number, "KM", "km", "", "", false, "100", min_perigee});
        goal("sweep");
        t.rows.push_back({"sweep", "min-cps-left", K::number, "KG", "kg", "", "", false, "",
                          "Least CPS propellant left after the insertion for a turn time to qualify (kg; default: any "
                          "within the load, which no run may overdraw)"});
        law("sweep");
        t.rows.push_back({"sweep", "spacecraft", K::number, "KG", "kg", "0", "1e9", false, "", spacecraft});

        t.rows.push_back({"dispersions", "turn-time", K::number, "S", "s", "1", "1e9", false, "", turn_time});
        t.rows.push_back({"dispersions", "maxa", K::number, "DEG", "deg", "-90", "90", true, "",
                          "Maximum angle of attack of the guided burns (deg), inside (-90, 90)"});
        t.rows.push_back({"dispersions", "runs", K::whole, "N", "", "1", runs, false, "", "Runs in the study"});
        // The upper bound is the largest 64-bit count, which messages write as 2^64 - 1 instead of
        // twenty digits.
        t.rows.push_back({"dispersions", "seed", K::whole, "N", "", "0", all, false, "",
                          "Seed of the draws: run i's factors depend on it and i alone"});
        t.rows.push_back({"dispersions", "jobs", K::whole, "N", "", "1", jobs, false, "", threads});
        t.rows.push_back({"dispersions", "from-run", K::whole, "N", "", "0", all, false, "",
                          "Fly only the runs from this run number on (of the shard): the one an interrupted study names"});
        t.rows.push_back({"dispersions", "min-perigee", K::number, "KM", "km", "", "", false, "100", min_perigee});
        law("dispersions");
        t.rows.push_back({"dispersions", "spacecraft", K::number, "KG", "kg", "0", "1e9", false, "", spacecraft});

        t.rows.push_back({"size", "turn-time", K::number, "S", "s", "1", "1e9", false, "", turn_time});
        goal("size");
        t.rows.push_back({"size", "min-perigee", K::number, "KM", "km", "", "", false, "100", min_perigee});

        t.rows.push_back({"trade", "turn-time", K::number, "S", "s", "1", "1e9", false, "", turn_time});
        goal("trade");
        t.rows.push_back({"trade", "min-perigee", K::number, "KM", "km", "", "", false, "100", min_perigee});
        t.rows.push_back({"trade", "jobs", K::whole, "N", "", "1", jobs, false, "", threads});
        law("trade");

        // Its turn time may also be best, said in its own check.
        t.rows.push_back({"payload", "turn-time", K::number, "S", "s", "1", "1e9", false, "",
                          "Turn time (s), at least 1, or best: the one whose payload is largest"});
        // Written out instead of calling goal, because the help differs; the bounds and defaults
        // are the same as there and should be changed together.
        t.rows.push_back({"payload", "target", K::number, "KM", "km", "0", "1e6", false, "200",
                          "Average orbit altitude the written law's angle is solved for (km)"});
        t.rows.push_back({"payload", "tolerance", K::number, "M", "m", "0", "", true, "1", "How close that average must come (m)"});
        t.rows.push_back({"payload", "min-perigee", K::number, "KM", "km", "", "", false, "100", min_perigee});
        law("payload");
        t.rows.push_back({"payload", "runs", K::whole, "N", "", "1", runs, false, "",
                          "Dispersed runs, each searched for its own largest payload (default: none)"});
        t.rows.push_back({"payload", "seed", K::whole, "N", "", "0", all, false, "", "Seed of the draws, as for dispersions"});
        t.rows.push_back({"payload", "jobs", K::whole, "N", "", "1", jobs, false, "", threads});

        // The module flies a fixed vehicle for every command; the command
        // line gives the commands that search or size none.
        for (const char* command : {"solve", "size", "trade", "payload"})
            t.rows.push_back({command, "spacecraft", K::number, "KG", "kg", "0", "1e9", false, "", spacecraft, false});
        // The strings stay at their addresses whether t is built in place or moved out, so the
        // pointers in the rows remain valid.
        return t;
    }();
    return t;
}

// For bounds from the table only, which are known to be numbers; ask has first, as an empty bound
// has no value to compare with.
double real_of(const char* text) {
    double v = 0;
    parse_real(text, v);
    return v;
}

std::uint64_t count_of(const char* text) {
    std::uint64_t n = 0;
    parse_count(text, n);
    return n;
}

// Bounds are empty strings when absent, never null, so the first character can be read without a
// test.
bool has(const char* bound) { return bound[0] != '\0'; }

// A bound as the messages write it: the largest count as 2^64 - 1.
std::string bound_words(const OptionSpec& o, const char* bound) {
    // Only whole numbers are tried as counts; a number's bound such as 1e9 is shown as the table
    // writes it.
    if (o.kind == OptionKind::whole && count_of(bound) == UINT64_MAX) return "2^64 - 1";
    return bound;
}

}  // namespace

// A view of the static table, not a copy; it can be kept for as long as the program runs.
std::span<const OptionSpec> option_table() { return table().rows; }

// Walks the rows, since the table is short. The name is the command line's form with hyphens, as
// in turn-time. Null means the command has no such option, and callers must test for it.
const OptionSpec* find_option(const std::string& command, const std::string& name) {
    for (const OptionSpec& o : option_table())
        if (command == o.command && name == o.name) return &o;
    return nullptr;
}

// Returns words that fit after must be or expected. A choice gives its list, an option without
// limits an empty string.
std::string option_bounds(const OptionSpec& o) {
    if (o.kind == OptionKind::choice) return std::string("one of {") + o.choices + "}";
    const std::string lo = has(o.low) ? bound_words(o, o.low) : "", hi = has(o.high) ? bound_words(o, o.high) : "";
    if (o.kind == OptionKind::whole) return "from " + lo + " to " + hi;
    // Only degrees are spelled out; other units appear as the table has them.
    const std::string unit = std::string(o.unit) == "deg" ? "degrees" : o.unit;
    if (!has(o.low) && !has(o.high)) return "";
    // One-sided limits carry no unit, so tolerance reads greater than 0; option_doc adds the unit
    // itself.
    if (!has(o.high)) return (o.bounds_excluded ? "greater than " : "at least ") + lo;
    if (!has(o.low)) return (o.bounds_excluded ? "less than " : "at most ") + hi;
    // The angle of attack comes out as between -90 and 90 degrees, both excluded.
    if (o.bounds_excluded) return "between " + lo + " and " + hi + " " + unit + ", both excluded";
    return "from " + lo + " to " + hi + " " + unit;
}

// Checked here rather than by CLI11: it reads nan, inf and hex floats as
// numbers, which an answer of the dialogue may be none of, and no option
// either; its ranges print the largest double in full and call 1e4 out of
// range of a count.
std::string option_fault(const OptionSpec& o, const std::string& text) {
    if (o.kind == OptionKind::choice) {
        // With commas at both ends each choice stands between two, so a part of a word does not
        // match: max is not found in ,maxa,orbit, but maxa is.
        const std::string words = std::string(",") + o.choices + ",";
        // A value with a comma is refused first, or maxa,orbit would be found as a whole. An empty
        // value fails too, as the list has no two commas in a row.
        const bool member = text.find(',') == std::string::npos && words.find("," + text + ",") != std::string::npos;
        return member ? std::string() : text + " not in {" + o.choices + "}";
    }
    if (o.kind == OptionKind::whole) {
        std::uint64_t n = 0;
        // parse_count must succeed before n is compared, for n is 0 until then and some options
        // allow 0.
        const bool fits = parse_count(text, n) && n >= count_of(o.low) && n <= count_of(o.high);
        return fits ? std::string() : "expected a whole number " + option_bounds(o) + ", got " + text;
    }
    double v = 0;
    if (!parse_real(text, v)) return "expected a finite decimal number, got " + text;
    // A missing bound always passes. A target of 0 is accepted because its bound is included; a
    // tolerance of 0 is refused with must be greater than 0, got 0.
    const bool above = !has(o.low) || (o.bounds_excluded ? v > real_of(o.low) : v >= real_of(o.low));
    const bool below = !has(o.high) || (o.bounds_excluded ? v < real_of(o.high) : v <= real_of(o.high));
    return above && below ? std::string() : "must be " + option_bounds(o) + ", got " + text;
}

// The word best is let through before the number test, which would refuse it; any other text must
// be a turn time within the row's limits.
std::string turn_time_or_best_fault(const OptionSpec& o, const std::string& text) {
    return text == "best" || option_fault(o, text).empty() ? std::string()
                                                            : "expected best or a turn time " + option_bounds(o) + ", got " + text;
}

std::string option_doc(const std::string& command) {
    std::string doc = "Bounds and defaults of the keywords, as the commands check them:";
    for (const OptionSpec& o : option_table()) {
        if (command != o.command) continue;
        std::string line = option_keyword(o.name);
        // Pads the keyword to 16 columns, so turn_time gets seven spaces; a keyword of 16 letters
        // or more still gets one, to keep it apart from its text.
        line.append(line.size() < 16 ? 16 - line.size() : 1, ' ');
        const std::string bounds = option_bounds(o);
        // Without bounds the line still says what is expected, a finite number.
        line += o.kind == OptionKind::whole ? "a whole number " + bounds : bounds.empty() ? "a finite number" : bounds;
        // The unit is added only where the bounds do not name it: from 1 to 1e9 s stays as it is,
        // while greater than 0 becomes greater than 0 (m).
        if (o.unit[0] != '\0' && bounds.find(std::string(" ") + (std::string(o.unit) == "deg" ? "degrees" : o.unit)) == std::string::npos)
            line += std::string(" (") + o.unit + ")";
        if (o.default_text[0] != '\0') line += std::string(", default ") + o.default_text;
        doc += "\n" + line;
    }
    return doc;
}

// Hyphens become underscores, so from-run is the keyword from_run; find_option needs the form with
// hyphens.
std::string option_keyword(const std::string& name) {
    std::string k = name;
    for (char& c : k)
        if (c == '-') c = '_';
    return k;
}

}  // namespace ascent
