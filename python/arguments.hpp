// The arguments of a call read by the command line's option table: each
// keyword's value refused as the command refuses its option's, in the same
// words.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine.hpp"

namespace ascent::python {

// An argument the command line would refuse; raised as ascent.UsageError.
struct Usage {
    std::string message;
};

[[noreturn]] void refuse(const std::string& keyword, const std::string& why);

double finite(const std::string& keyword, double x);

// A repr for a message, cut short: an int of thousands of digits has none.
std::string shown(const py::handle& v);

// True or False, of Python or of NumPy.
bool is_truth_value(const py::handle& v);

// A real number of Python or of NumPy; a truth value is none.
bool is_real(const py::handle& v);

// A path as str or os.PathLike; empty for None.
std::string path_arg(const char* keyword, const py::object& value);

bool is_mapping(const py::handle& v);

// The (key, value) pairs of a mapping's items(): tuples or any pairs.
// A fault is `fault(where, why)`'s, which raises.
template <class Fault>
std::vector<std::pair<std::string, py::object>> mapping_items(const std::string& where, const py::handle& mapping, Fault fault) {
    std::vector<std::pair<std::string, py::object>> items;
    for (const py::handle item : mapping.attr("items")()) {
        if (!py::isinstance<py::sequence>(item) || py::isinstance<py::str>(item) || py::len(item) != 2)
            fault(where, "expected (key, value) pairs from items(), got " + shown(item));
        const py::sequence kv = py::reinterpret_borrow<py::sequence>(item);
        items.emplace_back(py::str(kv[0]).cast<std::string>(), kv[1]);
    }
    return items;
}

// A real number of a mapping as a double, which may be none of the finite
// ones; one beyond a double is `fault`'s.
template <class Fault>
double mapping_number(const std::string& where, const py::handle& v, Fault fault) {
    const double x = PyFloat_AsDouble(v.ptr());
    if (!PyErr_Occurred()) return x;
    PyErr_Clear();
    fault(where, "expected a finite number, got " + shown(v));
    return x;
}

// The arguments of one call by the command line's names: positional ones
// in order, the rest by keyword, each taken once; what is left over is a
// keyword the function does not have. A keyword's value is refused as the
// command refuses the value of its option, in the same words.
class Arguments {
public:
    Arguments(const char* function, const py::args& args, const py::kwargs& kwargs,
              std::initializer_list<const char*> positional);

    // The value, None when not given.
    py::object get(const char* name);
    // Those the function cannot do without, as Python says it.
    void require(std::initializer_list<const char*> names) const;
    double number(const char* name, const py::object& v);

    // A keyword of an option of numbers.
    double option(const char* name, const py::object& v);
    // Of a whole number: an int or NumPy's, never a truth value.
    std::uint64_t whole(const char* name, const py::object& v);
    // Of a flag: True or False alone, as a flag of the command line is given or not.
    bool flag(const char* name, const py::object& v) const;
    // Of a choice: its word.
    std::string choice(const char* name, const py::object& v);
    // Of a pattern or list: its text.
    const std::string& pattern(const char* name, const std::string& text);
    // Of an option of text, by its kind: a file's path, a choice's word, a pattern's text.
    std::string text(const char* name, const py::object& v);
    // Of a list, NAME=VALUE each: one such text, a list of them, or a
    // mapping of names to values, fractions or texts.
    std::vector<std::string> texts(const char* name, const py::object& v);
    // Of an orbit: PxA, or (P, A), in km.
    OrbitTarget orbit(const char* name, const py::object& v);

    // The option of this function's command that the keyword names.
    const OptionRow& row_of(const char* keyword) const;
    const std::string& function() const { return function_; }

    // After every option was taken: a keyword left is none of them.
    void done() const;

    // A number of any kind, not yet checked: NumPy's too, not a truth value nor a text.
    double plain_number(const char* name, const py::object& v) const;

private:
    std::string function_;
    std::map<std::string, py::object> values_;
};

}  // namespace ascent::python
