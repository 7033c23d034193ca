/*
 * Turns the Python values of one call into C++ values, checked against the option table. The
 * constructor binds positional and keyword values to their names in one map; get() takes a value
 * out, and a typed reader such as option(), whole() or texts() converts and checks it. require()
 * has to run before the gets, which empty the map, and done() after them, since it raises for
 * whatever is left. A wrong name or count of arguments is a Python TypeError, while a value that
 * the table refuses goes through refuse() as Usage.
 */
#include "arguments.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ascent::python {

namespace {

// NumPy once something has imported it; before, no value of it exists.
py::object numpy_module() {
    // PyImport_GetModule gives a new reference, hence the steal, and null when sys.modules has no
    // such entry.
    py::object numpy = py::reinterpret_steal<py::object>(PyImport_GetModule(py::str("numpy").ptr()));
    // A lookup that failed may leave a Python error set, which would surface in some later,
    // unrelated call.
    if (!numpy) PyErr_Clear();
    return numpy;
}

// Refuses through the caller's fault, so the message can name the place inside a mapping as well
// as the keyword.
template <class Fault>
double finite_of(const std::string& where, double x, const py::handle& v, Fault fault) {
    if (!std::isfinite(x)) fault(where, "expected a finite number, got " + shown(v));
    return x;
}

}  // namespace

void refuse(const std::string& keyword, const std::string& why) { throw Usage{keyword + ": " + why}; }

double finite(const std::string& keyword, double x) {
    if (!std::isfinite(x)) refuse(keyword, "expected a finite number, got " + shortest(x));
    return x;
}

// A repr of 61 bytes or more becomes its first 57 and three dots, 60 in all. Where repr itself
// raises, the message falls back to the type's name, so that reporting a bad value does not raise
// a different error.
std::string shown(const py::handle& v) {
    try {
        std::string r = py::repr(v).cast<std::string>();
        return r.size() > 60 ? r.substr(0, 57) + "..." : r;
    } catch (py::error_already_set&) {
        return std::string("a ") + Py_TYPE(v.ptr())->tp_name;
    }
}

bool is_truth_value(const py::handle& v) {
    if (py::isinstance<py::bool_>(v)) return true;
    const py::object numpy = numpy_module();
    return numpy && py::isinstance(v, numpy.attr("bool_"));
}

bool is_real(const py::handle& v) {
    // Has to come first: Python's bool is a subclass of int, so True would pass the next test as a
    // number.
    if (is_truth_value(v)) return false;
    if (py::isinstance<py::int_>(v) || py::isinstance<py::float_>(v)) return true;
    const py::object numpy = numpy_module();
    return numpy && (py::isinstance(v, numpy.attr("integer")) || py::isinstance(v, numpy.attr("floating")));
}

std::string path_arg(const char* keyword, const py::object& value) {
    if (value.is_none()) return {};
    // Gives str and bytes back as they are and calls __fspath__ on other objects; null means the
    // value is no path at all. Bytes get through here and are refused below.
    const py::object path = py::reinterpret_steal<py::object>(PyOS_FSPath(value.ptr()));
    if (!path) {
        PyErr_Clear();
        refuse(keyword, "expected a path, got " + py::repr(value).cast<std::string>());
    }
    if (!py::isinstance<py::str>(path)) refuse(keyword, "expected a path as text, got " + py::repr(value).cast<std::string>());
    const std::string name = path.cast<std::string>();
    if (name.empty()) refuse(keyword, "expected a path, got an empty name");
    // The system's calls would end the name there.
    if (name.find('\0') != std::string::npos) refuse(keyword, "expected a path without NUL, got " + py::repr(path).cast<std::string>());
    return name;
}

bool is_mapping(const py::handle& v) { return py::isinstance<py::dict>(v) || py::hasattr(v, "items"); }

