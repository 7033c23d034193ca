/*
 * Turns a vehicle description, given as TOML text or as a nested mapping, into a Vehicle laid over
 * a base one and an ordered list of sigmas, and writes such a description out again. Both inputs
 * become a toml::table that one walk reads, so they share their rules and most of their messages.
 * Text has its line lengths and characters checked before the parser runs. After the walk the
 * vehicle's derived values are computed and the whole is judged. Faults in the content leave as
 * IoError, with a line number for text only.
 */
#include "formats/vehicle_file.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>
#include <toml++/toml.h>

#include "analysis/dispersion.hpp"
#include "formats/suggestion.hpp"
#include "io/failure.hpp"
#include "io/shortest.hpp"
#include "io/text_in.hpp"
#include "state/vehicle_figures.hpp"

namespace ascent {

namespace {

// Serves one read: file_ starts as the base vehicle, so a figure the input leaves out keeps the
// base's value, and it is moved out at the end. A second read on the same object would start from
// what that move left.
class Reader {
public:
    Reader(const std::string& name, const Vehicle& base) : name_(name) { file_.vehicle = base; }

    VehicleFile read(const std::string& text) {
        // Has to come before toml::parse, which relies on the bounds that these checks set.
        check_lines(text);
        toml::table doc;
        try {
            doc = toml::parse(text, name_);
        } catch (const toml::parse_error& e) {
            // The parser's own exception is turned into the IoError that callers handle, its line
            // kept in the message.
            throw fault(static_cast<long>(e.source().begin.line), "", std::string(e.description()));
        }
        return read(doc);
    }

    // A mapping as the table a file would parse into, each key placed
    // after the one given before it, so that its order is the mapping's;
    // its faults name no line, which it has none of.
    VehicleFile read(const VehicleValue& mapping) {
        // Set before the first fault can be thrown, since fault() words its message by it.
        mapping_ = true;
        if (mapping.kind != VehicleValue::Kind::mapping) throw fault(0, "", "expected a mapping of tables");
        // One counter for the whole mapping, passed by reference through the nesting, so that no
        // two keys get the same place.
        long at = 0;
        const toml::table doc = table_of(mapping, "", at);
        return read(doc);
    }

private:
    // Calls itself through put() for nested mappings. `where` is the dotted path so far, used only
    // to name the key in a fault.
    toml::table table_of(const VehicleValue& m, const std::string& where, long& at) const {
        toml::table t;
        for (std::size_t i = 0; i < m.keys.size(); ++i) {
            const std::string here = where.empty() ? m.keys[i] : where + "." + m.keys[i];
            toml::source_region placed;
            // The counter stands in for a line number and is raised before the value is built, so
            // a key comes before its children: {a: {x, y}, b} places a at 1, x at 2, y at 3 and b
            // at 4. in_file_order then restores the mapping's order from it.
            placed.begin = {static_cast<toml::source_index>(++at), 1};
            placed.end = placed.begin;
            bool inserted = false;
            put(m.values[i], here, at, [&](auto&& node) {
                inserted = t.insert(toml::key(m.keys[i], std::move(placed)), std::forward<decltype(node)>(node)).second;
            });
            // insert leaves the first value in place when the key is there already. The keys come
            // as a plain list, which can hold one twice, so the refusal is made here.
            if (!inserted) throw fault(0, here, "given twice");
        }
        return t;
    }

    // A value handed to `take` as the node a file would hold.
    template <class Take>
    void put(const VehicleValue& v, const std::string& where, long& at, Take take) const {
        // The value goes to a callback rather than being returned, because each kind yields
        // another C++ type and the node types of toml++ follow from it.
        switch (v.kind) {
            case VehicleValue::Kind::number: return take(v.number);
            case VehicleValue::Kind::boolean: return take(v.boolean);
            case VehicleValue::Kind::text: return take(v.text);
            case VehicleValue::Kind::mapping: return take(table_of(v, where, at));
            case VehicleValue::Kind::list: return take(array_of(v, where, at));
        }
    }

