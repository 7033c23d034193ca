// The engine as a Python module: the commands' runs with their options as
// keyword arguments, their records as dicts and their rows as NumPy arrays.
// A front end like the command line: it builds the commands' options, runs
// the commands' own code and converts what that code builds.

#include <pybind11/numpy.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/host.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace ascent {

namespace {

// An argument the command line would refuse; raised as ascent.UsageError.
struct Usage {
    std::string message;
};

[[noreturn]] void refuse(const std::string& keyword, const std::string& why) { throw Usage{keyword + ": " + why}; }

// ---- Arguments

double finite(const std::string& keyword, double x) {
    if (!std::isfinite(x)) refuse(keyword, "expected a finite number, got " + shortest(x));
    return x;
}

// A repr for a message, cut short: an int of thousands of digits has none.
std::string shown(const py::handle& v) {
    try {
        std::string r = py::repr(v).cast<std::string>();
        return r.size() > 60 ? r.substr(0, 57) + "..." : r;
    } catch (py::error_already_set&) {
        return std::string("a ") + Py_TYPE(v.ptr())->tp_name;
    }
}

// NumPy once something has imported it; before, no value of it exists.
py::object numpy_module() {
    py::object numpy = py::reinterpret_steal<py::object>(PyImport_GetModule(py::str("numpy").ptr()));
    if (!numpy) PyErr_Clear();
    return numpy;
}

// True or False, of Python or of NumPy.
bool is_truth_value(const py::handle& v) {
    if (py::isinstance<py::bool_>(v)) return true;
    const py::object numpy = numpy_module();
    return numpy && py::isinstance(v, numpy.attr("bool_"));
}

// A real number of Python or of NumPy; a truth value is none.
bool is_real(const py::handle& v) {
    if (is_truth_value(v)) return false;
    if (py::isinstance<py::int_>(v) || py::isinstance<py::float_>(v)) return true;
    const py::object numpy = numpy_module();
    return numpy && (py::isinstance(v, numpy.attr("integer")) || py::isinstance(v, numpy.attr("floating")));
}

// A path as str or os.PathLike; empty for None.
std::string path_arg(const char* keyword, const py::object& value) {
    if (value.is_none()) return {};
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

bool is_mapping(const py::handle& v) { return py::isinstance<py::dict>(v) || py::hasattr(v, "items"); }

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
              std::initializer_list<const char*> positional)
        : function_(function) {
        if (args.size() > positional.size())
            throw py::type_error(function_ + "() takes at most " + std::to_string(positional.size()) +
                                 " positional arguments (" + std::to_string(args.size()) + " given)");
        std::size_t i = 0;
        for (const char* name : positional)
            if (i < args.size()) values_[name] = args[i++];
        for (const auto& [key, value] : kwargs) {
            const std::string name = py::str(key).cast<std::string>();
            if (values_.count(name) != 0)
                throw py::type_error(function_ + "() got multiple values for argument '" + name + "'");
            values_[name] = py::reinterpret_borrow<py::object>(value);
        }
    }

    // The value, None when not given.
    py::object get(const char* name) {
        auto it = values_.find(name);
        if (it == values_.end()) return py::none();
        py::object v = it->second;
        values_.erase(it);
        return v;
    }
    // Those the function cannot do without, as Python says it.
    void require(std::initializer_list<const char*> names) const {
        for (const char* name : names) {
            const auto it = values_.find(name);
            if (it == values_.end() || it->second.is_none())
                throw py::type_error(function_ + "() missing required argument '" + name + "'");
        }
    }
    double number(const char* name, const py::object& v) { return finite(name, plain_number(name, v)); }

    // A keyword of an option of numbers.
    double option(const char* name, const py::object& v) {
        const double x = plain_number(name, v);
        if (const std::string why = option_fault(row_of(name), shortest_text(x)); !why.empty()) refuse(name, why);
        return x;
    }
    // Of a whole number: an int or NumPy's, never a truth value.
    std::uint64_t whole(const char* name, const py::object& v) {
        const bool is_int = PyIndex_Check(v.ptr()) && !is_truth_value(v);
        const std::string text = is_int ? py::str(py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()))).cast<std::string>()
                                        : py::repr(v).cast<std::string>();
        std::uint64_t n = 0;
        if (const std::string why = option_fault(row_of(name), text); !why.empty() || !is_int || !parse_count(text, n))
            refuse(name, why.empty() ? "expected a whole number, got " + text : why);
        return n;
    }
    // Of a flag: True or False alone, as a flag of the command line is given or not.
    bool flag(const char* name, const py::object& v) const {
        if (!is_truth_value(v))
            throw py::type_error(function_ + "() argument '" + name + "': expected True or False, got " + shown(v));
        return PyObject_IsTrue(v.ptr()) == 1;
    }
    // Of a choice: its word.
    std::string choice(const char* name, const py::object& v) {
        const std::string word = py::str(v).cast<std::string>();
        if (const std::string why = option_fault(row_of(name), word); !why.empty()) refuse(name, why);
        return word;
    }
    // Of a pattern or list: its text.
    const std::string& pattern(const char* name, const std::string& text) {
        if (const std::string why = option_fault(row_of(name), text); !why.empty()) refuse(name, why);
        return text;
    }
    // Of an option of text, by its kind: a file's path, a choice's word, a pattern's text.
    std::string text(const char* name, const py::object& v) {
        const OptionRow& row = row_of(name);
        if (row.kind == OptionKind::file) return path_arg(name, v);
        if (row.kind == OptionKind::choice) return choice(name, v);
        if (!py::isinstance<py::str>(v))
            refuse(name, std::string("expected text of the form ") + row.value_name + ", got " + shown(v));
        return pattern(name, v.cast<std::string>());
    }
    // Of a list, NAME=VALUE each: one such text, a list of them, or a
    // mapping of names to values, fractions or texts.
    std::vector<std::string> texts(const char* name, const py::object& v) {
        std::vector<std::string> out;
        auto add = [&](const std::string& text) { out.push_back(pattern(name, text)); };
        auto fault = [name](const std::string& where, const std::string& why) {
            refuse(name, (where.empty() ? "" : where + ": ") + why);
        };
        if (py::isinstance<py::str>(v)) {
            add(v.cast<std::string>());
        } else if (is_mapping(v)) {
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
    // Of an orbit: PxA, or (P, A), in km.
    OrbitTarget orbit(const char* name, const py::object& v) {
        OrbitTarget t;
        bool read = false;
        if (py::isinstance<py::str>(v)) {
            read = parse_orbit(pattern(name, v.cast<std::string>()), t);
        } else if (py::isinstance<py::sequence>(v) && py::len(v) == 2) {
            t = {number(name, py::sequence(v)[0]), number(name, py::sequence(v)[1])};
            read = orbit_within_bounds(t);
        }
        if (!read) refuse(name, "expected PxA or (P, A) in km " + orbit_bounds() + ", got " + shown(v));
        return t;
    }

    // The option of this function's command that the keyword names.
    const OptionRow& row_of(const char* keyword) const {
        std::string name = keyword;
        std::replace(name.begin(), name.end(), '_', '-');
        const OptionRow* o = find_option(function_, name);
        if (o == nullptr) throw std::logic_error(function_ + "() " + keyword + " is not in the table of options");
        return *o;
    }
    const std::string& function() const { return function_; }

    // After every option was taken: a keyword left is none of them.
    void done() const {
        if (!values_.empty())
            throw py::type_error(function_ + "() got an unexpected keyword argument '" + values_.begin()->first + "'");
    }

    // A number of any kind, not yet checked: NumPy's too, not a truth value nor a text.
    double plain_number(const char* name, const py::object& v) const {
        if (!is_truth_value(v) && !py::isinstance<py::str>(v) && PyNumber_Check(v.ptr())) {
            const double x = PyFloat_AsDouble(v.ptr());
            if (!PyErr_Occurred()) return x;
            if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
                PyErr_Clear();
                refuse(name, "expected a finite decimal number, got " + shown(v));
            }
            if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
            PyErr_Clear();
        }
        throw py::type_error(function_ + "() argument '" + name + "': expected a number, got " + shown(v));
    }

private:
    template <class Fault>
    static double finite_of(const std::string& where, double x, const py::handle& v, Fault fault) {
        if (!std::isfinite(x)) fault(where, "expected a finite number, got " + shown(v));
        return x;
    }

    std::string function_;
    std::map<std::string, py::object> values_;
};

// The files a command reads and writes: the disk, and a profile given as an
// array served from memory under a name no file has.
class HostFiles : public Files {
public:
    static constexpr const char* array_name = "<profile array>";

    std::unique_ptr<Sink> create(const std::string& name) override {
        if (name == array_name) throw IoError(access_denied, "File access denied: " + name);
        return disk_.create(name);
    }
    // A temporary beside the file, put in its place when closed: a failed
    // run leaves the file as it was.
    std::unique_ptr<Sink> create_whole(const std::string& name) override {
        if (name == array_name) throw IoError(access_denied, "File access denied: " + name);
        return disk_.create_whole(name);
    }
    std::unique_ptr<Source> open(const std::string& name) override {
        if (array_ && name == array_name) return std::make_unique<StringSource>(*array_);
        if (const auto it = served_.find(name); it != served_.end()) return std::make_unique<StringSource>(it->second);
        return disk_.open(name);
    }
    // A file's bytes served under its name, as a worker of a cluster reads
    // the profile that the client read.
    void serve(const std::string& name, std::string text) { served_[name] = std::move(text); }
    // The whole of a file as it is read.
    std::string read_all(const std::string& name) {
        const std::unique_ptr<Source> in = open(name);
        std::string text;
        char buffer[1 << 16];
        for (std::size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        in->close();
        return text;
    }
    bool same_file(const std::string& a, const std::string& b) override {
        if (a == array_name || b == array_name) return a == b;
        return disk_.same_file(a, b);
    }
    void remove_written(const std::string& name) noexcept override {
        if (name != array_name) disk_.remove_written(name);
    }
    std::string folder() const override { return disk_.folder(); }

    // The profile's name in the options: a path, or the array as records
    // the reader takes, numbers at full precision.
    std::string profile(const py::object& value) {
        if (value.is_none()) return "s1.dat";
        if (py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__")) return path_arg("profile", value);
        py::array_t<double, py::array::c_style | py::array::forcecast> a;
        try {
            a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(value);
        } catch (py::error_already_set&) {
        }
        if (!a || a.ndim() != 2 || a.shape(1) != 2)
            refuse("profile", "expected a path or an N x 2 array of time (s) and vacuum thrust (N), got " +
                                  py::repr(value).cast<std::string>().substr(0, 80));
        std::string text;
        const double* x = a.data();
        for (py::ssize_t i = 0; i < a.shape(0); ++i) text.append(shortest(x[2 * i])).append(" ").append(shortest(x[2 * i + 1])).append("\n");
        array_ = std::move(text);
        return array_name;
    }

private:
    DiskFiles disk_;
    std::optional<std::string> array_;
    std::map<std::string, std::string> served_;
};

// ---- Results

py::str text(std::string_view s) {
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(s.data(), static_cast<py::ssize_t>(s.size()), "replace"));
}

// The Python objects json.loads makes of the document's text.
py::object to_python(const nlohmann::ordered_json& j) {
    using t = nlohmann::ordered_json::value_t;
    switch (j.type()) {
        case t::boolean:
            return py::bool_(j.get<bool>());
        case t::number_integer:
            return py::int_(j.get<std::int64_t>());
        case t::number_unsigned:
            return py::int_(j.get<std::uint64_t>());
        case t::number_float:
            return py::float_(j.get<double>());
        case t::string:
            return text(j.get_ref<const std::string&>());
        case t::array: {
            py::list list(j.size());
            std::size_t i = 0;
            for (const auto& e : j) list[i++] = to_python(e);
            return list;
        }
        case t::object: {
            py::dict dict;
            for (const auto& [key, value] : j.items()) dict[text(key)] = to_python(value);
            return dict;
        }
        default:
            return py::none();
    }
}

// Column k of the trajectory's block as an array that shares the block:
// no copy.
py::array_t<double> take_column(const Trajectory& t, std::size_t k) {
    auto* held = new std::shared_ptr<double[]>(t.numbers());
    py::capsule owner(held, [](void* p) { delete static_cast<std::shared_ptr<double[]>*>(p); });
    return py::array_t<double>({t.size()}, {sizeof(double)}, t.number(k), owner);
}

// A vector's numbers as an array that owns them: no copy.
template <class T>
py::array_t<T> take(std::vector<T>&& v) {
    auto* held = new std::vector<T>(std::move(v));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>({held->size()}, {sizeof(T)}, held->data(), owner);
}

// Texts as a NumPy array of str (fixed width, UCS-4), UTF-8 decoded. A
// row the same as the one before (a kind, a phase) is copied, not decoded.
template <class Get>
py::array text_column(std::size_t n, Get get) {
    std::vector<std::string_view> texts(n);
    std::size_t width = 1;
    for (std::size_t i = 0; i < n; ++i) width = std::max(width, (texts[i] = get(i)).size());
    py::array a(py::dtype::from_args(py::str("<U" + std::to_string(width))), std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)});
    auto* out = static_cast<char32_t*>(a.mutable_data());
    auto same = [&](std::size_t i, std::size_t j) {
        return texts[i].data() == texts[j].data() && texts[i].size() == texts[j].size();
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view s = texts[i];
        char32_t* c = out + i * width;
        char32_t* const end = c + width;
        if (i > 0 && same(i, i - 1)) {
            // A run of rows the same as the one before, filled by doubling copies.
            std::size_t j = i;
            while (j < n && same(j, i - 1)) ++j;
            for (std::size_t done = i; done < j;) {
                const std::size_t k = std::min(done - (i - 1), j - done);
                std::copy(out + (i - 1) * width, out + (i - 1 + k) * width, out + done * width);
                done += k;
            }
            i = j - 1;
            continue;
        }
        for (std::size_t k = 0; k < s.size();) {
            const unsigned char b = static_cast<unsigned char>(s[k]);
            if (b < 0x80) {
                *c++ = b;
                ++k;
                continue;
            }
            const int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
            char32_t u = extra == 1 ? b & 0x1f : extra == 2 ? b & 0x0f : b & 0x07;
            bool ok = extra > 0 && k + static_cast<std::size_t>(extra) < s.size();
            for (int e = 1; ok && e <= extra; ++e) {
                const unsigned char next = static_cast<unsigned char>(s[k + static_cast<std::size_t>(e)]);
                ok = (next >> 6) == 2;
                u = (u << 6) | (next & 0x3f);
            }
            *c++ = ok ? u : 0xfffd;
            k += ok ? static_cast<std::size_t>(extra) + 1 : 1;
        }
        std::fill(c, end, U'\0');
    }
    return a;
}