Arguments::Arguments(const char* function, const py::args& args, const py::kwargs& kwargs,
                     std::initializer_list<const char*> positional)
    : function_(function) {
    if (args.size() > positional.size())
        throw py::type_error(function_ + "() takes at most " + std::to_string(positional.size()) +
                             " positional arguments (" + std::to_string(args.size()) + " given)");
    std::size_t i = 0;
    // Fewer values than names leave the later names out of the map, to be given by keyword or read
    // as None. A None passed by position still makes an entry, so the same name by keyword is a
    // duplicate.
    for (const char* name : positional)
        if (i < args.size()) values_[name] = args[i++];
    for (const auto& [key, value] : kwargs) {
        const std::string name = py::str(key).cast<std::string>();
        if (values_.count(name) != 0)
            throw py::type_error(function_ + "() got multiple values for argument '" + name + "'");
        values_[name] = py::reinterpret_borrow<py::object>(value);
    }
}

// Taking the entry out is what lets done() tell known keywords from unknown ones. An absent name
// and a given None look the same to the caller, and so does a second get of one name.
py::object Arguments::get(const char* name) {
    auto it = values_.find(name);
    if (it == values_.end()) return py::none();
    py::object v = it->second;
    values_.erase(it);
    return v;
}

void Arguments::require(std::initializer_list<const char*> names) const {
    for (const char* name : names) {
        const auto it = values_.find(name);
        if (it == values_.end() || it->second.is_none())
            throw py::type_error(function_ + "() missing required argument '" + name + "'");
    }
}

double Arguments::number(const char* name, const py::object& v) { return finite(name, plain_number(name, v)); }

double Arguments::option(const char* name, const py::object& v) {
    const double x = plain_number(name, v);
    if (const std::string why = number_fault(row_of(name), x, shortest_text(x)); !why.empty()) refuse(name, why);
    return x;
}

std::uint64_t Arguments::whole(const char* name, const py::object& v) {
    // PyIndex_Check accepts whatever has __index__, NumPy's integers included, but a bool has it
    // too and is shut out separately. A float such as 5.0 has none.
    const bool is_int = PyIndex_Check(v.ptr()) && !is_truth_value(v);
    const std::string text = is_int ? py::str(py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()))).cast<std::string>()
                                    : py::repr(v).cast<std::string>();
    std::uint64_t n = 0;
    // The table's own words come first. A value that is no integer is refused even if its repr
    // passes the table, and parse_count, which fills n, is reached only for an integer whose text
    // passed.
    if (const std::string why = option_fault(row_of(name), text); !why.empty() || !is_int || !parse_count(text, n))
        refuse(name, why.empty() ? "expected a whole number, got " + text : why);
    return n;
}

bool Arguments::flag(const char* name, const py::object& v) const {
    if (!is_truth_value(v))
        throw py::type_error(function_ + "() argument '" + name + "': expected True or False, got " + shown(v));
    return PyObject_IsTrue(v.ptr()) == 1;
}

std::string Arguments::choice(const char* name, const py::object& v) {
    const std::string word = py::str(v).cast<std::string>();
    if (const std::string why = option_fault(row_of(name), word); !why.empty()) refuse(name, why);
    return word;
}

const std::string& Arguments::pattern(const char* name, const std::string& text) {
    if (const std::string why = option_fault(row_of(name), text); !why.empty()) refuse(name, why);
    return text;
}

std::string Arguments::text(const char* name, const py::object& v) {
    const OptionRow& row = row_of(name);
    // Paths and choices have readers of their own, and choice() takes the str() of any object; the
    // remaining kinds must already be str.
    if (row.kind == OptionKind::file) return path_arg(name, v);
    if (row.kind == OptionKind::choice) return choice(name, v);
    if (!py::isinstance<py::str>(v))
        refuse(name, std::string("expected text of the form ") + row.value_name + ", got " + shown(v));
    return pattern(name, v.cast<std::string>());
}