    toml::array array_of(const VehicleValue& list, const std::string& where, long& at) const {
        toml::array a;
        // Elements have no key and so no place of their own; tables among them still draw places
        // for their keys from the shared counter, and a fault inside names the path of the list.
        for (const VehicleValue& e : list.values) put(e, where, at, [&a](auto&& node) { a.push_back(std::forward<decltype(node)>(node)); });
        return a;
    }

public:
    // The walk that both inputs share. Each top-level table goes to the method that knows its
    // shape, and the plain ones go key by key to figure() under the name "table.key". The first
    // fault in file order ends it.
    VehicleFile read(const toml::table& doc) {
        for (auto&& [key, node] : in_file_order(doc)) {
            const std::string table(key->str());
            const long line = line_of(*key);
            // Taken before the general table test, because sigmas() and spacecraft() check the
            // node's type themselves and have their own messages for it.
            if (table == "dispersions") {
                sigmas(*node, "", line, 0);
                continue;
            }
            if (table == "spacecraft") {
                spacecraft(*node, line);
                continue;
            }
            if (!is_table(table)) throw fault(line, table, "unknown table" + did_you_mean(table, table_names()));
            if (!node->is_table()) throw fault(line, table, "expected a table, got " + type_name(*node));
            if (table == "drag") {
                drag(*node->as_table());
                continue;
            }
            for (auto&& [k, value] : in_file_order(*node->as_table()))
                figure(table + "." + std::string(k->str()), *value, line_of(*k));
        }
        // Only after the last figure, since a derived value may rest on several of them. The
        // finished vehicle is judged, not each step, so a combination that is impossible halfway
        // through the file does no harm if a later line mends it.
        file_.vehicle.derive();
        check_flies();
        return std::move(file_);
    }

private:
    // A table's entries as the file gives them: the parser keeps them
    // sorted by key, and the first fault and the order of the sigmas are
    // the file's.
    static std::vector<std::pair<const toml::key*, const toml::node*>> in_file_order(const toml::table& t) {
        // Pointers into the table, not copies: the table has to outlive the list and stay
        // unchanged while it is walked.
        std::vector<std::pair<const toml::key*, const toml::node*>> v;
        for (auto&& [k, n] : t) v.emplace_back(&k, &n);
        std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
            const auto& x = a.first->source().begin;
            const auto& y = b.first->source().begin;
            // The column decides within one line, as in an inline table: in { b = 1, a = 2 } b
            // comes first, though the parser's sorted order puts a first.
            return x.line != y.line ? x.line < y.line : x.column < y.column;
        });
        return v;
    }

    // The source of a key or value: toml++ counts lines from 1.
    template <class T>
    static long line_of(const T& x) {
        return static_cast<long>(x.source().begin.line);
    }

    // Builds the error and leaves the throw to the caller, so the compiler sees that the path ends
    // there. For a mapping the line is dropped, whatever number was passed.
    IoError fault(long line, const std::string& key, const std::string& why) const {
        if (mapping_) return IoError(invalid_numeric_format, "Invalid " + name_ + ": " + (key.empty() ? "" : key + ": ") + why);
        return IoError(invalid_numeric_format, "Invalid vehicle file: " + name_ + " line " + std::to_string(line) + ": " +
                                                   (key.empty() ? "" : key + ": ") + why);
    }