// A name the engine keeps as a pointer to its text, measured once a run of
// rows that share it.
struct NameView {
    const char* last = nullptr;
    std::string_view view;
    std::string_view operator()(const char* p) {
        if (p != last) view = last = p;
        return view;
    }
};

// Texts that are mostly empty (the events after the rows, the reasons of
// the runs abandoned) as an array of str objects: one empty str for all the
// empty ones, and one object for a text the row before has too.
template <class Get>
py::array sparse_text_column(std::size_t n, Get get) {
    py::array a(py::dtype::from_args(py::str("O")), std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)});
    auto** out = static_cast<PyObject**>(a.mutable_data());
    const py::str empty("");
    py::object last = empty;
    std::string_view last_text;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view t = get(i);
        if (t.empty()) {
            out[i] = empty.inc_ref().ptr();
            continue;
        }
        if (t != last_text) {
            last = text(t);
            last_text = t;
        }
        out[i] = last.inc_ref().ptr();
    }
    return a;
}

template <class T, class Get>
py::array_t<T> number_column(std::size_t n, Get get) {
    py::array_t<T> a(n);
    T* out = a.mutable_data();
    for (std::size_t i = 0; i < n; ++i) out[i] = get(i);
    return a;
}

constexpr double empty_field = __builtin_nan("");

// ---- Errors, signals and threads

// The module's own classes, from sys.modules: a lookup, not an import.
py::object module_attr(const char* name) {
    const py::object m = py::reinterpret_steal<py::object>(PyImport_GetModule(py::str("ascent").ptr()));
    if (!m) throw py::error_already_set();
    return m.attr(name);
}

// A command's misuse names its option, --turn-time; here it is turn_time.
std::string keyword_named(std::string message) {
    if (message.rfind("--", 0) != 0) return message;
    message.erase(0, 2);
    for (char& c : message) {
        if (c == ' ' || c == ':' || c == '=') break;
        if (c == '-') c = '_';
    }
    return message;
}

void raise(const char* type, const std::string& message, int status) {
    const py::object e = module_attr(type)(text(message), status);
    PyErr_SetObject(e.get_type().ptr(), e.ptr());
}