std::vector<std::string> Arguments::texts(const char* name, const py::object& v) {
    std::vector<std::string> out;
    auto add = [&](const std::string& text) { out.push_back(pattern(name, text)); };
    // A fault in a mapping's entry reads "keyword: key: why"; one in the mapping as a whole has an
    // empty place and reads "keyword: why".
    auto fault = [name](const std::string& where, const std::string& why) {
        refuse(name, (where.empty() ? "" : where + ": ") + why);
    };
    // The order of these tests matters. A str is also a sequence and would be walked letter by
    // letter, and a mapping class with __getitem__ can pass for a sequence too.
    if (py::isinstance<py::str>(v)) {
        add(v.cast<std::string>());
    } else if (is_mapping(v)) {
        // Each entry becomes the text a command line would carry: {"a": 0.5} gives "a=0.5", and
        // {"a": "5%"} gives "a=5%". Both then pass the same pattern check as a text given
        // directly.
        for (const auto& [key, value] : mapping_items("", v, fault)) {
            if (py::isinstance<py::str>(value))
                add(key + "=" + value.cast<std::string>());
            else if (is_real(value))
                add(key + "=" + shortest(finite_of(key, mapping_number(key, value, fault), value, fault)));
            else
                refuse(name, "expected a fraction or a percentage for " + key + ", got " + shown(value));
        }
    } else if (py::isinstance<py::sequence>(v)) {
        for (const py::handle item : v) {
            if (!py::isinstance<py::str>(item)) refuse(name, "expected NAME=VALUE, got " + shown(item));
            add(item.cast<std::string>());
        }
    } else {
        refuse(name, "expected NAME=VALUE, a list of them or a mapping of names to values, got " + shown(v));
    }
    return out;
}

OrbitTarget Arguments::orbit(const char* name, const py::object& v) {
    OrbitTarget t;
    if (py::isinstance<py::str>(v)) {
        if (const std::string why = read_orbit(v.cast<std::string>(), t); !why.empty()) refuse(name, why);
        return t;
    }
    // (200, 400) reads as perigee 200 and apogee 400. A member that is no number raises TypeError
    // from number(), while a pair out of bounds or of another length falls through to the refusal
    // below.
    if (py::isinstance<py::sequence>(v) && py::len(v) == 2) {
        t = {number(name, py::sequence(v)[0]), number(name, py::sequence(v)[1])};
        if (orbit_within_bounds(t)) return t;
    }
    refuse(name, "expected PxA or (P, A) in km " + orbit_bounds() + ", got " + shown(v));
}

// Keywords have underscores where options have hyphens: min_perigee is looked up as min-perigee,
// under the function's name as the command. A miss is a mistake in the calling C++ code, not in
// the user's argument, hence logic_error.
const OptionRow& Arguments::row_of(const char* keyword) const {
    std::string name = keyword;
    std::replace(name.begin(), name.end(), '_', '-');
    const OptionRow* o = find_option(function_, name);
    if (o == nullptr) throw std::logic_error(function_ + "() " + keyword + " is not in the table of options");
    return *o;
}

void Arguments::done() const {
    // The map is sorted, so of several unknown keywords the alphabetically first is named.
    if (!values_.empty())
        throw py::type_error(function_ + "() got an unexpected keyword argument '" + values_.begin()->first + "'");
}

double Arguments::plain_number(const char* name, const py::object& v) const {
    if (!is_truth_value(v) && !py::isinstance<py::str>(v) && PyNumber_Check(v.ptr())) {
        const double x = PyFloat_AsDouble(v.ptr());
        // PyFloat_AsDouble returns -1.0 on failure, which is also a valid number, so only the
        // error flag tells the two apart.
        if (!PyErr_Occurred()) return x;
        // An int too large for a double, such as 10**400, is a number with a bad value: Usage, not
        // TypeError.
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            refuse(name, "expected a finite decimal number, got " + shown(v));
        }
        // An error raised by the object's own conversion goes on to the caller unchanged. A
        // TypeError, as a complex number gives, is replaced by the message below, which names the
        // argument.
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
    }
    throw py::type_error(function_ + "() argument '" + name + "': expected a number, got " + shown(v));
}

}  // namespace ascent::python