    // A line past the bound is refused before the parser sees it, which
    // also bounds how deep a dotted key or a table name nests.
    void check_lines(const std::string& text) const {
        long line = 1;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find('\n', start);
            // The length leaves out the line's ending, and text after the last newline counts as a
            // line too. A carriage return is taken off only right before a newline; elsewhere it
            // counts as a character.
            std::size_t length = (end == std::string::npos ? text.size() : end) - start;
            if (end != std::string::npos && length > 0 && text[end - 1] == '\r') --length;  // CR LF ends it
            if (length > max_vehicle_line)
                throw fault(line, "", "longer than " + std::to_string(max_vehicle_line) + " characters");
            if (end == std::string::npos) break;
            start = end + 1;
            ++line;
        }
        check_ascii(text);
    }

    // Only ASCII outside comments: the parser's test for other blanks
    // reaches a point it takes for unreachable on some characters. The
    // figures' names and values need nothing else.
    void check_ascii(const std::string& text) const {
        // A small scanner that knows just enough TOML to tell a comment from a # inside a string.
        // `basic` is a double-quoted string, where a backslash escapes, and `literal` a
        // single-quoted one, where it does not.
        enum { plain, comment, basic, literal } in = plain;
        // Whether the open string is one of triple quotes; it has meaning only while `in` is basic
        // or literal.
        bool multi = false;
        long line = 1;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // Near the end of the text compare() sees fewer than three characters and so finds no
            // match; nothing is read past the end.
            const bool triple = text.compare(i, 3, std::string(3, c)) == 0;
            if (c == '\n') {
                ++line;
                // A newline ends a comment and an ordinary string, but a triple-quoted string runs
                // on. An unclosed ordinary string thus cannot hide the lines after it from this
                // check; the parser reports it later.
                if (in == comment || ((in == basic || in == literal) && !multi)) in = plain;
                continue;
            }
            // Tested by byte, so one byte of a UTF-8 sequence is enough. Text inside strings is
            // held to the same rule as keys and numbers.
            if (static_cast<unsigned char>(c) >= 0x80 && in != comment)
                throw fault(line, "", "a character other than ASCII outside a comment");
            if (in == plain) {
                if (c == '#') in = comment;
                else if (c == '"' || c == '\'') {
                    in = c == '"' ? basic : literal;
                    multi = triple;
                    // With the loop's own step this passes all three quotes. An empty string "" is
                    // no triple: its first quote opens and its second closes.
                    if (multi) i += 2;
                }
            } else if (in == basic && c == '\\') {
                // Without this skip, the quote in "a\"b" would close the string and what follows
                // would be read in the wrong state.
                ++i;  // the escaped character, a quote or a backslash
                // A backslash at the end of a line joins lines in a triple-quoted string; the
                // skipped newline must still be counted, or later faults would name a line too
                // low.
                if (i < text.size() && text[i] == '\n') ++line;
            } else if ((in == basic && c == '"') || (in == literal && c == '\'')) {
                // A lone quote inside a triple-quoted string is part of its text, so only three in
                // a row close that one.
                if (!multi) in = plain;
                else if (triple) {
                    in = plain;
                    i += 2;
                }
            }
        }
    }

    static std::string type_name(const toml::node& n) {
        switch (n.type()) {
            case toml::node_type::table: return "a table";
            case toml::node_type::array: return "an array";
            case toml::node_type::string: return "a string";
            case toml::node_type::boolean: return "a boolean";
            case toml::node_type::date:
            case toml::node_type::time:
            case toml::node_type::date_time: return "a date or time";
            // Integers and floats both land here, as a reader of the message need not tell them
            // apart.
            default: return "a number";
        }
    }

    static const std::vector<std::string>& table_names() {
        static const std::vector<std::string> names = [] {
            // Built once, on first use, from figure_tables() plus the three tables with a shape of
            // their own, so a new figure table is accepted and suggested without a change here.
            std::vector<std::string> v;
            for (std::string_view table : figure_tables()) v.emplace_back(table);
            v.push_back("drag");
            v.push_back("spacecraft");
            v.push_back("dispersions");
            return v;
        }();
        return names;
    }
    static bool is_table(const std::string& t) {
        const auto& v = table_names();
        // "dispersions" stays in the list for the sake of the hints, but is no table of figures;
        // read() has dealt with it before asking.
        return t != "dispersions" && std::find(v.begin(), v.end(), t) != v.end();
    }
    static std::vector<std::string> figure_names() {
        std::vector<std::string> v;
        for (const VehicleFigure& f : figure_table) v.push_back(figure_name(f));
        // The events setting holds a text and is added by hand, since figure() treats it apart
        // from the table of numeric figures.
        v.emplace_back(events_setting);
        return v;
    }

    // A finite number, an integer or a float.
    double number(const std::string& key, const toml::node& n, long line) const {
        double x;
        // A TOML integer has 64 bits, so one beyond 2^53 may be rounded here. A boolean is neither
        // kind and is refused.
        if (const auto* i = n.as_integer()) x = static_cast<double>(i->get());
        else if (const auto* f = n.as_floating_point()) x = f->get();
        else throw fault(line, key, "expected a number, got " + type_name(n));
        // TOML has inf and nan as proper floats, so the parser lets them through and they must be
        // caught here.
        if (!std::isfinite(x)) throw fault(line, key, "expected a finite number, got " + shortest_text(x));
        return x;
    }

    void figure(const std::string& name, const toml::node& n, long line) {
        // Has to come first: the lookup and number() below are for numeric figures, and would
        // refuse a text.
        if (name == events_setting) return events(name, n, line);
        const VehicleFigure* f = find_figure(name, FigureScope::file);
        if (f == nullptr) throw fault(line, name, "unknown key" + did_you_mean(name, figure_names()));
        f->put(file_.vehicle, number(name, n, line));
        // Kept for check_flies, which names the line of a figure that turns out not to fit with
        // the others.
        lines_[name] = line;
    }

    // How the events inside a step are found: a text, one of two.
    void events(const std::string& key, const toml::node& n, long line) {
        const auto* text = n.as_string();
        // The text is matched straight into the vehicle's setting. The null test comes first, so a
        // value that is no text never reaches text->get(), here or in the message.
        if (text == nullptr || !event_method_named(text->get(), file_.vehicle.events))
            throw fault(line, key, "expected \"written\" or \"exact\", got " +
                                       (text == nullptr ? type_name(n) : "\"" + printable(text->get()) + "\""));
        lines_[key] = line;
    }

    // The curve is replaced as a whole: segments of the base vehicle are not merged with those
    // given here.
    void drag(const toml::table& t) {
        for (auto&& [k, value] : t) {
            const std::string key = "drag." + std::string(k.str());
            if (key != "drag.segments") throw fault(line_of(k), key, "unknown key; did you mean drag.segments?");
            const toml::array* a = value.as_array();
            // An empty array is no curve, whatever its elements would be.
            if (a != nullptr && (a->empty() || a->size() > max_drag_segments))
                throw fault(line_of(k), key,
                            "expected from 1 to " + std::to_string(max_drag_segments) + " segments, got " +
                                std::to_string(a->size()) + "; a segment is { from = MACH, to = MACH, cd = CD }, the last without to");
            if (a == nullptr || !a->is_array_of_tables())
                throw fault(line_of(k), key, "expected an array of tables { from = MACH, to = MACH, cd = CD }, got " +
                                                 (a == nullptr ? type_name(value) : "an array of other values"));
            Vehicle& v = file_.vehicle;
            v.drag_segments = a->size();
            // Filled in step with v.drag, so that entry i is the line of segment i when
            // check_flies looks it up.
            segment_lines_.clear();
            for (std::size_t i = 0; i < a->size(); ++i) {
                const toml::table& seg = *(*a)[i].as_table();
                const long line = line_of(seg);
                segment_lines_.push_back(line);
                // drop and per may be left out and then keep what a new DragSegment holds; the
                // other keys are tracked by the flags below, since no number could mark a missing
                // one.
                DragSegment d;
                bool has_from = false, has_to = false, has_cd = false;
                for (auto&& [sk, sv] : seg) {
                    const std::string name(sk.str());
                    const std::string full = "drag.segments." + name;
                    const long at = line_of(sk);
                    if (name == "from") d.from = number(full, sv, at), has_from = true;
                    else if (name == "to") d.to = number(full, sv, at), has_to = true;
                    else if (name == "cd") d.cd = number(full, sv, at), has_cd = true;
                    else if (name == "drop") d.drop = number(full, sv, at);
                    else if (name == "per") d.per = number(full, sv, at);
                    else throw fault(at, full, "unknown key" + did_you_mean(name, {"from", "to", "cd", "drop", "per"}));
                }
                // Only the last segment may, and must, go without `to`. With three segments, i = 2
                // is the last, and a fault there speaks of "segment 3", counted from 1.
                const bool last = i + 1 == a->size();
                const std::string which = "segment " + std::to_string(i + 1) + ": ";
                if (!has_from || !has_cd) throw fault(line, "drag.segments", which + "needs from and cd");
                if (!last && !has_to) throw fault(line, "drag.segments", which + "needs to, as every segment but the last");
                if (last && has_to) throw fault(line, "drag.segments", which + "the last segment has no to: it holds beyond");
                // The last segment takes its own start as `to`. The writer leaves the key out by
                // position, not by this value, so the file reads back the same way.
                if (last) d.to = d.from;
                v.drag[i] = d;
            }
        }
    }

    // [spacecraft] mass = KG: a fixed vehicle carrying that spacecraft.
    void spacecraft(const toml::node& n, long line) {
        const toml::table* t = n.as_table();
        if (t == nullptr) throw fault(line, "spacecraft", "expected a table, got " + type_name(n));
        for (auto&& [k, value] : *t) {
            const std::string key = "spacecraft." + std::string(k.str());
            if (key != "spacecraft.mass") throw fault(line_of(k), key, "unknown key; did you mean spacecraft.mass?");
            const double kg = number(key, value, line_of(k));
            if (!(kg >= 0)) throw fault(line_of(k), key, "must not be below 0, is " + shortest(kg));
            // Both are set together, since the mass given here has its meaning only on a fixed
            // vehicle. Zero is accepted as a mass.
            file_.vehicle.fixed = true;
            file_.vehicle.M_sc = kg;
        }
    }

    // [dispersions]: NAME = SIGMA, NAME a figure (a dotted key or a table
    // of keys) or one of the factors, SIGMA a fraction or "5%".
    void sigmas(const toml::node& n, const std::string& prefix, long line, int depth) {
        const std::string here = prefix.empty() ? "dispersions" : "dispersions." + prefix;
        const toml::table* t = n.as_table();
        // Depth 0 is [dispersions] itself and depth 1 a table of keys in it, which is as deep as a
        // "table.key" name goes; a third level is refused, and so is a value that is no table.
        if (t == nullptr || depth > 1) throw fault(line, here, "expected a table of NAME = SIGMA, got " + type_name(n));
        for (auto&& [kp, vp] : in_file_order(*t)) {
            const toml::key& k = *kp;
            const toml::node& value = *vp;
            // With prefix "plan" and key "x" the name is "plan.x", whether the file wrote a dotted
            // key or a [dispersions.plan] table, since the parser nests both alike.
            const std::string name = prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
            const long at = line_of(k);
            if (value.is_table()) {
                sigmas(value, name, at, depth + 1);
                continue;
            }
            double sigma = 0;
            if (const auto* s = value.as_string()) {
                // Put together as NAME=SIGMA so that sigma_fault can judge it. sigma_of runs only
                // on a text that has passed.
                const std::string text = name + "=" + s->get();
                const std::string why = sigma_fault(text);
                if (!why.empty()) throw fault(at, "dispersions." + name, why);
                sigma = sigma_of(text);
            } else {
                sigma = number("dispersions." + name, value, at);
                // A bare number goes through the same check by way of its text, so both forms obey
                // one set of limits.
                const std::string why = sigma_fault(name + "=" + shortest_text(sigma));
                if (!why.empty()) throw fault(at, "dispersions." + name, why);
            }
            // Appended in the order met, which is the file's because the walk above is sorted;
            // write_vehicle_file keeps that order as well.
            file_.sigmas.emplace_back(name, sigma);
        }
    }

    // Takes a text that sigma_fault has accepted: it relies on something after the '=' and does
    // not look at whether parse_real succeeded. "x=5%" gives 5 / 100 = 0.05 and "x=0.05" gives
    // 0.05.
    static double sigma_of(std::string text) {
        text = text.substr(text.find('=') + 1);
        const bool percent = text.back() == '%';
        if (percent) text.pop_back();
        double v = 0;
        parse_real(text, v);
        return percent ? v / 100 : v;
    }

    void check_flies() const {
        const VehicleFault f = vehicle_fault(file_.vehicle);
        if (f.why.empty()) return;
        if (f.figures.front() == "drag") {
            const long line = f.drag_segment < segment_lines_.size() ? segment_lines_[f.drag_segment] : 1;
            throw fault(line, "drag.segments", f.why);
        }
        // The figure of the file that made it so: the last given of those
        // involved, or the first of them when the file gives none.
        std::string key = f.figures.front();
        long line = 1, best = 0;
        for (const std::string& name : f.figures) {
            const auto it = lines_.find(name);
            if (it != lines_.end() && it->second > best) {
                best = it->second;
                key = name;
                line = it->second;
            }
        }
        std::string why = f.why;
        // The reason is worded about the first figure. When another key is blamed, the first one's
        // name is put in front, or the sentence would seem to speak of the blamed key.
        if (key != f.figures.front()) why = f.figures.front() + " " + why;
        throw fault(line, key, why);
    }

    std::string name_;
    bool mapping_ = false;  // read from a mapping, which has no lines
    VehicleFile file_;
    std::map<std::string, long> lines_;  // of the figures the file gives
    std::vector<long> segment_lines_;
};