// Runs `work` on a thread of its own while this one, the GIL released,
// waits and looks for Ctrl-C every 20 ms: Python runs its signal handlers
// only here, on its main thread. A KeyboardInterrupt stops the workers at
// their next row and is raised once they have ended. The stop is this
// call's own: a study in another thread flies on. `stop`, when given, is
// asked as often: true stops the work as Ctrl-C does, raising
// KeyboardInterrupt (a study on a cluster cancelled).
template <class Work>
auto interruptible(Work work, const py::object& stop = py::none()) -> decltype(work()) {
    std::optional<decltype(work())> result;
    std::exception_ptr error;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::atomic<int> stop_flag{0};
    std::thread worker([&] {
        const StopScope scope(&stop_flag);
        try {
            result.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> g(lock);
        done = true;
        finished.notify_all();
    });
    auto stop_worker = [&] {
        py::gil_scoped_release nogil;
        stop_flag.store(SIGINT, std::memory_order_relaxed);
        worker.join();
    };
    for (;;) {
        bool over;
        {
            py::gil_scoped_release nogil;
            std::unique_lock<std::mutex> l(lock);
            over = finished.wait_for(l, std::chrono::milliseconds(20), [&] { return done; });
        }
        if (over) break;
        if (PyErr_CheckSignals() != 0) {
            stop_worker();
            throw py::error_already_set();
        }
        if (!stop.is_none()) {
            bool asked = true;
            try {
                asked = py::bool_(stop()).cast<bool>();
            } catch (...) {
                stop_worker();
                throw;
            }
            if (asked) {
                stop_worker();
                PyErr_SetNone(PyExc_KeyboardInterrupt);
                throw py::error_already_set();
            }
        }
    }
    worker.join();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

// The CSV file a study writes beside its result, created before anything
// is flown so that a bad name is reported first. Put in place of the old
// file when closed, unless `streamed`: then it grows as it is written, for
// a study that keeps its finished runs on Ctrl-C.
std::unique_ptr<TextOut> open_csv(Files& files, const std::string& name, const std::string& profile,
                                  const std::string& vehicle_file, bool streamed = false) {
    if (name.empty()) return nullptr;
    refuse_own_file(files, name, profile, vehicle_file);
    return std::make_unique<TextOut>(streamed ? files.create(name) : files.create_whole(name));
}

// ---- The vehicle

// What read_vehicle_mapping calls a mapping in its faults.
constexpr const char* vehicle_mapping_name = "vehicle mapping";

// A fault of a mapping's content is the reader's kind of fault, a value of
// a vehicle file that cannot fly (106), naming the key.
[[noreturn]] void mapping_fault(const std::string& where, const std::string& why) {
    throw IoError(invalid_numeric_format,
                  std::string("Invalid ") + vehicle_mapping_name + ": " + (where.empty() ? "" : where + ": ") + why);
}

// A vehicle file nests tables in tables at most this deep (drag.segments'
// tables are the third level); a mapping deeper than this, or one that
// holds itself, is refused by the path of its keys.
constexpr int max_mapping_depth = 8;

// A value of the mapping as the file's parser gives it; a number that is
// not finite goes to the reader, which refuses it in the file's words.
VehicleValue mapping_value(const py::handle& v, const std::string& where, int depth) {
    if (depth > max_mapping_depth) mapping_fault(where, "nested more than " + std::to_string(max_mapping_depth) + " deep");
    VehicleValue x;
    if (is_truth_value(v)) {
        x.kind = VehicleValue::Kind::boolean;
        x.boolean = PyObject_IsTrue(v.ptr()) == 1;
    } else if (is_real(v)) {
        x.kind = VehicleValue::Kind::number;
        x.number = mapping_number(where, v, mapping_fault);
    } else if (py::isinstance<py::str>(v)) {
        x.kind = VehicleValue::Kind::text;
        x.text = v.cast<std::string>();
    } else if (is_mapping(v)) {
        x.kind = VehicleValue::Kind::mapping;
        for (auto& [key, value] : mapping_items(where, v, mapping_fault)) {
            x.values.push_back(mapping_value(value, where.empty() ? key : where + "." + key, depth + 1));
            x.keys.push_back(std::move(key));
        }
    } else if (py::isinstance<py::sequence>(v)) {
        x.kind = VehicleValue::Kind::list;
        std::size_t i = 0;
        for (const py::handle e : v) x.values.push_back(mapping_value(e, where + "[" + std::to_string(i++) + "]", depth + 1));
    } else {
        mapping_fault(where, "expected a number, a text, a table or a list, got " + shown(v));
    }
    return x;
}

// The vehicle a command flies: the shipped one (None), a vehicle file, or
// a mapping of the figures it changes, read as such a file.
void vehicle_arg(const py::object& value, Files& files, VehicleFile& vehicle) {
    if (value.is_none()) return;
    if (py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__")) {
        vehicle = read_vehicle_file(files, path_arg("vehicle", value));
        return;
    }
    if (!is_mapping(value)) refuse("vehicle", "expected a path or a mapping like ascent.vehicle(), got " + shown(value));
    vehicle = read_vehicle_mapping(mapping_value(value, "", 0), vehicle_mapping_name);
}

// The file vehicle= names, never an output; empty for a mapping or None.
std::string vehicle_path(const py::object& value) {
    if (py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__")) return path_arg("vehicle", value);
    return {};
}

py::dict vehicle_mapping(const VehicleFile& f) {
    const Vehicle& v = f.vehicle;
    py::dict d;
    for (const VehicleFigure& figure : vehicle_figures) {
        const py::str table(figure.table);
        if (!d.contains(table)) d[table] = py::dict();
        d[table][py::str(figure.key)] = v.*figure.member;
    }
    // The CPS reserve, and the limits the vehicle sets, as its file has them.
    for (const SettingFigure& figure : setting_figures) {
        const double x = setting(v, figure);
        if (!std::isfinite(x)) continue;
        const py::str table(figure.table);
        if (!d.contains(table)) d[table] = py::dict();
        d[table][py::str(figure.key)] = x;
    }
    // The events' method only when not the written one, as the file writes it.
    if (v.events != EventMethod::written) d["plan"]["events"] = event_method_name(v.events);
    py::list segments;
    for (std::size_t i = 0; i < v.drag_segments; ++i) {
        const DragSegment& s = v.drag[i];
        py::dict seg;
        seg["from"] = s.from;
        if (i + 1 < v.drag_segments) seg["to"] = s.to;
        seg["cd"] = s.cd;
        seg["drop"] = s.drop;
        seg["per"] = s.per;
        segments.append(seg);
    }
    if (!d.contains("drag")) d["drag"] = py::dict();
    d["drag"]["segments"] = segments;
    if (!f.sigmas.empty()) {
        py::dict sigmas;
        for (const auto& [name, sigma] : f.sigmas) sigmas[text(name)] = sigma;
        d["dispersions"] = sigmas;
    }
    return d;
}

// ---- Keywords
//
// Each function's keywords in a table, a row a keyword: the table of
// options gives its kind, bounds and checks, the row here where its value
// goes in the command's options. A plan for a cluster carries the same
// values by the same names, so that a new option is one row here.

struct HostIo {
    DiscardSink err;
    VehicleFile vehicle{nominal_vehicle, {}};
    CommandIo io;
    explicit HostIo(Files& files, Charsets charsets = {})
        : io{std::make_unique<DiscardSink>(), err, files, false, charsets, &vehicle.vehicle} {}
};

// A call's options, files and vehicle, as its keywords give them.
template <class O>
struct Call {
    O o;
    HostFiles files;
    std::unique_ptr<HostIo> host;
    std::set<std::string> given;  // the keywords given, None aside
    py::object vehicle = py::none();
    std::optional<double> spacecraft_kg;
    std::string charset;
    bool has(const std::string& keyword) const { return given.count(keyword) != 0; }
};

template <class O>
struct Keyword {
    const char* name;
    // A value given, read into the call.
    std::function<void(Arguments&, const py::object&, Call<O>&)> read;
    // What a plan carries of it, and back; none of the profile and the
    // vehicle, which it carries as files.
    std::function<py::object(const O&)> plan = {};
    std::function<void(const py::handle&, O&)> planned = {};
};

template <class T>
T keyword_value(Arguments& a, const char* name, const py::object& v) {
    if constexpr (std::is_same_v<T, double>) return a.option(name, v);
    else if constexpr (std::is_same_v<T, std::uint64_t>) return a.whole(name, v);
    else if constexpr (std::is_same_v<T, int>) return static_cast<int>(a.whole(name, v));
    else if constexpr (std::is_same_v<T, bool>) return a.flag(name, v);
    else if constexpr (std::is_same_v<T, std::string>) return a.text(name, v);
    else if constexpr (std::is_same_v<T, std::vector<std::string>>) return a.texts(name, v);
    else return a.orbit(name, v);  // std::optional<OrbitTarget>
}

// A value as a plan carries it, exact: a number as a float or an int, an
// orbit as (P, A).
template <class T>
py::object plan_value(const T& v) {
    if constexpr (std::is_same_v<T, std::optional<OrbitTarget>>) {
        return v ? py::object(py::make_tuple(v->perigee_km, v->apogee_km)) : py::object(py::none());
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        py::list l;
        for (const std::string& s : v) l.append(s);
        return l;
    } else {
        return py::cast(v);
    }
}

template <class T>
T planned_value(const py::handle& v) {
    if constexpr (std::is_same_v<T, std::optional<OrbitTarget>>) {
        if (v.is_none()) return std::nullopt;
        return OrbitTarget{v[py::int_(0)].template cast<double>(), v[py::int_(1)].template cast<double>()};
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        std::vector<std::string> out;
        for (const py::handle s : v) out.push_back(s.cast<std::string>());
        return out;
    } else {
        return v.template cast<T>();
    }
}

// The keyword of the option at `at(o)`, read by the option's kind.
template <class O, class T, class At>
Keyword<O> field_at(const char* name, At at) {
    return {name, [name, at](Arguments& a, const py::object& v, Call<O>& c) { at(c.o) = keyword_value<T>(a, name, v); },
            [at](const O& o) { return plan_value<T>(at(o)); }, [at](const py::handle& v, O& o) { at(o) = planned_value<T>(v); }};
}
// Of the option o.*m, or (o.*part).*m.
template <class O, class T>
Keyword<O> field(const char* name, T O::*m) {
    return field_at<O, T>(name, [m](auto& o) -> auto& { return o.*m; });
}
template <class O, class S, class T>
Keyword<O> field(const char* name, S O::*part, T S::*m) {
    return field_at<O, T>(name, [part, m](auto& o) -> auto& { return (o.*part).*m; });
}
// The same, its value read by `read` (a text, or a pattern read into another kind).
template <class O, class Read>
Keyword<O> read_by(Keyword<O> k, Read read) {
    k.read = std::move(read);
    return k;
}

// What every command that flies takes beside its own: the profile (a path
// or an array), the vehicle (read once every keyword is) and, where the
// table gives it, a spacecraft flown as a fixed one.
template <class O>
void add_flown(const char* command, std::vector<Keyword<O>>& k) {
    k.push_back({"profile", [](Arguments&, const py::object& v, Call<O>& c) { c.o.profile = c.files.profile(v); }});
    k.push_back({"vehicle", [](Arguments&, const py::object& v, Call<O>& c) { c.vehicle = v; }});
    if (find_option(command, "spacecraft") != nullptr)
        k.push_back({"spacecraft",
                     [](Arguments& a, const py::object& v, Call<O>& c) { c.spacecraft_kg = a.option("spacecraft", v); }});
    k.push_back(field("allow_overdraw", &O::allow_overdraw));
}

// The keywords of a call by its table, the required ones first; then none
// may be left.
template <class O>
std::unique_ptr<Call<O>> read_call(Arguments& a, const std::vector<Keyword<O>>& keywords,
                                   std::initializer_list<const char*> required) {
    a.require(required);
    auto c = std::make_unique<Call<O>>();
    for (const Keyword<O>& k : keywords) {
        const py::object v = a.get(k.name);
        if (v.is_none()) continue;
        c->given.insert(k.name);
        k.read(a, v, *c);
    }
    a.done();
    // As on the command line, an orbit alone means the law that takes one.
    if constexpr (requires { c->o.guidance.law; })
        if (c->has("orbit") && !c->has("guidance")) c->o.guidance.law = "orbit";
    return c;
}

// The vehicle the call flies, read after its keywords, as a command reads
// its file after its options.
template <class O>
void read_vehicle(Call<O>& c, Charsets charsets = {}) {
    c.host = std::make_unique<HostIo>(c.files, charsets);
    vehicle_arg(c.vehicle, c.files, c.host->vehicle);
    if (c.spacecraft_kg) c.host->vehicle.vehicle = c.host->vehicle.vehicle.with_spacecraft(*c.spacecraft_kg);
    c.host->io.vehicle_file = vehicle_path(c.vehicle);
}

// The options as keywords in the commands' messages: min_perigee, guidance="orbit".
const OptionNames keyword_names{
    [](const std::string& option) { return option_keyword(option); },
    [](const std::string& option, const std::string& value) { return option_keyword(option) + "=\"" + value + "\""; },
};

// guidance=, orbit= and maxa= together, as the commands check them: the
// written law by its angle, or closed-loop guidance to an orbit, which
// takes no angle; a target's perigee at least min_perigee_km.
template <class O>
void check_guidance(const Arguments& a, const Call<O>& c, const GuidanceOptions& g, AngleOption angle, double min_perigee_km) {
    OptionMisuse m = guidance_misuse(g, c.has("orbit"), angle, c.has("maxa"), min_perigee_km, keyword_names);
    if (m.option.empty()) return;
    if (m.option == "maxa" && !c.has("guidance"))
        m.why = "the written law's angle; orbit= alone means guidance=\"orbit\", which steers without it";
    if (m.missing && m.option == "maxa") throw py::type_error(a.function() + "() missing required argument 'maxa'");
    refuse(option_keyword(m.option), m.missing ? "required with " + m.why : m.why);
}

// The options of a plan, and back.
template <class O>
py::dict options_plan(const O& o, const std::vector<Keyword<O>>& keywords) {
    py::dict d;
    for (const Keyword<O>& k : keywords)
        if (k.plan) d[k.name] = k.plan(o);
    return d;
}
template <class O>
void planned_options(const py::dict& d, O& o, const std::vector<Keyword<O>>& keywords) {
    for (const Keyword<O>& k : keywords)
        if (k.planned) k.planned(d[k.name], o);
}

template <class O>
using Keywords = std::vector<Keyword<O>>;

const Keywords<FlyOptions>& fly_keywords() {
    using O = FlyOptions;
    static const Keywords<O> k = [] {
        Keywords<O> k = {
            field("turn_time", &O::turn_time_s),
            field("maxa", &O::maxa_deg),
            field("tli", &O::tli),
            field("min_perigee", &O::min_perigee_km),
            field("guidance", &O::guidance, &GuidanceOptions::law),
            field("orbit", &O::guidance, &GuidanceOptions::orbit),
            field("out", &O::out),
            field("csv", &O::csv),
            field("trajectory_json", &O::trajectory_json),
            field("resized", &O::resized),
            {"charset", [](Arguments& a, const py::object& v, Call<O>& c) { c.charset = a.choice("charset", v); }},
        };
        add_flown("fly", k);
        return k;
    }();
    return k;
}

const Keywords<SolveOptions>& solve_keywords() {
    using O = SolveOptions;
    static const Keywords<O> k = [] {
        Keywords<O> k = {
            field("turn_time", &O::turn_time_s),
            field("target", &O::target_km),
            field("tolerance", &O::tolerance_m),
            field("min_perigee", &O::min_perigee_km),
            // PxA, or (P, A) as the others take it.
            read_by(field("orbit", &O::orbit),
                    [](Arguments& a, const py::object& v, Call<O>& c) {
                        if (py::isinstance<py::str>(v)) {
                            c.o.orbit = a.pattern("orbit", v.cast<std::string>());
                            return;
                        }
                        const OrbitTarget t = a.orbit("orbit", v);
                        c.o.orbit = shortest(t.perigee_km) + "x" + shortest(t.apogee_km);
                    }),
        };
        add_flown("solve", k);
        return k;
    }();
    return k;
}

// FROM:TO:STEP, (FROM, TO, STEP) or one turn time.
void turn_times_arg(Arguments& a, const py::object& value, SweepOptions& o) {
    bool ok = false;
    if (py::isinstance<py::str>(value)) {
        ok = parse_turn_time_range(a.pattern("turn_time", value.cast<std::string>()), o);
    } else if (is_real(value)) {
        o.from_s = o.to_s = a.plain_number("turn_time", value);
        o.step_s = 1;
        ok = turn_time_range_valid(o);
    } else if (py::isinstance<py::sequence>(value) && py::len(value) == 3) {
        const py::sequence s = value;
        o.from_s = a.plain_number("turn_time", s[0]);
        o.to_s = a.plain_number("turn_time", s[1]);
        o.step_s = a.plain_number("turn_time", s[2]);
        ok = turn_time_range_valid(o);
    }
    if (!ok)
        refuse("turn_time", "expected FROM:TO:STEP or (FROM, TO, STEP) with 1 <= FROM <= TO, STEP > 0 and at most " +
                                std::to_string(max_turn_times) + " turn times, or one turn time, got " + shown(value));
}

const Keywords<SweepOptions>& sweep_keywords() {
    using O = SweepOptions;
    static const Keywords<O> k = [] {
        Keywords<O> k = {
            {"turn_time", [](Arguments& a, const py::object& v, Call<O>& c) { turn_times_arg(a, v, c.o); },
             [](const O& o) { return py::object(py::make_tuple(o.from_s, o.to_s, o.step_s)); },
             [](const py::handle& v, O& o) {
                 o.from_s = v[py::int_(0)].cast<double>();
                 o.to_s = v[py::int_(1)].cast<double>();
                 o.step_s = v[py::int_(2)].cast<double>();
             }},
            field("jobs", &O::jobs),
            field("min_perigee", &O::min_perigee_km),
            field("target", &O::target_km),
            field("tolerance", &O::tolerance_m),
            field("min_cps_left", &O::min_cps_left_kg),
            field("guidance", &O::guidance, &GuidanceOptions::law),
            field("orbit", &O::guidance, &GuidanceOptions::orbit),
            field("csv", &O::csv),
        };
        add_flown("sweep", k);
        return k;
    }();
    return k;
}

// The study's keywords, which summarize= takes none of.
constexpr const char* study_keywords[] = {"turn_time", "maxa", "runs", "seed", "sigma", "jobs", "shard", "from_run", "csv"};

const Keywords<DispersionOptions>& dispersions_keywords() {
    using O = DispersionOptions;
    static const Keywords<O> k = [] {
        Keywords<O> k = {
            field("turn_time", &O::turn_time_s),
            field("maxa", &O::maxa_deg),
            field("runs", &O::runs),
            field("seed", &O::seed),
            field("guidance", &O::guidance, &GuidanceOptions::law),
            field("orbit", &O::guidance, &GuidanceOptions::orbit),
            field("sigma", &O::sigmas),
            field("jobs", &O::jobs),
            field("lanes", &O::lanes, &LaneOptions::lanes),
            field("exact", &O::lanes, &LaneOptions::exact),
            // K/M or (K, M).
            read_by(field("shard", &O::shard),
                    [](Arguments& a, const py::object& v, Call<O>& c) {
                        std::string& shard = c.o.shard;
                        if (py::isinstance<py::str>(v))
                            shard = a.pattern("shard", v.cast<std::string>());
                        else if (py::isinstance<py::sequence>(v) && py::len(v) == 2)
                            shard = py::str(py::sequence(v)[0]).cast<std::string>() + "/" +
                                    py::str(py::sequence(v)[1]).cast<std::string>();
                        std::uint64_t first, of;
                        if (!parse_shard(shard, first, of))
                            refuse("shard", "expected K/M or (K, M) with 0 <= K < M, got " + shown(v));
                    }),
            field("from_run", &O::from_run),
            field("csv", &O::csv),
            // A CSV file of a study, or any number of them.
            read_by(field("summarize", &O::summarize),
                    [](Arguments&, const py::object& v, Call<O>& c) {
                        const bool one = py::isinstance<py::str>(v) || py::hasattr(v, "__fspath__");
                        if (!one && !py::isinstance<py::iterable>(v))
                            refuse("summarize", "expected the CSV files of a study, got " + shown(v));
                        for (const py::handle name : one ? py::iterable(py::make_tuple(v)) : py::iterable(v))
                            c.o.summarize.push_back(path_arg("summarize", py::reinterpret_borrow<py::object>(name)));
                        if (c.o.summarize.empty()) refuse("summarize", "expected the CSV files of a study, got none");
                    }),
            field("min_perigee", &O::min_perigee_km),
        };
        add_flown("dispersions", k);
        return k;
    }();
    return k;
}

const Keywords<SizeOptions>& size_keywords() {
    using O = SizeOptions;
    static const Keywords<O> k = [] {
        Keywords<O> k = {
            field("turn_time", &O::turn_time_s),
            field("target", &O::target_km),
            field("tolerance", &O::tolerance_m),
            field("min_perigee", &O::min_perigee_km),
            field("guidance", &O::guidance, &GuidanceOptions::law),
            field("orbit", &O::guidance, &GuidanceOptions::orbit),
            field("out", &O::out),
        };
        add_flown("size", k);
        return k;
    }();
    return k;
}

const Keywords<TradeOptions>& trade_keywords() {
    using O = TradeOptions;
    static const Keywords<O> k = [] {
        Keywords<O> k = {
            field("turn_time", &O::turn_time_s),
            field("target", &O::target_km),
            field("tolerance", &O::tolerance_m),
            field("min_perigee", &O::min_perigee_km),
            // table.key, or a list of them.
            read_by(field("figures", &O::figures),
                    [](Arguments& a, const py::object& v, Call<O>& c) {
                        if (!py::isinstance<py::str>(v) && !py::isinstance<py::iterable>(v))
                            refuse("figures", "expected table.key or a list of them, got " + shown(v));
                        const py::iterable names = py::isinstance<py::str>(v) ? py::iterable(py::make_tuple(v)) : py::iterable(v);
                        for (const py::handle name : names) {
                            c.o.figures.push_back(py::str(name).cast<std::string>());
                            // A name with a comma would be two names to the command line's check.
                            if (c.o.figures.back().find(',') != std::string::npos) refuse("figures", trade_figure_fault(c.o.figures.back()));
                            a.pattern("figures", c.o.figures.back());
                        }
                    }),
            field("jobs", &O::jobs),
            field("payload", &O::payload),
            field("guidance", &O::guidance, &GuidanceOptions::law),
            field("orbit", &O::guidance, &GuidanceOptions::orbit),
            field("csv", &O::csv),
        };
        add_flown("trade", k);
        return k;
    }();
    return k;
}

const Keywords<PayloadOptions>& payload_keywords() {
    using O = PayloadOptions;
    static const Keywords<O> k = [] {
        Keywords<O> k = {
            // best, or a turn time.
            {"turn_time",
             [](Arguments& a, const py::object& v, Call<O>& c) {
                 const std::string text =
                     py::isinstance<py::str>(v) ? v.cast<std::string>() : shortest_text(a.plain_number("turn_time", v));
                 if (const std::string why = turn_time_or_best_fault(a.row_of("turn_time"), text); !why.empty()) refuse("turn_time", why);
                 c.o.best_turn_time = text == "best";
                 if (!c.o.best_turn_time) parse_real(text, c.o.turn_time_s);
             },
             [](const O& o) { return py::object(py::make_tuple(o.best_turn_time, o.turn_time_s)); },
             [](const py::handle& v, O& o) {
                 o.best_turn_time = v[py::int_(0)].cast<bool>();
                 o.turn_time_s = v[py::int_(1)].cast<double>();
             }},
            field("target", &O::target_km),
            field("tolerance", &O::tolerance_m),
            field("min_perigee", &O::min_perigee_km),
            field("guidance", &O::guidance, &GuidanceOptions::law),
            field("orbit", &O::guidance, &GuidanceOptions::orbit),
            field("runs", &O::runs),
            field("seed", &O::seed),
            // A share, a percentage or Nsigma.
            read_by(field("confidence", &O::confidence),
                    [](Arguments& a, const py::object& v, Call<O>& c) {
                        const std::string text = py::isinstance<py::str>(v) ? v.cast<std::string>() : shortest(a.number("confidence", v));
                        parse_confidence(a.pattern("confidence", text), c.o.confidence);
                    }),
            field("sigma", &O::sigmas),
            field("jobs", &O::jobs),
            field("lanes", &O::lanes, &LaneOptions::lanes),
            field("exact", &O::lanes, &LaneOptions::exact),
            field("csv", &O::csv),
            field("trajectory_json", &O::trajectory_json),
        };
        add_flown("payload", k);
        return k;
    }();
    return k;
}

// Each function's keywords by name, beside the table of options.
py::dict keyword_lists() {
    py::dict d;
    auto names = [](const auto& keywords) {
        py::list l;
        for (const auto& k : keywords) l.append(k.name);
        return l;
    };
    d["fly"] = names(fly_keywords());
    d["solve"] = names(solve_keywords());
    d["sweep"] = names(sweep_keywords());
    d["dispersions"] = names(dispersions_keywords());
    d["size"] = names(size_keywords());
    d["trade"] = names(trade_keywords());
    d["payload"] = names(payload_keywords());
    d["vehicle"] = py::make_tuple("vehicle");
    return d;
}

// ---- The functions

py::object vehicle(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("vehicle", args, kwargs, {"vehicle"});
    HostFiles files;
    VehicleFile v{nominal_vehicle, {}};
    const py::object given = a.get("vehicle");
    a.done();
    vehicle_arg(given, files, v);
    return vehicle_mapping(v);
}

py::object fly(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("fly", args, kwargs, {"turn_time", "maxa", "tli"});
    const auto c = read_call(a, fly_keywords(), {"turn_time"});
    const FlyOptions& o = c->o;
    check_guidance(a, *c, o.guidance, AngleOption::required, o.min_perigee_km);
    read_vehicle(*c, choose_charsets(c->charset, -1));
    auto t = std::make_unique<Trajectory>();
    MissionResult r;
    nlohmann::ordered_json record;
    {
        py::gil_scoped_release nogil;
        r = fly_for_host(o, c->host->io, *t);
        record = result_json(r);
    }
    py::dict columns;
    const std::size_t n = t->size();
    columns["t_s"] = take_column(*t, 0);
    NameView kind, phase;
    columns["kind"] = text_column(n, [&](std::size_t i) { return kind(kind_name(t->kind(i))); });
    columns["phase"] = text_column(n, [&](std::size_t i) { return phase(t->phase(i)); });
    for (std::size_t k = 1; k < Trajectory::number_count; ++k)
        columns[Trajectory::columns[k + 2]] = take_column(*t, k);
    const std::vector<std::string> events = t->event_cells();
    columns["event"] = sparse_text_column(n, [&](std::size_t i) -> std::string_view { return events[i]; });
    return module_attr("Flight")(to_python(record), columns);
}

py::object solve(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("solve", args, kwargs, {"turn_time"});
    const auto c = read_call(a, solve_keywords(), {"turn_time"});
    const SolveOptions& o = c->o;
    read_vehicle(*c);
    CommandIo& io = c->host->io;
    const nlohmann::ordered_json j = interruptible([&] {
        return o.orbit.empty() ? solve_json(solve_for_host(o, io), o.turn_time_s) : solve_orbit_for_host(o, io);
    });
    return to_python(j);
}

using SweepCall = Call<SweepOptions>;

std::unique_ptr<SweepCall> sweep_call(Arguments& a) {
    auto c = read_call(a, sweep_keywords(), {"turn_time"});
    // The written law's angle is solved for, never given.
    check_guidance(a, *c, c->o.guidance, AngleOption::none, c->o.min_perigee_km);
    read_vehicle(*c);
    return c;
}

py::object sweep_result(const SweepResult& r, const nlohmann::ordered_json& summary) {
    const std::vector<SweepRow>& rows = r.rows;
    const std::size_t n = rows.size();
    // As the CSV has them: an escape has no apogee nor average.
    auto figure = [&](double MissionResult::*f, bool of_closed_orbit = false) {
        return number_column<double>(n, [&, f, of_closed_orbit](std::size_t i) {
            const MissionResult& m = rows[i].solve.best;
            return m.flown_to_end() && (m.closed_orbit || !of_closed_orbit) ? m.*f : empty_field;
        });
    };
    py::dict columns;
    columns["turn_time_s"] = number_column<double>(n, [&](std::size_t i) { return rows[i].turn_time_s; });
    columns["maxa_deg"] = number_column<double>(n, [&](std::size_t i) { return rows[i].solve.maxa_deg; });
    columns["verdict"] = text_column(n, [&](std::size_t i) -> std::string_view { return rows[i].verdict; });
    columns["converged"] = number_column<bool>(n, [&](std::size_t i) { return rows[i].solve.converged; });
    columns["iterations"] = number_column<std::int64_t>(n, [&](std::size_t i) { return rows[i].solve.iterations.size(); });
    columns["perigee_km"] = figure(&MissionResult::perigee_km);
    columns["apogee_km"] = figure(&MissionResult::apogee_km, true);
    columns["average_km"] = figure(&MissionResult::average_km, true);
    columns["sc_m_kg"] = figure(&MissionResult::sc_m_kg);
    columns["cps_propellant_left_kg"] = figure(&MissionResult::cps_propellant_left_kg);
    columns["best"] = number_column<bool>(n, [&](std::size_t i) { return r.best && *r.best == i; });
    return module_attr("Sweep")(columns, to_python(summary));
}

py::object sweep(const py::args& args, const py::kwargs& kwargs) {
    if (kwargs.contains("client") && !kwargs["client"].is_none())
        return py::module_::import("ascent._cluster").attr("sweep")(*args, **kwargs);
    Arguments a("sweep", args, kwargs, {"turn_time"});
    a.get("client");
    if (!a.get("pieces").is_none()) refuse("pieces", "needs client=, a cluster to fly them on");
    const std::unique_ptr<SweepCall> call = sweep_call(a);
    const SweepOptions& o = call->o;
    HostIo& host = *call->host;
    struct Done {
        SweepResult r;
        nlohmann::ordered_json summary;
    };
    const Done d = interruptible([&] {
        Done d{sweep_for_host(o, host.io), {}};
        d.summary = sweep_json(d.r);
        return d;
    });
    return sweep_result(d.r, d.summary);
}

// The columns of the study's CSV, in its order.
py::dict study_rows(const StudyKey& key, const std::vector<DispersionRow>& rows) {
    const std::size_t n = rows.size();
    py::dict columns;
    columns["run"] = number_column<std::uint64_t>(n, [&](std::size_t i) { return rows[i].run; });
    columns["study_runs"] = number_column<std::uint64_t>(n, [&](std::size_t) { return key.runs; });
    columns["seed"] = number_column<std::uint64_t>(n, [&](std::size_t) { return key.seed; });
    columns["turn_time_s"] = number_column<double>(n, [&](std::size_t) { return key.turn_time_s; });
    columns["maxa_deg"] = number_column<double>(n, [&](std::size_t) { return key.maxa_deg; });
    for (std::size_t k = 0; k < factor_count; ++k)
        columns[factor_info[k].column] = number_column<double>(n, [&](std::size_t i) { return rows[i].factor[k]; });
    columns["outcome"] = text_column(n, [&, outcome = NameView()](std::size_t i) mutable { return outcome(outcome_name(rows[i].outcome())); });
    columns["phase"] = sparse_text_column(n, [&](std::size_t i) -> std::string_view { return rows[i].phase; });
    columns["reason"] = sparse_text_column(n, [&](std::size_t i) -> std::string_view { return rows[i].reason; });
    columns["verdict"] = text_column(n, [&, verdict = NameView()](std::size_t i) mutable { return verdict(verdict_name(rows[i].kind())); });
    columns["verdict_of"] = sparse_text_column(n, [&](std::size_t i) -> std::string_view { return rows[i].verdict_of; });
    columns["verdict_value"] = number_column<double>(n, [&](std::size_t i) {
        const VerdictKind k = rows[i].kind();
        return k == VerdictKind::overdrawn || k == VerdictKind::limit_broken ? rows[i].verdict_value : empty_field;
    });
    for (std::size_t k = 0; k < figure_count; ++k)
        columns[figure_info[k].column] =
            number_column<double>(n, [&](std::size_t i) {
                return rows[i].flown_to_end() && has_figure(rows[i].kind(), k) ? rows[i].figure[k] : empty_field;
            });
    for (std::size_t k = 0; k < key.figures.size(); ++k)
        columns[text(key.figures[k])] = number_column<double>(n, [&](std::size_t i) { return rows[i].figure_factor[k]; });
    return columns;
}

// The same of the runs of a study as it keeps them (every slot present),
// without a row object a run: the factors drawn again from the seed, a
// column a thread with the interpreter free.
py::dict study_rows(const StudyRuns& runs) {
    const StudyKey& key = runs.key();
    const std::size_t n = runs.slots();
    std::vector<py::array_t<double>> factors;
    std::vector<double*> out;
    for (std::size_t k = 0; k < runs.factor_columns(); ++k) {
        factors.emplace_back(n);
        out.push_back(factors.back().mutable_data());
    }
    {
        py::gil_scoped_release nogil;
        parallel_for(
            out.size(), default_jobs(), Order::first_first, [] { return 0; },
            [&](std::size_t k, int) {
                for (std::size_t j = 0; j < n; ++j) out[k][j] = runs.factor(j, k);
            },
            [](const ParallelProgress&) {});
    }
    py::dict columns;
    columns["run"] = number_column<std::uint64_t>(n, [&](std::size_t j) { return runs.run(j); });
    columns["study_runs"] = number_column<std::uint64_t>(n, [&](std::size_t) { return key.runs; });
    columns["seed"] = number_column<std::uint64_t>(n, [&](std::size_t) { return key.seed; });
    columns["turn_time_s"] = number_column<double>(n, [&](std::size_t) { return key.turn_time_s; });
    columns["maxa_deg"] = number_column<double>(n, [&](std::size_t) { return key.maxa_deg; });
    for (std::size_t k = 0; k < factor_count; ++k) columns[factor_info[k].column] = factors[k];
    // The end and verdict of slot j in one row kept for the column, as the CSV judges them.
    auto judged = [&runs, row = DispersionRow()](std::size_t j) mutable -> const DispersionRow& {
        row.end = runs.run_end(j);
        row.verdict = runs.verdict(j);
        return row;
    };
    columns["outcome"] = text_column(n, [&, outcome = NameView()](std::size_t j) mutable { return outcome(outcome_name(judged(j).outcome())); });
    columns["phase"] = sparse_text_column(
        n, [&](std::size_t j) -> std::string_view { return runs.completed(j) ? std::string_view() : std::get<1>(runs.why(j)); });
    columns["reason"] = sparse_text_column(
        n, [&](std::size_t j) -> std::string_view { return runs.completed(j) ? std::string_view() : std::get<2>(runs.why(j)); });
    columns["verdict"] =
        text_column(n, [&, verdict = NameView()](std::size_t j) mutable { return verdict(verdict_name(judged(j).kind())); });
    columns["verdict_of"] = sparse_text_column(
        n, [&](std::size_t j) -> std::string_view { return verdict_subjects[runs.verdict_subject(j)]; });
    columns["verdict_value"] = number_column<double>(n, [&](std::size_t j) {
        const VerdictKind k = judged(j).kind();
        return k == VerdictKind::overdrawn || k == VerdictKind::limit_broken ? runs.verdict_value(j) : empty_field;
    });
    for (std::size_t k = 0; k < figure_count; ++k)
        columns[figure_info[k].column] =
            number_column<double>(n, [&](std::size_t j) {
                return runs.completed(j) && has_figure(runs.verdict(j), k) ? runs.figure(j, k) : empty_field;
            });
    for (std::size_t k = 0; k < key.figures.size(); ++k) columns[text(key.figures[k])] = factors[factor_count + k];
    return columns;
}

using StudyCall = Call<DispersionOptions>;

std::unique_ptr<StudyCall> study_call(Arguments& a) {
    auto c = read_call(a, dispersions_keywords(), {});
    const DispersionOptions& o = c->o;
    if (c->has("summarize")) {
        for (const char* keyword : study_keywords)
            if (c->has(keyword)) refuse(keyword, "cannot be given with summarize, which flies nothing");
    } else {
        // These make a study unless the files of one are given; closed-loop
        // guidance asks for no angle.
        for (const char* keyword : {"turn_time", "maxa", "runs", "seed"})
            if (!c->has(keyword) && !(std::string(keyword) == "maxa" && o.guidance.law == "orbit"))
                refuse(keyword, "required (or summarize=FILES)");
        check_guidance(a, *c, o.guidance, AngleOption::optional, o.min_perigee_km);
    }
    read_vehicle(*c);
    file_sigmas_first(c->o.sigmas, c->host->vehicle.sigmas);
    return c;
}

// The rows of the runs in `runs` (every slot present) and their summary, as
// the command makes it of the same runs.
py::object study_result(const StudyRuns& runs, const StudyCall& call) {
    const nlohmann::ordered_json summary = interruptible([&] {
        return dispersion_summary_json(summarize(runs, call.o.min_perigee_km, call.host->io.vehicle->target_tolerance_km));
    });
    return module_attr("Study")(study_rows(runs), to_python(summary));
}

py::object dispersions(const py::args& args, const py::kwargs& kwargs) {
    // On a cluster the module cuts the study into pieces and gathers them.
    if (kwargs.contains("client") && !kwargs["client"].is_none())
        return py::module_::import("ascent._cluster").attr("dispersions")(*args, **kwargs);
    Arguments a("dispersions", args, kwargs, {"turn_time", "maxa", "runs", "seed"});
    a.get("client");
    if (!a.get("pieces").is_none()) refuse("pieces", "needs client=, a cluster to fly them on");
    const std::unique_ptr<StudyCall> call = study_call(a);
    const DispersionOptions& o = call->o;
    HostFiles& files = call->files;
    HostIo& host = *call->host;
    if (!o.summarize.empty()) {
        struct Done {
            StudyKey key;
            std::vector<DispersionRow> rows;
            nlohmann::ordered_json summary;
            std::uint64_t missing = 0;
        };
        const Done d = interruptible([&] {
            Done d;
            d.missing = merge_study_files(o.summarize, files, d.key, d.rows);
            d.summary = dispersion_summary_json(summarize(d.key, d.rows, o.min_perigee_km, host.io.vehicle->target_tolerance_km));
            return d;
        });
        if (d.missing > 0)
            py::module_::import("warnings").attr("warn")(std::to_string(d.missing) + " of the study's " + std::to_string(d.key.runs) +
                                                         " runs are missing from the files");
        return module_attr("Study")(study_rows(d.key, d.rows), to_python(d.summary));
    }
    const std::unique_ptr<StudyRuns> runs = interruptible([&] { return dispersions_for_host(o, host.io); });
    return study_result(*runs, *call);
}

// ---- Studies on a cluster
//
// What every plan carries, so that a worker reads no file of its own: the
// module's version, the options by their keywords, the profile's bytes and
// the vehicle as its file's text.
template <class O>
py::dict plan_of(Call<O>& call, const Keywords<O>& keywords, const char* what) {
    auto text = std::make_shared<std::string>();
    {
        TextOut out(std::make_unique<StringSink>(text));
        write_vehicle_file(out, call.host->vehicle.vehicle, std::string("The vehicle of ") + what + " on a cluster.");
        out.close();
    }
    py::dict plan;
    plan["version"] = ASCENT_VERSION;
    plan["options"] = options_plan(call.o, keywords);
    plan["profile_name"] = call.o.profile;
    plan["profile"] = py::bytes(call.files.read_all(call.o.profile));
    plan["vehicle"] = py::bytes(*text);
    plan["vehicle_file"] = call.host->io.vehicle_file;
    return plan;
}

// The call a plan describes: its options, the profile served from the
// plan's bytes and its vehicle.
template <class O>
std::unique_ptr<Call<O>> planned(const py::dict& plan, const Keywords<O>& keywords) {
    auto call = std::make_unique<Call<O>>();
    planned_options(plan["options"], call->o, keywords);
    call->o.profile = plan["profile_name"].cast<std::string>();
    call->files.serve(call->o.profile, plan["profile"].cast<std::string>());
    call->host = std::make_unique<HostIo>(call->files);
    call->host->vehicle = parse_vehicle_text(plan["vehicle"].cast<std::string>(), "<vehicle of the plan>");
    call->host->io.vehicle_file = plan["vehicle_file"].cast<std::string>();
    return call;
}
//
// The client reads the arguments, the profile and the vehicle as the call
// without a cluster does and hands the workers a plan of plain values; each
// worker flies pieces of contiguous runs from it and sends back their
// outcomes and figures, which the client puts in the slots of one study.

// The plan of a study: everything a worker needs, files included, so that
// it reads nothing of its own.
py::dict study_plan(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("dispersions", args, kwargs, {"turn_time", "maxa", "runs", "seed"});
    const std::unique_ptr<StudyCall> call = study_call(a);
    const DispersionOptions& o = call->o;
    if (!o.summarize.empty()) refuse("summarize", "flies nothing: merge the files without client=");
    if (!o.shard.empty()) refuse("shard", "cannot be given with client=, which cuts the study itself");
    if (o.from_run != 0) refuse("from_run", "cannot be given with client=, which cuts the study itself");
    HostFiles& files = call->files;
    const Vehicle& v = call->host->vehicle.vehicle;
    // Its faults are the client's, raised before anything is sent.
    read_flown_profile(files, o.profile, o.turn_time_s, v, o.allow_overdraw, "dispersions");
    py::dict plan = plan_of(*call, dispersions_keywords(), "a study");
    plan["runs"] = o.runs;
    return plan;
}

std::unique_ptr<StudyCall> planned_call(const py::dict& plan) { return planned(plan, dispersions_keywords()); }

// What a piece sends back: for each run a byte of its outcome (0 completed,
// 1 abandoned, 2 unsound) and its twelve figures, and the phase and reason
// of each run not completed.
struct Piece {
    std::string outcomes, figures;
    std::string verdicts;  // a run's verdict code and value, as StudyRuns keeps them
    std::vector<std::tuple<std::size_t, std::string, std::string>> reasons;
};

// A run's verdict in a piece: its code (kind and subject) and its value.
constexpr std::size_t verdict_bytes = 1 + sizeof(double);

// Flies runs [first, end) of the plan's study on this process: a worker's
// share. `stop` is asked as the runs fly; true abandons the piece.
py::tuple fly_piece(const py::dict& plan, std::uint64_t first, std::uint64_t end, const py::object& stop) {
    const std::unique_ptr<StudyCall> call = planned_call(plan);
    const DispersionOptions& o = call->o;
    HostIo& host = *call->host;
    const Piece piece = interruptible(
        [&] {
            const std::unique_ptr<StudyRuns> flown = dispersions_piece_for_host(o, host.io, call->files, first, end);
            const StudyRuns& runs = *flown;
            Piece piece;
            piece.outcomes.resize(runs.slots());
            piece.figures.resize(runs.slots() * figure_count * sizeof(double));
            auto* figures = reinterpret_cast<double*>(piece.figures.data());
            piece.verdicts.resize(runs.slots() * verdict_bytes);
            for (std::size_t j = 0; j < runs.slots(); ++j) {
                char* v = piece.verdicts.data() + j * verdict_bytes;
                v[0] = static_cast<char>(static_cast<unsigned>(runs.verdict(j)) | runs.verdict_subject(j) << 4);
                const double value = runs.verdict_value(j);
                std::memcpy(v + 1, &value, sizeof value);
                if (runs.completed(j)) {
                    piece.outcomes[j] = 0;
                    for (std::size_t k = 0; k < figure_count; ++k) figures[j * figure_count + k] = runs.figure(j, k);
                    continue;
                }
                const auto& [unsound, phase, reason] = runs.why(j);
                piece.outcomes[j] = unsound ? 2 : 1;
                std::fill(figures + j * figure_count, figures + (j + 1) * figure_count, 0.0);
                piece.reasons.emplace_back(j, phase, reason);
            }
            return piece;
        },
        stop);
    py::list reasons;
    for (const auto& [j, phase, reason] : piece.reasons) reasons.append(py::make_tuple(j, text(phase), text(reason)));
    return py::make_tuple(first, py::bytes(piece.outcomes), py::bytes(piece.figures), reasons, py::bytes(piece.verdicts));
}

// The client's side: the slots of the whole study, filled piece by piece in
// any order, the CSV written as the runs before each piece are in.
class StudyGather {
public:
    explicit StudyGather(const py::dict& plan) : call_(planned_call(plan)) {
        const DispersionOptions& o = call_->o;
        study_ = dispersion_study(o, call_->host->io);
        runs_ = std::make_unique<StudyRuns>(study_);
        if (!o.csv.empty()) {
            DiskFiles disk;
            csv_ = open_csv(disk, o.csv, o.profile, call_->host->io.vehicle_file, true);
            write_dispersion_header(*csv_, study_.key);
        }
    }

    void add(const py::tuple& piece) {
        const std::uint64_t first = piece[0].cast<std::uint64_t>();
        const std::string outcomes = piece[1].cast<std::string>();
        const std::string figures = piece[2].cast<std::string>();
        std::vector<std::tuple<std::size_t, std::string, std::string>> reasons;
        for (const py::handle r : piece[3]) {
            const py::tuple t = py::reinterpret_borrow<py::tuple>(r);
            reasons.emplace_back(t[0].cast<std::size_t>(), t[1].cast<std::string>(), t[2].cast<std::string>());
        }
        const std::string verdicts = piece.size() > 4 ? piece[4].cast<std::string>() : std::string();
        if (figures.size() != outcomes.size() * figure_count * sizeof(double) || first + outcomes.size() > runs_->slots() ||
            verdicts.size() != outcomes.size() * verdict_bytes)
            throw py::value_error("a piece of another study");
        py::gil_scoped_release nogil;
        std::size_t next_reason = 0;
        DispersionRow row;
        for (std::size_t j = 0; j < outcomes.size(); ++j) {
            row.run = first + j;
            row.end = outcomes[j] == 0 ? RunEnd::flown : outcomes[j] == 2 ? RunEnd::unsound : RunEnd::abandoned;
            const char* v = verdicts.data() + j * verdict_bytes;
            const auto code = static_cast<unsigned char>(v[0]);
            if ((code >> 4) >= verdict_subjects.size()) throw py::value_error("a piece of another study");
            row.verdict = static_cast<VerdictKind>(code & 15);
            row.verdict_of = verdict_subjects[code >> 4];
            std::memcpy(&row.verdict_value, v + 1, sizeof row.verdict_value);
            if (row.flown_to_end()) {
                std::memcpy(row.figure.data(), figures.data() + j * figure_count * sizeof(double), figure_count * sizeof(double));
            } else {
                if (next_reason >= reasons.size() || std::get<0>(reasons[next_reason]) != j)
                    throw data_error("a piece of the study lacks the reason of run " + std::to_string(row.run));
                row.phase = std::get<1>(reasons[next_reason]);
                row.reason = std::get<2>(reasons[next_reason]);
                ++next_reason;
            }
            runs_->put(first + j, row);
        }
        // The runs before the first missing one go out to the CSV.
        std::size_t prefix = written_;
        while (prefix < runs_->slots() && runs_->present(prefix)) ++prefix;
        if (csv_) write_dispersion_rows(*csv_, *runs_, written_, prefix, false);
        written_ = prefix;
    }

    // The CSV as it is: its header and the runs before the first missing one.
    void close() {
        if (!csv_) return;
        py::gil_scoped_release nogil;
        csv_->close();
        csv_.reset();
    }

    py::object study() {
        if (written_ != runs_->slots()) throw py::value_error("the study's pieces are not all in");
        close();
        return study_result(*runs_, *call_);
    }

    // What `ascent dispersions` prints: the summary, or with `as_json` its JSON line.
    py::bytes summary_text(bool as_json) {
        if (written_ != runs_->slots()) throw py::value_error("the study's pieces are not all in");
        auto text = std::make_shared<std::string>();
        {
            py::gil_scoped_release nogil;
            TextOut out(std::make_unique<StringSink>(text));
            write_dispersion_summary(out, summarize(*runs_, call_->o.min_perigee_km, call_->host->io.vehicle->target_tolerance_km), as_json);
            out.close();
        }
        return py::bytes(*text);
    }

private:
    std::unique_ptr<StudyCall> call_;
    DispersionStudy study_;
    std::unique_ptr<StudyRuns> runs_;
    std::unique_ptr<TextOut> csv_;
    std::size_t written_ = 0;
};

py::object size(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("size", args, kwargs, {"turn_time"});
    const auto c = read_call(a, size_keywords(), {"turn_time"});
    const SizeOptions& o = c->o;
    check_guidance(a, *c, o.guidance, AngleOption::none, o.min_perigee_km);
    read_vehicle(*c);
    struct Done {
        SizeResult r;
        nlohmann::ordered_json summary;
    };
    const Done d = interruptible([&] {
        Done d{size_for_host(o, c->host->io), {}};
        d.summary = size_json(d.r, o.turn_time_s);
        return d;
    });
    return module_attr("Sizing")(to_python(d.summary), vehicle_mapping({d.r.vehicle, {}}));
}

using TradeCall = Call<TradeOptions>;

std::unique_ptr<TradeCall> trade_call(Arguments& a) {
    auto c = read_call(a, trade_keywords(), {"turn_time"});
    const TradeOptions& o = c->o;
    check_guidance(a, *c, o.guidance, AngleOption::none, o.min_perigee_km);
    if (o.guidance.law == "orbit" && !o.payload)
        refuse("guidance", "orbit needs payload=True: the sizing's trade flies the written law");
    read_vehicle(*c);
    return c;
}

py::object trade_result(const std::vector<TradeRow>& rows, const TradeOptions& o) {
    const std::size_t n = rows.size();
    py::dict columns;
    std::vector<std::string> names(n);
    for (std::size_t i = 0; i < n; ++i) names[i] = figure_name(*rows[i].figure);
    columns["figure"] = text_column(n, [&](std::size_t i) -> std::string_view { return names[i]; });
    columns["value"] = number_column<double>(n, [&](std::size_t i) { return rows[i].value; });
    columns["unit"] = text_column(n, [&](std::size_t i) -> std::string_view { return rows[i].figure->unit; });
    columns["dsc_m_per_unit"] =
        number_column<double>(n, [&](std::size_t i) { return rows[i].valid ? rows[i].dsc_m_per_unit : empty_field; });
    columns["dsc_m_per_percent"] =
        number_column<double>(n, [&](std::size_t i) { return rows[i].valid ? rows[i].dsc_m_per_percent : empty_field; });
    columns["reason"] = text_column(n, [&](std::size_t i) -> std::string_view { return rows[i].why; });
    return module_attr("Trade")(columns, to_python(trade_json(rows, o)));
}

// trade --payload's rows, as its CSV has them.
py::object payload_trade_result(const std::vector<PayloadTradeRow>& rows, const TradeOptions& o) {
    const std::size_t n = rows.size();
    py::dict columns;
    std::vector<std::string> names(n);
    for (std::size_t i = 0; i < n; ++i) names[i] = figure_name(*rows[i].figure);
    auto figure = [&](double PayloadTradeRow::*f) {
        return number_column<double>(n, [&, f](std::size_t i) { return rows[i].valid ? rows[i].*f : empty_field; });
    };
    columns["figure"] = text_column(n, [&](std::size_t i) -> std::string_view { return names[i]; });
    columns["value"] = number_column<double>(n, [&](std::size_t i) { return rows[i].value; });
    columns["unit"] = text_column(n, [&](std::size_t i) -> std::string_view { return rows[i].figure->unit; });
    columns["dpayload_kg_per_unit"] = figure(&PayloadTradeRow::per_unit_kg);
    columns["dpayload_kg_per_percent"] = figure(&PayloadTradeRow::per_percent_kg);
    columns["step"] = figure(&PayloadTradeRow::step);
    columns["noise_kg"] = figure(&PayloadTradeRow::noise_kg);
    columns["reason"] = text_column(n, [&](std::size_t i) -> std::string_view { return rows[i].why; });
    return module_attr("Trade")(columns, to_python(payload_trade_json(rows, o)));
}

py::object trade(const py::args& args, const py::kwargs& kwargs) {
    if (kwargs.contains("client") && !kwargs["client"].is_none())
        return py::module_::import("ascent._cluster").attr("trade")(*args, **kwargs);
    Arguments a("trade", args, kwargs, {"turn_time"});
    a.get("client");
    if (!a.get("pieces").is_none()) refuse("pieces", "needs client=, a cluster to fly them on");
    const std::unique_ptr<TradeCall> call = trade_call(a);
    const TradeOptions& o = call->o;
    CommandIo& io = call->host->io;
    if (o.payload) {
        const std::vector<PayloadTradeRow> rows = interruptible([&] { return payload_trade_for_host(o, io); });
        return payload_trade_result(rows, o);
    }
    const std::vector<TradeRow> rows = interruptible([&] { return trade_for_host(o, io); });
    return trade_result(rows, o);
}

// A trade on a cluster: its figures cut into pieces, each piece's figures
// traded on a worker.
py::dict trade_plan(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("trade", args, kwargs, {"turn_time"});
    const std::unique_ptr<TradeCall> call = trade_call(a);
    const TradeOptions& o = call->o;
    // Each end of its difference is a search of its own around the
    // nominal payload, which every piece would search again.
    if (o.payload) refuse("payload", "is traded on this process alone: call trade without client=");
    const Vehicle& v = call->host->vehicle.vehicle;
    read_flown_profile(call->files, o.profile, o.turn_time_s, v, o.allow_overdraw, "trade");
    py::dict plan = plan_of(*call, trade_keywords(), "a trade");
    plan["runs"] = trade_figure_list(o).size();
    plan["least_piece"] = 1;
    return plan;
}

std::unique_ptr<TradeCall> planned_trade(const py::dict& plan) { return planned(plan, trade_keywords()); }

// Figures [first, end) of the plan traded on this process: (figure, value,
// valid, reason, per unit, per percent) each.
py::list fly_trade_piece(const py::dict& plan, std::size_t first, std::size_t end, const py::object& stop) {
    const std::unique_ptr<TradeCall> call = planned_trade(plan);
    const TradeOptions& o = call->o;
    const std::vector<TradeRow> rows = interruptible(
        [&] { return trade_piece_for_host(o, call->host->io, call->files, first, end); },
        stop);
    py::list out;
    for (const TradeRow& r : rows)
        out.append(py::make_tuple(figure_name(*r.figure), r.value, r.valid, text(r.why), r.dsc_m_per_unit, r.dsc_m_per_percent));
    return out;
}

// The client's side of a trade: the rows of every piece, put in order once all are in.
class TradeGather {
public:
    explicit TradeGather(const py::dict& plan) : call_(planned_trade(plan)) {
        if (!call_->o.csv.empty()) {
            DiskFiles disk;
            csv_ = open_csv(disk, call_->o.csv, call_->o.profile, call_->host->io.vehicle_file);
        }
    }
    void add(const py::list& piece) {
        for (const py::handle item : piece) {
            const py::tuple t = py::reinterpret_borrow<py::tuple>(item);
            TradeRow r;
            r.figure = find_figure(t[0].cast<std::string>());
            if (r.figure == nullptr) throw py::value_error("a piece of another trade");
            r.value = t[1].cast<double>();
            r.valid = t[2].cast<bool>();
            r.why = t[3].cast<std::string>();
            r.dsc_m_per_unit = t[4].cast<double>();
            r.dsc_m_per_percent = t[5].cast<double>();
            rows_.push_back(std::move(r));
        }
    }
    // A CSV is written whole or, when the trade did not end, not at all.
    void close() {}
    py::object study() {
        const std::vector<const VehicleFigure*> order = trade_figure_list(call_->o);
        if (rows_.size() != order.size()) throw py::value_error("the trade's pieces are not all in");
        std::vector<TradeRow> rows(order.size());
        for (TradeRow& r : rows_) {
            const std::size_t k = static_cast<std::size_t>(std::find(order.begin(), order.end(), r.figure) - order.begin());
            if (k >= order.size() || rows[k].figure != nullptr) throw py::value_error("a piece of another trade");
            rows[k] = std::move(r);
        }
        sort_trade_rows(rows);
        if (csv_) {
            py::gil_scoped_release nogil;
            write_trade_csv(*csv_, rows);
            csv_->close();
        }
        return trade_result(rows, call_->o);
    }

private:
    std::unique_ptr<TradeCall> call_;
    std::unique_ptr<TextOut> csv_;
    std::vector<TradeRow> rows_;
};

using PayloadCall = Call<PayloadOptions>;

std::unique_ptr<PayloadCall> payload_call(Arguments& a) {
    auto c = read_call(a, payload_keywords(), {"turn_time"});
    check_guidance(a, *c, c->o.guidance, AngleOption::none, c->o.min_perigee_km);
    read_vehicle(*c);
    file_sigmas_first(c->o.sigmas, c->host->vehicle.sigmas);
    return c;
}

py::object payload(const py::args& args, const py::kwargs& kwargs) {
    // On a cluster the module cuts each pass over the runs into pieces.
    if (kwargs.contains("client") && !kwargs["client"].is_none())
        return py::module_::import("ascent._cluster").attr("payload")(*args, **kwargs);
    Arguments a("payload", args, kwargs, {"turn_time"});
    a.get("client");
    if (!a.get("pieces").is_none()) refuse("pieces", "needs client=, a cluster to fly them on");
    const std::unique_ptr<PayloadCall> call = payload_call(a);
    const nlohmann::ordered_json j = interruptible([&] {
        bool delivered = false;
        return payload_for_host(call->o, call->host->io, delivered);
    });
    return to_python(j);
}

// A payload study on a cluster: the nominal search of each turn time on
// the client, and each pass over the runs (every run's own largest, then
// each check of the figure at the confidence) cut into pieces of
// contiguous runs on the workers.

// The turn time whose profile the payload reads, as the command reads it.
double payload_profile_turn_time(const PayloadOptions& o) { return o.best_turn_time ? best_turn_time_from_s : o.turn_time_s; }

py::dict payload_plan(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("payload", args, kwargs, {"turn_time"});
    const std::unique_ptr<PayloadCall> call = payload_call(a);
    const PayloadOptions& o = call->o;
    const Vehicle& v = call->host->vehicle.vehicle;
    read_flown_profile(call->files, o.profile, payload_profile_turn_time(o), v, o.allow_overdraw, "payload");
    py::dict plan = plan_of(*call, payload_keywords(), "a payload study");
    plan["runs"] = o.runs;
    // A run's search is a dozen flights or more.
    plan["least_piece"] = 16;
    py::list times;
    for (const double t : payload_turn_times(o)) times.append(t);
    plan["turn_times"] = times;
    return plan;
}

std::unique_ptr<PayloadCall> planned_payload(const py::dict& plan) { return planned(plan, payload_keywords()); }

// What a worker flies a payload pass from: the plan, its turn time's
// study (on the piece's threads, default 1) and goal, and the profile.
struct PayloadPass {
    std::unique_ptr<PayloadCall> call;
    ThrustProfile profile;
    DispersionStudy study;
    PayloadGoal goal;

    PayloadPass(std::unique_ptr<PayloadCall> planned, double turn_time_s, int jobs)
        : call(std::move(planned)),
          profile(read_flown_profile(call->host->io.files, call->o.profile, payload_profile_turn_time(call->o),
                                     *call->host->io.vehicle, call->o.allow_overdraw, "payload")),
          study(payload_study_for_host(call->o, call->host->io, turn_time_s)),
          goal(payload_goal_for_host(call->o, turn_time_s)) {
        study.jobs = jobs;
    }
};

int piece_jobs(const PayloadCall& call) { return call.o.jobs > 0 ? call.o.jobs : 1; }

// Runs [first, end) of the plan's pass at plan["pass_turn_time_s"]: each
// run's own largest payload from plan["guess_kg"]. (first, payloads as
// doubles, flights as 32-bit integers.)
py::tuple fly_payload_piece(const py::dict& plan, std::uint64_t first, std::uint64_t end, const py::object& stop) {
    const double turn_time = plan["pass_turn_time_s"].cast<double>(), guess = plan["guess_kg"].cast<double>();
    std::unique_ptr<PayloadCall> planned = planned_payload(plan);
    const int jobs = piece_jobs(*planned);
    if (end < first || end > planned->o.runs) throw py::value_error("a piece beyond the study");
    std::string kg, flights;
    interruptible(
        [&] {
            const PayloadPass p(std::move(planned), turn_time, jobs);
            std::vector<double> payload(end - first);
            std::vector<int> flown(end - first);
            run_payloads(p.profile, p.study, p.goal, guess, first, end, payload.data(), flown.data());
            std::vector<std::int32_t> f(flown.begin(), flown.end());
            kg.assign(reinterpret_cast<const char*>(payload.data()), payload.size() * sizeof(double));
            flights.assign(reinterpret_cast<const char*>(f.data()), f.size() * sizeof(std::int32_t));
            return 0;
        },
        stop);
    return py::make_tuple(first, py::bytes(kg), py::bytes(flights));
}

// Runs [first, end) flown with plan["promised_kg"]: a byte a run, 1 when it
// delivers it. (first, those bytes.)
py::tuple check_payload_piece(const py::dict& plan, std::uint64_t first, std::uint64_t end, const py::object& stop) {
    const double turn_time = plan["pass_turn_time_s"].cast<double>(), promised = plan["promised_kg"].cast<double>();
    std::unique_ptr<PayloadCall> planned = planned_payload(plan);
    const int jobs = piece_jobs(*planned);
    if (end < first || end > planned->o.runs) throw py::value_error("a piece beyond the study");
    std::string ok;
    interruptible(
        [&] {
            const PayloadPass p(std::move(planned), turn_time, jobs);
            ok.assign(end - first, 0);
            run_deliveries(p.profile, p.study, p.goal, promised, first, end, ok.data());
            return 0;
        },
        stop);
    return py::make_tuple(first, py::bytes(ok));
}

// The client's side: for each turn time in turn, the nominal search, the
// runs' own largest and the checks gathered piece by piece in any order,
// the promise kept as payload_study keeps it; the first turn time with
// the largest figure kept.
class PayloadGather {
public:
    explicit PayloadGather(const py::dict& plan) : plan_(plan), pass_(planned_payload(plan), 0, 1) {}

    // The plan of the turn time's first pass over the runs, its nominal
    // search flown here first; None when the study has no runs.
    py::object start(double turn_time_s) {
        const PayloadOptions& o = pass_.call->o;
        pass_.study = payload_study_for_host(o, pass_.call->host->io, turn_time_s);
        pass_.goal = payload_goal_for_host(o, turn_time_s);
        turn_time_ = turn_time_s;
        here_ = PayloadStudyResult{};
        here_.confidence = o.confidence;
        here_.nominal = interruptible([&] { return nominal_payload(pass_.profile, *pass_.study.vehicle, pass_.goal); });
        here_.flights = static_cast<std::uint64_t>(here_.nominal.flights);
        const std::size_t n = static_cast<std::size_t>(o.runs);
        here_.run_payload_kg.assign(n, 0);
        flights_.assign(n, 0);
        in_.assign(n, 0);
        promise_.reset();
        if (n == 0) return py::none();
        py::dict plan = plan_.attr("copy")();
        plan["pass_turn_time_s"] = turn_time_s;
        plan["guess_kg"] = here_.nominal.found ? here_.nominal.payload_kg : 0;
        return plan;
    }

    void add(const py::tuple& piece) {
        const std::uint64_t first = piece[0].cast<std::uint64_t>();
        const std::size_t n = in_.size();
        if (piece.size() == 3 && !promise_) {
            const std::string kg = piece[1].cast<std::string>(), flights = piece[2].cast<std::string>();
            const std::size_t runs = kg.size() / sizeof(double);
            if (kg.size() != runs * sizeof(double) || flights.size() != runs * sizeof(std::int32_t) || first > n || runs > n - first)
                throw py::value_error("a piece of another payload study");
            if (std::find(in_.begin() + static_cast<std::ptrdiff_t>(first), in_.begin() + static_cast<std::ptrdiff_t>(first + runs), 1) !=
                in_.begin() + static_cast<std::ptrdiff_t>(first + runs))
                throw py::value_error("a piece of another payload study");
            std::memcpy(here_.run_payload_kg.data() + first, kg.data(), kg.size());
            for (std::size_t i = 0; i < runs; ++i) {
                std::int32_t f = 0;
                std::memcpy(&f, flights.data() + i * sizeof f, sizeof f);
                flights_[first + i] = f;
                in_[first + i] = 1;
            }
        } else if (piece.size() == 2 && promise_) {
            const std::string ok = piece[1].cast<std::string>();
            // A run counted twice would count toward the confidence twice.
            if (first > n || ok.size() > n - first ||
                std::find(in_.begin() + static_cast<std::ptrdiff_t>(first), in_.begin() + static_cast<std::ptrdiff_t>(first + ok.size()), 1) !=
                    in_.begin() + static_cast<std::ptrdiff_t>(first + ok.size()))
                throw py::value_error("a piece of another payload study");
            for (std::size_t i = 0; i < ok.size(); ++i) {
                delivered_ += ok[i] == 1;
                in_[first + i] = 1;
            }
        } else {
            throw py::value_error("a piece of another payload study");
        }
    }

    // The plan of the next check over every run, once the last pass is all
    // in; None when the figure at the confidence is settled.
    py::object check() {
        all_in();
        if (!promise_) {
            for (int f : flights_) here_.flights += static_cast<std::uint64_t>(f);
            promise_.emplace(here_.run_payload_kg, here_.confidence);
        } else {
            here_.flights += in_.size();
            promise_->delivered(delivered_);
        }
        delivered_ = 0;
        std::fill(in_.begin(), in_.end(), 0);
        if (!promise_->checking()) return py::none();
        py::dict plan = plan_.attr("copy")();
        plan["pass_turn_time_s"] = turn_time_;
        plan["promised_kg"] = promise_->kg();
        // A check is one flight a run, as a dispersion study's run is.
        plan["least_piece"] = 256;
        return plan;
    }

    // The turn time's figure at the confidence and its reserve, and
    // whether it is the one kept so far.
    void finish() {
        if (in_.empty()) {
            if (here_.nominal.found) here_.payload_kg = here_.nominal.payload_kg;
        } else {
            if (!promise_ || promise_->checking()) throw py::value_error("the payload study's passes are not all in");
            interruptible([&] {
                keep_promise(pass_.profile, *pass_.study.vehicle, pass_.goal, promise_->kg(), here_);
                return 0;
            });
        }
        if (!kept_ || payload_better(here_, kept_->second)) kept_.emplace(turn_time_, std::move(here_));
    }

    void close() {}

    py::object result() {
        if (!kept_) throw py::value_error("the payload study has not been flown");
        return to_python(payload_result_json(pass_.call->o, kept_->first, kept_->second));
    }

private:
    void all_in() const {
        if (std::find(in_.begin(), in_.end(), 0) != in_.end()) throw py::value_error("the payload study's pieces are not all in");
    }

    py::dict plan_;
    PayloadPass pass_;
    double turn_time_ = 0;
    PayloadStudyResult here_;
    std::vector<int> flights_;
    std::vector<char> in_;
    std::size_t delivered_ = 0;
    std::optional<PayloadPromise> promise_;
    std::optional<std::pair<double, PayloadStudyResult>> kept_;
};

// A sweep on a cluster: its turn times cut into pieces of contiguous ones,
// each turn time solved on a worker as the sweep without a cluster solves it.
py::dict sweep_plan(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("sweep", args, kwargs, {"turn_time"});
    const std::unique_ptr<SweepCall> call = sweep_call(a);
    const SweepOptions& o = call->o;
    const Vehicle& v = call->host->vehicle.vehicle;
    // Its faults are the client's, raised before anything is sent.
    read_flown_profile(call->files, o.profile, o.to_s, v, o.allow_overdraw, "sweep");
    py::dict plan = plan_of(*call, sweep_keywords(), "a sweep");
    plan["runs"] = turn_time_range(o.from_s, o.to_s, o.step_s).size();
    // A turn time is a few milliseconds of solves, about what the cluster
    // spends on a piece: 999 of them in 999 pieces take ten times longer on
    // six workers than in 31.
    plan["least_piece"] = 32;
    return plan;
}

std::unique_ptr<SweepCall> planned_sweep(const py::dict& plan) { return planned(plan, sweep_keywords()); }

// Turn times [first, end) of the plan solved on this process: for each, its
// index, the figures of its CSV row and its object of the sweep's JSON (as
// MessagePack: every number to the bit).
py::list fly_sweep_piece(const py::dict& plan, std::size_t first, std::size_t end, const py::object& stop) {
    const std::unique_ptr<SweepCall> call = planned_sweep(plan);
    const SweepOptions& o = call->o;
    HostIo& host = *call->host;
    struct Row {
        SweepRow row;
        std::string json;
    };
    const std::vector<Row> rows = interruptible(
        [&] {
            const ThrustProfile p = read_flown_profile(call->files, o.profile, o.to_s, *host.io.vehicle, o.allow_overdraw, "sweep");
            SweepGoal goal = sweep_goal(o, host.io);
            goal.jobs = o.jobs > 0 ? o.jobs : 1;
            const std::size_t n = goal.turn_times_s.size();
            goal.turn_times_s = std::vector<double>(goal.turn_times_s.begin() + static_cast<std::ptrdiff_t>(std::min(first, n)),
                                                    goal.turn_times_s.begin() + static_cast<std::ptrdiff_t>(std::min(end, n)));
            SweepResult r = sweep_turn_times(p, goal);
            std::vector<Row> rows;
            for (SweepRow& row : r.rows) {
                const std::vector<std::uint8_t> packed = nlohmann::ordered_json::to_msgpack(sweep_row_json(row));
                rows.push_back({std::move(row), std::string(packed.begin(), packed.end())});
            }
            return rows;
        },
        stop);
    py::list out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SweepRow& row = rows[i].row;
        const MissionResult& m = row.solve.best;
        out.append(py::make_tuple(first + i, row.turn_time_s, row.solve.maxa_deg, text(row.verdict), row.solve.converged,
                                  row.solve.iterations.size(), py::bytes(rows[i].json), m.flown_to_end(), m.closed_orbit,
                                  py::make_tuple(m.perigee_km, m.apogee_km, m.average_km, m.sc_m_kg, m.cps_propellant_left_kg)));
    }
    return out;
}

// The client's side of a sweep: each turn time's row in its slot, the CSV
// and the result made once all are in, as the sweep without a cluster makes
// them of the same rows.
class SweepGather {
public:
    explicit SweepGather(const py::dict& plan) : call_(planned_sweep(plan)) {
        const SweepOptions& o = call_->o;
        rows_.resize(turn_time_range(o.from_s, o.to_s, o.step_s).size());
        json_.resize(rows_.size());
        // Created first, so that a bad name is reported before any run, and
        // put in place of the file only when the sweep ends.
        if (!o.csv.empty()) {
            refuse_own_file(disk_, o.csv, o.profile, call_->host->io.vehicle_file);
            csv_ = std::make_unique<TextOut>(disk_.create_whole(o.csv));
        }
    }
    void add(const py::list& piece) {
        for (const py::handle item : piece) {
            const py::tuple t = py::reinterpret_borrow<py::tuple>(item);
            const std::size_t i = t[0].cast<std::size_t>();
            if (i >= rows_.size() || !json_[i].is_null()) throw py::value_error("a piece of another sweep");
            SweepRow& row = rows_[i];
            row.turn_time_s = t[1].cast<double>();
            row.solve.maxa_deg = t[2].cast<double>();
            row.verdict = t[3].cast<std::string>();
            row.solve.converged = t[4].cast<bool>();
            // Only their count is written of the runs beside the JSON.
            row.solve.iterations.resize(t[5].cast<std::size_t>());
            const std::string packed = t[6].cast<std::string>();
            {
                // The bulk of a sweep's pieces: Dask takes the next meanwhile.
                py::gil_scoped_release nogil;
                json_[i] = nlohmann::ordered_json::from_msgpack(packed.begin(), packed.end());
            }
            MissionResult& m = row.solve.best;
            // Only whether it flew to its end is written of a row's end.
            m.end = t[7].cast<bool>() ? RunEnd::flown : RunEnd::abandoned;
            m.closed_orbit = t[8].cast<bool>();
            const py::tuple f = t[9];
            m.perigee_km = f[0].cast<double>();
            m.apogee_km = f[1].cast<double>();
            m.average_km = f[2].cast<double>();
            m.sc_m_kg = f[3].cast<double>();
            m.cps_propellant_left_kg = f[4].cast<double>();
            ++in_;
        }
    }
    // Without every row the CSV stays as it was.
    void close() {}
    py::object study() {
        if (in_ != rows_.size()) throw py::value_error("the sweep's pieces are not all in");
        SweepResult r;
        r.rows = std::move(rows_);
        r.turn_times_asked = r.rows.size();
        r.best = best_row(r.rows);
        nlohmann::ordered_json runs = nlohmann::ordered_json::array();
        for (nlohmann::ordered_json& j : json_) runs.push_back(std::move(j));
        const nlohmann::ordered_json summary = sweep_json(std::move(runs), r);
        if (csv_) {
            py::gil_scoped_release nogil;
            write_sweep_csv(*csv_, r);
            csv_->close();
        }
        return sweep_result(r, summary);
    }

private:
    std::unique_ptr<SweepCall> call_;
    DiskFiles disk_;
    std::unique_ptr<TextOut> csv_;
    std::vector<SweepRow> rows_;
    std::vector<nlohmann::ordered_json> json_;
    std::size_t in_ = 0;
};

// The classes beside the functions, as Python has them.
const char* const python_classes = R"(
import collections as _collections

class Error(Exception):
    """A run-time error of the program: str(e) is its line, "Runtime error
    N: description", and e.status the number N, the exit status of the
    command for the same arguments."""

    def __init__(self, message, status):
        super().__init__(message)
        self.status = status

    def __reduce__(self):
        # Whole across processes: a worker's error is raised on the client.
        return type(self), (str(self), self.status)


class UsageError(Error, ValueError):
    """An argument the command line would refuse, status 64; the message
    names the keyword."""


Flight = _collections.namedtuple("Flight", ["record", "trajectory"])
Flight.__doc__ = """What fly gives: record, the result record of fly --json as a dict;
trajectory, a dict of the columns of fly --csv as NumPy arrays, a row
per table row."""

Sweep = _collections.namedtuple("Sweep", ["rows", "summary"])
Sweep.__doc__ = """What sweep gives: rows, the columns of sweep --csv as NumPy arrays,
a row per turn time; summary, the object of sweep --json as a dict."""

Study = _collections.namedtuple("Study", ["rows", "summary"])
Study.__doc__ = """What dispersions gives: rows, the columns of dispersions --csv as
NumPy arrays, a row per run in run order; summary, the object of
dispersions --json as a dict."""

Trade = _collections.namedtuple("Trade", ["rows", "summary"])
Trade.__doc__ = """What trade gives: rows, the columns of trade --csv as NumPy arrays,
a row per figure; summary, the object of trade --json as a dict."""

class ClusterError(RuntimeError):
    """A study given client= that the cluster cannot fly: a worker whose
    ascent differs in version from the client's, or none at all."""


Sizing = _collections.namedtuple("Sizing", ["summary", "vehicle"])
Sizing.__doc__ = """What size gives: summary, the object of size --json as a dict;
vehicle, the resized vehicle as a mapping like ascent.vehicle(), which
vehicle= takes."""

del _collections
)";

}  // namespace

}  // namespace ascent