std::string padded(std::string s, std::size_t width) {
    // At least two blanks always follow: to a width of 40, a text of 30 gets 10 and one of 39 gets
    // 2, which pushes its comment out of the column instead of joining it.
    s.append(s.size() + 2 < width ? width - s.size() : 2, ' ');
    return s;
}

}  // namespace

std::string sigma_fault(const std::string& text) {
    const std::string why = sigma_error(text);
    // Recognised by the opening words of sigma_error's message, so the two wordings must change
    // together. An empty text, meaning no fault, and the other faults pass through unchanged.
    if (why.rfind("unknown figure ", 0) != 0) return why;
    const std::string name = text.substr(0, text.find('='));
    // Whatever may stand before the '=' is offered: "all", the factors and the figures that
    // studies move. Figures left out of studies are not suggested.
    std::vector<std::string> names{"all"};
    for (const FactorInfo& f : factor_info) names.push_back(f.name);
    for (const VehicleFigure& f : vehicle_figures) names.push_back(figure_name(f));
    const std::string hint = did_you_mean_close(name, names);
    // Without a close match the first message stands; a far-fetched hint would mislead more than
    // none.
    return hint.empty() ? why : "unknown figure " + name + hint;
}

void file_sigmas_first(std::vector<std::string>& sigmas, const Sigmas& file) {
    std::vector<std::string> texts;
    for (const auto& [name, sigma] : file) texts.push_back(name + "=" + shortest_text(sigma));
    // Placed in front in one insert, so the file's own order holds and the sigmas already in the
    // list follow it.
    sigmas.insert(sigmas.begin(), texts.begin(), texts.end());
}

// The name serves only the messages; nothing is opened here. Each call makes its own Reader, so no
// state passes from one description to the next.
VehicleFile parse_vehicle_text(const std::string& text, const std::string& name, const Vehicle& base) {
    return Reader(name, base).read(text);
}

VehicleFile read_vehicle_mapping(const VehicleValue& mapping, const std::string& name, const Vehicle& base) {
    return Reader(name, base).read(mapping);
}

VehicleFile read_vehicle_file(Files& files, const std::string& name, const Vehicle& base) {
    std::unique_ptr<Source> in;
    try {
        in = files.open(name);
    } catch (const IoError& e) {
        // As for the profile: a relative name says where it was looked for.
        const bool missing = e.code() == file_not_found || e.code() == path_not_found;
        // Passed on as it is unless a relative name was not found and the folder is known. The
        // test for an empty name guards front(), which needs at least one character.
        if (!missing || (!name.empty() && name.front() == '/') || files.folder().empty()) throw;
        throw IoError(e.code(), std::string(e.what()) + " (in " + files.folder() + ")");
    }
    std::string text;
    char buffer[1 << 14];
    // A read of 0 bytes ends the loop.
    while (const std::size_t n = in->read(buffer, sizeof buffer)) {
        text.append(buffer, n);
        // Checked after each block, so a file without end is given up once the text is at most one
        // buffer, 16384 bytes, past the bound.
        if (text.size() > max_vehicle_file_bytes)
            throw IoError(invalid_numeric_format, "Invalid vehicle file: " + name + ": longer than " +
                                                      std::to_string(max_vehicle_file_bytes) + " bytes");
    }
    in->close();
    return parse_vehicle_text(text, name, base);
}