PYBIND11_MODULE(ascent, m) {
    using namespace ascent;
    m.doc() = R"(The ascent simulator's engine: the runs of its commands, with the same
figures to the bit.

fly, solve, sweep, dispersions, size, trade and payload take the options of
the command of the same name as keyword arguments (--turn-time is
turn_time), all but --json and --quiet, with the same defaults; the thrust profile is a path (default s1.dat in the working
directory) or an N x 2 array of time (s) and vacuum thrust (N) of one
booster. Records are dicts with the keys of the command's JSON, rows are
NumPy arrays with the names of its CSV columns. Studies run on `jobs`
threads (default every core) without the GIL and give the same arrays for
any number; Ctrl-C stops them with KeyboardInterrupt (only the call it
reaches). dispersions, sweep, trade and payload given client=, a distributed.Client, fly
on the workers of a Dask cluster and give the same result (python3 -m
ascent dispersions ... --scheduler ADDRESS from the shell). A run-time error
raises ascent.Error with the program's message and number (.status); an
argument the command line would refuse raises ascent.UsageError, which is
also a ValueError.)";
    m.attr("__version__") = ASCENT_VERSION;
    py::exec(python_classes, m.attr("__dict__"));

    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const Usage& u) {
            raise("UsageError", u.message, 64);
        } catch (const IoError& e) {
            raise("Error", "Runtime error " + std::to_string(e.code()) + ": " + e.for_commands(), e.code());
        } catch (const Misuse& m) {
            raise("UsageError", keyword_named(m.message), 64);
        } catch (const Interrupted&) {
            PyErr_SetNone(PyExc_KeyboardInterrupt);
        }
    });

    // The signatures are written in the docstrings: each function reads its
    // keywords by the command's option names, as Arguments takes them.
    py::options options;
    options.disable_function_signatures();

    m.def("fly", &fly, (std::string(R"(fly(turn_time, maxa=None, tli=False, *, guidance="maxa", orbit=None, min_perigee=100, profile="s1.dat", vehicle=None, out=None, csv=None, trajectory_json=None, resized=None, allow_overdraw=False, charset=None, spacecraft=None)

Flies one run, as `ascent fly` does, and returns Flight(record, trajectory).

turn_time       length of the pitch-over manoeuvre (s), at least 1
maxa            maximum angle of attack of the guided burns (deg)
tli             fly the trans-lunar injection too
guidance        "maxa", the written law by maxa, or "orbit", closed-loop
                guidance to `orbit`, without maxa
orbit           the target orbit of guidance="orbit": "PxA" or (P, A),
                perigee and apogee altitudes (km)
min_perigee     the lowest perigee that counts as orbit (km); a target
                below it is refused
profile         the thrust profile: a path, or an N x 2 array of time (s)
                and vacuum thrust (N)
vehicle         a vehicle file, or a mapping of figures as ascent.vehicle()
                gives them (those left out keep the shipped values)
out             the output file of the table and reports, with speed.dat,
                height.dat, accel.dat, dynpres.dat and const_n.pas beside
                it, as fly --out writes them; without it no file is written
csv, trajectory_json
                the trajectory files of fly --csv and --trajectory-json
resized         the vehicle file of the upper stage this run's sizing designed
allow_overdraw  fly a profile that burns more than the booster load
charset         utf8, latin1 or cp437 for the signs in the output file
spacecraft      fly the vehicle as a fixed one carrying this spacecraft (kg)

record is the object fly --json prints, as a dict; an abandoned run has
outcome "abandoned" and its reason. trajectory holds the columns of
fly --csv as NumPy arrays, a row per table row: t_s, kind, phase, vx_mps,
..., ha_m (NaN where the CSV field is empty) and event, the messages
written after the row (str objects, "" for most rows).)" + std::string("\n\n") + option_doc("fly")).c_str()));

    m.def("solve", &solve, (std::string(R"(solve(turn_time, *, target=200, tolerance=1, min_perigee=100, orbit=None, profile="s1.dat", vehicle=None, allow_overdraw=False, spacecraft=None)

Finds the maximum angle of attack that reaches the target average altitude
at one turn time, as `ascent solve` does, and returns the object of
solve --json as a dict: converged, verdict, maxa_deg, iterations, runs (the
record of every run) and result (the record of the answer or the closest
run).

turn_time       the turn time (s), at least 1
target          the average orbit altitude to reach (km)
tolerance       how close the average must come (m)
min_perigee     a lower perigee is not in orbit (km)
orbit           solve the turn time and the angle together for this
                orbit, "PxA" or (P, A) (km), from turn_time: the object
                of solve --orbit --json, target, converged, verdict,
                turn_time_s, maxa_deg, runs (a count) and result
profile, vehicle, allow_overdraw, spacecraft
                as for fly)" + std::string("\n\n") + option_doc("solve")).c_str()));

    m.def("sweep", &sweep, (std::string(R"(sweep(turn_time, *, jobs=None, guidance="maxa", orbit=None, min_perigee=100, min_cps_left=None, target=200, tolerance=1, csv=None, profile="s1.dat", vehicle=None, allow_overdraw=False, spacecraft=None, client=None, pieces=None)

Solves every turn time of a range, as `ascent sweep` does, and returns
Sweep(rows, summary).

turn_time       "FROM:TO:STEP", (FROM, TO, STEP) or one turn time (s)
jobs            threads, default every core; the result is the same for any
min_perigee     the lowest perigee that counts as orbit (km)
min_cps_left    the least CPS propellant left that qualifies (kg); None:
                any within the load, which no run may overdraw
target          the average orbit altitude to reach (km)
tolerance       how close the average must come (m)
csv             also write the rows of sweep --csv to this file
guidance, orbit, profile, vehicle, allow_overdraw, spacecraft
                as for fly
client, pieces  a distributed.Client, and how many pieces of contiguous
                turn times to solve on its workers (default 64 a worker
                thread, each of 32 turn times at least): the same result

rows holds the columns of sweep --csv as NumPy arrays, a row per turn
time (NaN where the CSV field is empty); summary is the object of
sweep --json: runs, the solve of each turn time, and best_turn_time_s,
None when no turn time qualifies.)" + std::string("\n\n") + option_doc("sweep")).c_str()));

    m.def("dispersions", &dispersions, (std::string(R"(dispersions(turn_time, maxa, runs, seed, *, guidance="maxa", orbit=None, sigma=None, jobs=None, shard=None, from_run=None, csv=None, summarize=None, min_perigee=100, exact=False, lanes=8, profile="s1.dat", vehicle=None, allow_overdraw=False, spacecraft=None, client=None, pieces=None)

Flies a dispersion study, as `ascent dispersions` does, and returns
Study(rows, summary).

turn_time, maxa  the answers every run flies (s, deg)
runs             the runs in the study, 1 to ten million
seed             the seed of the draws: run i's factors depend on it and i
sigma            the standard deviation of figures' factors: "NAME=VALUE",
                 a list of them or a mapping {NAME: VALUE}, applied in
                 order after the vehicle file's [dispersions]; a VALUE is a
                 fraction (0.05) or a percentage ("5%"); NAME a factor
                 (booster-thrust, core-thrust, ..., density), a figure of
                 the vehicle file (table.key) or all
jobs             threads, default every core; the rows are the same for any
shard            "K/M" or (K, M): only the runs i = K (mod M)
from_run         only the runs from this one on (of the shard), as after an
                 interrupted study
csv              also write the rows of dispersions --csv to this file
summarize        a CSV file of a study or a list of them to merge instead of
                 flying; runs missing from them are warned of
min_perigee      the lowest perigee that counts as orbit (km)
exact            fly every step by itself, as fly does, not side by side
                 in vector lanes: slower, and with every sigma 0 each run
                 is fly's to the bit
lanes            the runs a thread flies side by side; the same rows for any
guidance, orbit, profile, vehicle, allow_overdraw, spacecraft
                 as for fly (maxa is then left out)
client           a distributed.Client: the study is cut into pieces of
                 contiguous runs, flown on the cluster's workers (each
                 needs this version of ascent) from the profile and
                 vehicle read here, and gathered in run order; the same
                 rows, summary and CSV as without it. jobs is then the
                 threads of each piece (default 1); shard, from_run and
                 summarize are not taken. Ctrl-C stops the pieces in flight.
pieces           with client: how many pieces (default 64 a worker thread,
                 each of 256 runs at least)

rows holds the columns of dispersions --csv as NumPy arrays, a row per
run in run order (NaN where the CSV field is empty; phase and reason as
str objects, "" for most runs); summary is the object of
dispersions --json.)" + std::string("\n\n") + option_doc("dispersions")).c_str()));

    m.def("size", &size, (std::string(R"(size(turn_time, *, target=200, tolerance=1, min_perigee=100, out=None, profile="s1.dat", vehicle=None, allow_overdraw=False, spacecraft=None)

Closes the sizing loop at one turn time, as `ascent size` does: solves the
angle, resizes the upper stage to what the run needed and flies again
until SC_M settles. Returns Sizing(summary, vehicle): the object of
size --json and the resized vehicle as a mapping.

turn_time       the turn time (s), at least 1
target, tolerance, min_perigee
                as for solve
out             also write the resized vehicle file here
profile, vehicle, allow_overdraw, spacecraft
                as for fly)" + std::string("\n\n") + option_doc("size")).c_str()));

    m.def("trade", &trade, (std::string(R"(trade(turn_time, *, target=200, tolerance=1, min_perigee=100, figures=None, jobs=None, payload=False, guidance="maxa", orbit=None, csv=None, profile="s1.dat", vehicle=None, allow_overdraw=False, spacecraft=None, client=None, pieces=None)

What 1 % of each figure of the vehicle is worth in SC_M, the angle solved
anew for the target, as `ascent trade` does; with payload=True in the
payload the vehicle delivers as a fixed one, as trade --payload. Returns
Trade(rows, summary).

turn_time       the turn time (s), at least 1
target, tolerance, min_perigee
                as for solve
figures         the figures to trade, "table.key" or a list of them;
                default every figure
jobs            threads, default every core; the result is the same for any
payload         trade the delivered payload instead of the sizing's SC_M,
                searched anew at both ends of each difference
guidance, orbit of payload=True: the written law, or closed-loop guidance
                to the orbit, as for fly
csv             also write the rows of trade --csv to this file
profile, vehicle, allow_overdraw, spacecraft
                as for fly
client, pieces  a distributed.Client, and how many pieces of contiguous
                figures to trade on its workers (default 64 a worker
                thread); the same rows and summary as without it; not
                with payload=True

rows holds the columns of trade --csv as NumPy arrays (NaN where the CSV
field is empty); summary is the object of trade --json.)" + std::string("\n\n") + option_doc("trade")).c_str()));

    // The table of the commands' options of numbers and choices, as the command line
    // and these functions check them: a dict an option.
    m.def("_options", [] {
        py::list rows;
        auto bound = [](const char* b) { return b[0] == '\0' ? py::object(py::none()) : py::object(py::str(b)); };
        for (const OptionRow& o : option_table()) {
            py::dict row;
            row["command"] = o.command;
            row["option"] = std::string("--") + o.name;
            row["keyword"] = option_keyword(o.name);
            row["kind"] = option_kind_name(o.kind);
            row["choices"] = o.choices[0] == '\0' ? py::object(py::none()) : py::object(py::str(o.choices).attr("split")(","));
            row["value"] = bound(o.value_name);
            row["unit"] = o.unit;
            row["low"] = bound(o.low);
            row["high"] = bound(o.high);
            row["bounds_excluded"] = o.bounds_excluded;
            row["default"] = bound(o.default_text);
            row["help"] = o.help;
            row["command_line"] = o.command_line;
            row["module"] = o.module;
            rows.append(row);
        }
        return rows;
    });
    // Each function's keywords, which the table of options gives it.
    m.def("_keywords", &keyword_lists);
    // Why the command line refuses `text` for an option, "" when it takes
    // it: for a front end of the command line in Python.
    m.def("_option_fault", [](const std::string& command, const std::string& option, const std::string& text) {
        const OptionRow* o = find_option(command, option);
        if (o == nullptr) throw py::value_error(command + " has no option --" + option);
        return option_fault(*o, text);
    });
    // The program and its commands, each with its help line.
    m.def("_commands", [] {
        py::list rows;
        for (const CommandRow& c : command_table()) rows.append(py::make_tuple(c.name, c.help));
        return rows;
    });

    // The pieces of a study on a cluster (ascent._cluster).
    m.def("_study_plan", &study_plan);
    m.def("_trade_plan", &trade_plan);
    m.def("_fly_trade_piece", &fly_trade_piece, py::arg("plan"), py::arg("first"), py::arg("end"), py::arg("stop") = py::none());
    m.def("_sweep_plan", &sweep_plan);
    m.def("_fly_sweep_piece", &fly_sweep_piece, py::arg("plan"), py::arg("first"), py::arg("end"), py::arg("stop") = py::none());
    py::class_<SweepGather>(m, "_SweepGather")
        .def(py::init<const py::dict&>())
        .def("add", &SweepGather::add)
        .def("close", &SweepGather::close)
        .def("study", &SweepGather::study);
    py::class_<TradeGather>(m, "_TradeGather")
        .def(py::init<const py::dict&>())
        .def("add", &TradeGather::add)
        .def("close", &TradeGather::close)
        .def("study", &TradeGather::study);
    m.def("_fly_piece", &fly_piece, py::arg("plan"), py::arg("first"), py::arg("end"), py::arg("stop") = py::none());
    py::class_<StudyGather>(m, "_StudyGather")
        .def(py::init<const py::dict&>())
        .def("add", &StudyGather::add)
        .def("close", &StudyGather::close)
        .def("study", &StudyGather::study)
        .def("summary_text", &StudyGather::summary_text);
    m.def("_payload_plan", &payload_plan);
    m.def("_fly_payload_piece", &fly_payload_piece, py::arg("plan"), py::arg("first"), py::arg("end"), py::arg("stop") = py::none());
    m.def("_check_payload_piece", &check_payload_piece, py::arg("plan"), py::arg("first"), py::arg("end"), py::arg("stop") = py::none());
    py::class_<PayloadGather>(m, "_PayloadGather")
        .def(py::init<const py::dict&>())
        .def("start", &PayloadGather::start)
        .def("add", &PayloadGather::add)
        .def("check", &PayloadGather::check)
        .def("finish", &PayloadGather::finish)
        .def("close", &PayloadGather::close)
        .def("result", &PayloadGather::result);
    m.def("payload", &payload, (std::string(R"(payload(turn_time, *, guidance="maxa", orbit=None, target=200, tolerance=1, min_perigee=100, runs=None, seed=0, confidence="99%", sigma=None, jobs=None, exact=False, lanes=8, profile="s1.dat", vehicle=None, allow_overdraw=False, client=None, pieces=None)

The largest spacecraft the vehicle, flown as a fixed one, delivers: to the
orbit of guidance="orbit", or under the written law to the average
altitude target, its angle solved at each mass; turn_time may be "best".
With runs, the mass that at least confidence (a share, "99%" or "3sigma")
of that many dispersed runs deliver, and the flight performance reserve.
With client, a distributed.Client, each pass over the runs (each run's own
largest, then the checks of the figure at the confidence) is cut into
pieces (how many: pieces) flown on the cluster's workers, the nominal
search staying here; the same result. jobs is then the threads of each
piece (default 1). sigma, exact and lanes as for dispersions; the vehicle
is flown with the spacecraft searched, so that spacecraft= is not taken.
Returns the object of payload --json: payload_kg, nominal_payload_kg,
confidence, reserve_propellant_kg, reserve_payload_kg and the inputs.)" + std::string("\n\n") + option_doc("payload")).c_str()));

    m.def("vehicle", &vehicle, R"(vehicle(vehicle=None)

The vehicle's figures as a mapping {table: {key: value}} in the units and
with the names of the vehicle file (ascent vehicle prints it), the drag
curve as drag["segments"], and the file's [dispersions] table when it has
one: the shipped vehicle, or that of a vehicle file or of a mapping.
A changed copy can be flown: ascent.fly(3, 8.5, vehicle=v).)");
}