namespace {

// A sigma as the file reads it back bit for bit: a fraction below 1, a
// percentage from 1 on, where a fraction would be refused.
std::string sigma_text(double sigma) {
    // 0.05 is written as a bare number; 1.5 becomes "150%", in quotes because TOML has no percent
    // sign in numbers.
    if (sigma < 1) return shortest_text(sigma);
    double percent = sigma * 100;
    // Times 100 and back may miss the last bit, so the percentage is moved by one representable
    // value at a time, up when the result is too low and down when too high, for at most four
    // steps.
    for (int i = 0; i < 4 && percent / 100 != sigma; ++i)
        percent = std::nextafter(percent, percent / 100 < sigma ? HUGE_VAL : 0.0);
    return "\"" + shortest_text(percent) + "%\"";
}

}  // namespace

// Writes text that the Reader above accepts, so keys, table names and the rules on segments must
// change in both places together.
void write_vehicle_file(TextOut& out, const Vehicle& v, const std::string& title, const Sigmas& sigmas) {
    auto line = [&](const std::string& s) { out.text(s).end_line(); };
    out.text("# ").text(title).end_line();
    line("# Each figure with its unit; a file given with --vehicle names only the figures it");
    line("# changes, and drag.segments replaces the whole curve. Times are after the event");
    line("# before, unless a mission time.");
    auto figure = [&](const char* key, const char* unit, const char* what, double x, bool given) {
        std::string comment = std::string("# [") + unit + "]";
        if (*what != '\0') comment += std::string(" ") + what;
        // An absent figure gets a leading # and is a comment to the parser, so reading the file
        // leaves it at the base vehicle's value and the example never takes effect.
        line(padded(std::string(given ? "" : "# ") + key + " = " + shortest_text(x), 40) + comment);
    };
    // Each table with its figures. A figure no study moves is shown
    // commented out, at an example value, while absent (infinite). The
    // events' method only when not the written one, so that a description
    // of the written plan stays as it was.
    for (std::string_view table : figure_tables()) {
        out.end_line();
        out.text("[").text(table).text("]").end_line();
        if (table == "limits") {
            line("# Loads a run may not exceed; each absent unless given, and a run that");
            line("# exceeds one is no success.");
        }
        for (const VehicleFigure& f : figure_table) {
            if (table != f.table) continue;
            const double x = f.of(v);
            // A figure that studies move is written in any case; the others count as absent while
            // not finite, and number() would refuse an infinite value on reading.
            const bool given = moved_by_studies(f) || std::isfinite(x);
            // Described only when given, so that a description without it stays as it was.
            if (!given && f.bound == FigureBound::steering_limit) continue;
            figure(f.key, f.unit, f.what, given ? x : f.example, given);
        }
        // Has to stand inside this table's section, since a key in TOML belongs to the header
        // above it.
        if (table == "plan" && v.events != EventMethod::written)
            line(padded(std::string("events = \"") + event_method_name(v.events) + "\"", 40) +
                 "# how an event inside a step is found: \"written\" or \"exact\"");
    }
    // The table alone makes a vehicle fixed on reading, so it is written for a fixed one only.
    if (v.fixed) {
        out.end_line();
        line("[spacecraft]");
        line("# A fixed vehicle: the stack above the core is its parts and this spacecraft.");
        line(padded("mass = " + shortest(v.M_sc), 40) + "# [kg]");
    }
    out.end_line();
    line("[drag]");
    line("# The drag coefficient against Mach, in segments from `from` to `to`, falling");
    line("# from cd by drop for every per of Mach; the last has no `to` and holds beyond.");
    line("segments = [");
    for (std::size_t i = 0; i < v.drag_segments; ++i) {
        const DragSegment& d = v.drag[i];
        std::string s = "    { from = " + shortest_text(d.from);
        // No `to` for the last one, which drag() would refuse.
        if (i + 1 < v.drag_segments) s += ", to = " + shortest_text(d.to);
        s += ", cd = " + shortest_text(d.cd);
        // drop and per go together, left out at 0 and 1: a flat segment from 0 to 0.8 needs just
        // from, to and cd.
        if (d.drop != 0 || d.per != 1) s += ", drop = " + shortest_text(d.drop) + ", per = " + shortest_text(d.per);
        // The comma after the last segment is allowed in a TOML array.
        line(s + " },");
    }
    line("]");
    out.end_line();
    // Comments, because these values follow from the figures above; they are there for the person
    // reading and change nothing when the file is read.
    line("# Derived, not read: spacecraft " + shortest_text(v.M_spacecraft()) + " kg, upper stage at cutoff " +
         shortest_text(v.M_upper_cutoff()) + " kg,");
    line("# upper stage start-up " + shortest_text(v.t_ramp_upper) + " s, ullage motors " + shortest_text(v.t_ullage_burn()) +
         " s at " + shortest_text(v.mf_ullage()) + " kg/s,");
    line("# stacks above the interfaces " + shortest_text(v.M_cps_stack()) + ", " + shortest_text(v.S3_Mt) + ", " +
         shortest_text(v.S3_Mt + v.M_core()) + " and " + shortest_text(v.S3_Mt + v.M_core() + v.M_boosters()) + " kg.");
    if (sigmas.empty()) return;
    out.end_line();
    line("[dispersions]");
    line("# The sigma of each figure's factor in a study, in this order, before any --sigma.");
    // A name such as "plan.x" is written as a dotted key, which the parser nests and sigmas()
    // joins again.
    for (const auto& [name, sigma] : sigmas) line(name + " = " + sigma_text(sigma));
}

void write_vehicle_file_read_back(TextOut& out, const Vehicle& v, const std::string& title, const std::string& name) {
    // Shared with the sink, so the text is still there to be parsed and copied after the writer is
    // closed.
    auto text = std::make_shared<std::string>();
    TextOut file(std::make_unique<StringSink>(text));
    write_vehicle_file(file, v, title);
    // Closed before the text is looked at, so that nothing is left waiting in the writer's buffer.
    file.close();
    try {
        // The vehicle read is dropped; what counts is that no fault is thrown.
        parse_vehicle_text(*text, name);
    } catch (const IoError& e) {
        throw IoError(e.code(), std::string(e.what()) + "; it is not written");
    }
    // Reached only when the text was read without a fault, so a refused description leaves `out`
    // without a byte of it.
    out.text(*text);
}

}  // namespace ascent
