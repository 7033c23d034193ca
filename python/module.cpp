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
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "front/host.hpp"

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




// The arguments of one call by the command line's names: positional ones
// in order, the rest by keyword. Each option is taken by one line of its
// function; what is left over is a keyword the function does not have.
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
    py::object required(const char* name) {
        py::object v = get(name);
        if (v.is_none()) throw py::type_error(function_ + "() missing required argument '" + name + "'");
        return v;
    }
    double number(const char* name, const py::object& v) { return finite(name, plain_number(name, v)); }

    // The keyword of an option of the table of options, refused as the
    // command refuses the option's value, in the same words.
    double option(const char* name, const py::object& v) {
        const double x = plain_number(name, v);
        if (const std::string why = option_fault(row_of(name), shortest_text(x)); !why.empty()) refuse(name, why);
        return x;
    }
    double option(const char* name, double fallback) {
        const py::object v = get(name);
        return v.is_none() ? fallback : option(name, v);
    }
    double required_option(const char* name) { return option(name, required(name)); }
    std::uint64_t whole(const char* name, const py::object& v) {
        const bool is_int = py::isinstance<py::int_>(v) && !py::isinstance<py::bool_>(v);
        const std::string text = is_int ? py::str(v).cast<std::string>() : py::repr(v).cast<std::string>();
        std::uint64_t n = 0;
        if (const std::string why = option_fault(row_of(name), text); !why.empty() || !is_int || !parse_count(text, n))
            refuse(name, why.empty() ? "expected a whole number, got " + text : why);
        return n;
    }
    // A keyword of a choice of the table: its word.
    std::string choice(const char* name, const py::object& v) {
        if (v.is_none()) return {};
        const std::string word = py::str(v).cast<std::string>();
        if (const std::string why = option_fault(row_of(name), word); !why.empty()) refuse(name, why);
        return word;
    }

    // A keyword of a pattern or list of the table: its text, refused in
    // the command line's words.
    const std::string& pattern(const char* name, const std::string& text) {
        if (const std::string why = option_fault(row_of(name), text); !why.empty()) refuse(name, why);
        return text;
    }

    // jobs=: None is every core.
    int jobs() {
        const py::object v = get("jobs");
        return v.is_none() ? 0 : static_cast<int>(whole("jobs", v));
    }
    // The option of this function's command that the keyword names.
    const OptionRow& row_of(const char* keyword) const {
        std::string name = keyword;
        std::replace(name.begin(), name.end(), '_', '-');
        const OptionRow* o = find_option(function_, name);
        if (o == nullptr) throw std::logic_error(function_ + "() " + keyword + " is not in the table of options");
        return *o;
    }
    bool flag(const char* name) {
        const py::object v = get(name);
        return !v.is_none() && py::bool_(v).cast<bool>();
    }
    std::string path(const char* name) { return path_arg(name, get(name)); }
    const std::string& function() const { return function_; }

    // After every option was taken: a keyword left is none of them.
    void done() const {
        if (!values_.empty())
            throw py::type_error(function_ + "() got an unexpected keyword argument '" + values_.begin()->first + "'");
    }

    // A number of any kind, not yet checked.
    double plain_number(const char* name, const py::object& v) const {
        if (!(py::isinstance<py::float_>(v) || py::isinstance<py::int_>(v)) || py::isinstance<py::bool_>(v)) {
            if (!PyNumber_Check(v.ptr()) || py::isinstance<py::bool_>(v) || py::isinstance<py::str>(v))
                throw py::type_error(function_ + "() argument '" + name + "': expected a number, got " +
                                     py::repr(v).cast<std::string>());
        }
        return py::float_(v).cast<double>();
    }

private:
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

// What a command writes besides its files goes nowhere: the results come
// back as objects.
void vehicle_arg(const py::object& value, Files& files, VehicleFile& vehicle);
// The file vehicle= names, never an output; empty for a mapping or None.
std::string vehicle_path(const py::object& value);

// spacecraft=KG: the vehicle flown as a fixed one carrying that spacecraft.
void spacecraft_arg(Arguments& a, const py::object& value, VehicleFile& vehicle) {
    if (value.is_none()) return;
    const double kg = a.option("spacecraft", value);
    vehicle.vehicle = vehicle.vehicle.with_spacecraft(kg);
}

struct HostIo {
    DiscardSink err;
    VehicleFile vehicle{nominal_vehicle, {}};
    CommandIo io;
    explicit HostIo(Files& files, Charsets charsets = {})
        : io{std::make_unique<DiscardSink>(), err, files, false, charsets, &vehicle.vehicle} {}
    // The keywords every study takes last, as the commands take their
    // options: the profile, allow_overdraw and the vehicle; then none may be left.
    template <class Options>
    HostIo(Arguments& a, HostFiles& files, Options& o) : HostIo(files) {
        o.profile = files.profile(a.get("profile"));
        o.allow_overdraw = a.flag("allow_overdraw");
        const py::object given = a.get("vehicle");
        const py::object spacecraft = a.get("spacecraft");
        a.done();
        vehicle_arg(given, files, vehicle);
        spacecraft_arg(a, spacecraft, vehicle);
        io.vehicle_file = vehicle_path(given);
    }
};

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

// The options as keywords in the commands' messages: min_perigee, guidance="orbit".
const OptionNames keyword_names{
    [](const std::string& option) { return option_keyword(option); },
    [](const std::string& option, const std::string& value) { return option_keyword(option) + "=\"" + value + "\""; },
};

// guidance= and orbit= of the commands that fly: the written law by its
// angle, or closed-loop guidance to an orbit (PxA or (P, A), km), which
// takes no angle.
// A target must be an orbit: its perigee at least min_perigee_km.
void guidance_arg(Arguments& a, GuidanceOptions& g, bool maxa_given, bool maxa_required, double min_perigee_km) {
    if (const py::object law = a.get("guidance"); !law.is_none()) g.law = a.choice("guidance", law);
    const py::object orbit = a.get("orbit");
    if (!orbit.is_none()) {
        OrbitTarget t;
        bool read = false;
        if (py::isinstance<py::str>(orbit)) {
            read = parse_orbit(a.pattern("orbit", orbit.cast<std::string>()), t);
        } else if (py::isinstance<py::sequence>(orbit) && py::len(orbit) == 2) {
            t = {a.number("orbit", py::sequence(orbit)[0]), a.number("orbit", py::sequence(orbit)[1])};
            read = orbit_within_bounds(t);
        }
        if (!read) refuse("orbit", "expected PxA or (P, A) in km " + orbit_bounds() + ", got " + py::repr(orbit).cast<std::string>());
        g.orbit = t;
    }
    const OptionMisuse m = guidance_misuse(g, !orbit.is_none(), maxa_required ? AngleOption::required : AngleOption::optional,
                                           maxa_given, min_perigee_km, keyword_names);
    if (m.option.empty()) return;
    if (m.missing && m.option == "maxa") throw py::type_error(a.function() + "() missing required argument 'maxa'");
    refuse(option_keyword(m.option), m.missing ? "required with " + m.why : m.why);
}

// ---- The vehicle

// A repr for a message, cut short: an int of thousands of digits has none.
std::string shown(const py::handle& v) {
    try {
        std::string r = py::repr(v).cast<std::string>();
        return r.size() > 60 ? r.substr(0, 57) + "..." : r;
    } catch (py::error_already_set&) {
        return std::string("a ") + Py_TYPE(v.ptr())->tp_name;
    }
}

// A number of the mapping as a double, refused unless finite, naming it.
double mapping_number(const std::string& keyword, const std::string& what, const py::handle& v) {
    const double x = PyFloat_AsDouble(v.ptr());
    if (PyErr_Occurred()) PyErr_Clear();
    else if (std::isfinite(x)) return x;
    refuse(keyword, what + ": expected a finite number, got " + shown(v));
}

bool is_mapping(const py::handle& v) { return py::isinstance<py::dict>(v) || py::hasattr(v, "items"); }

// The (key, value) pairs of a mapping's items(): tuples or any pairs.
std::vector<std::pair<std::string, py::object>> mapping_items(const std::string& what, const py::handle& mapping,
                                                              const char* keyword = "vehicle") {
    std::vector<std::pair<std::string, py::object>> items;
    for (const py::handle item : mapping.attr("items")()) {
        if (!py::isinstance<py::sequence>(item) || py::isinstance<py::str>(item) || py::len(item) != 2)
            refuse(keyword, (what.empty() ? "" : what + ": ") + "expected (key, value) pairs from items(), got " + shown(item));
        const py::sequence kv = py::reinterpret_borrow<py::sequence>(item);
        items.emplace_back(py::str(kv[0]).cast<std::string>(), kv[1]);
    }
    return items;
}

// A vehicle file nests tables in tables at most this deep (drag.segments'
// tables are the third level); a mapping deeper than this, or one that
// holds itself, is refused by the path of its keys.
constexpr int max_mapping_depth = 8;

VehicleValue mapping_value(const py::handle& v, const std::string& where, int depth) {
    if (depth > max_mapping_depth) refuse("vehicle", where + ": nested more than " + std::to_string(max_mapping_depth) + " deep");
    VehicleValue x;
    if (py::isinstance<py::bool_>(v)) {
        x.kind = VehicleValue::Kind::boolean;
        x.boolean = v.cast<bool>();
    } else if (py::isinstance<py::int_>(v) || py::isinstance<py::float_>(v)) {
        x.kind = VehicleValue::Kind::number;
        x.number = mapping_number("vehicle", where, v);
    } else if (py::isinstance<py::str>(v)) {
        x.kind = VehicleValue::Kind::text;
        x.text = v.cast<std::string>();
    } else if (is_mapping(v)) {
        x.kind = VehicleValue::Kind::mapping;
        for (auto& [key, value] : mapping_items(where, v)) {
            x.values.push_back(mapping_value(value, where.empty() ? key : where + "." + key, depth + 1));
            x.keys.push_back(std::move(key));
        }
    } else if (py::isinstance<py::sequence>(v)) {
        x.kind = VehicleValue::Kind::list;
        std::size_t i = 0;
        for (const py::handle e : v) x.values.push_back(mapping_value(e, where + "[" + std::to_string(i++) + "]", depth + 1));
    } else {
        refuse("vehicle", "expected numbers, tables and lists as a vehicle file has them, got " + shown(v));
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
    if (!(py::isinstance<py::dict>(value) || py::hasattr(value, "items")))
        refuse("vehicle", "expected a path or a mapping like ascent.vehicle(), got " + py::repr(value).cast<std::string>());
    vehicle = read_vehicle_mapping(mapping_value(value, "", 0), "vehicle mapping");
}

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
    FlyOptions o;
    HostFiles files;
    o.turn_time_s = a.required_option("turn_time");
    const py::object maxa = a.get("maxa");
    if (!maxa.is_none()) o.maxa_deg = a.option("maxa", maxa);
    o.min_perigee_km = a.option("min_perigee", o.min_perigee_km);
    guidance_arg(a, o.guidance, !maxa.is_none(), true, o.min_perigee_km);
    o.tli = a.flag("tli");
    o.profile = files.profile(a.get("profile"));
    o.out = a.path("out");
    o.csv = a.path("csv");
    o.trajectory_json = a.path("trajectory_json");
    o.resized = a.path("resized");
    o.allow_overdraw = a.flag("allow_overdraw");
    const std::string set = a.choice("charset", a.get("charset"));
    const py::object vehicle = a.get("vehicle");
    const py::object spacecraft = a.get("spacecraft");
    a.done();
    HostIo host(files, choose_charsets(set, -1));
    vehicle_arg(vehicle, files, host.vehicle);
    spacecraft_arg(a, spacecraft, host.vehicle);
    host.io.vehicle_file = vehicle_path(vehicle);
    auto t = std::make_unique<Trajectory>();
    MissionResult r;
    nlohmann::ordered_json record;
    {
        py::gil_scoped_release nogil;
        r = fly_for_host(o, host.io, *t);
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
    SolveOptions o;
    HostFiles files;
    o.turn_time_s = a.required_option("turn_time");
    o.target_km = a.option("target", o.target_km);
    o.tolerance_m = a.option("tolerance", o.tolerance_m);
    o.min_perigee_km = a.option("min_perigee", o.min_perigee_km);
    HostIo host(a, files, o);
    const nlohmann::ordered_json j = interruptible([&] { return solve_json(solve_for_host(o, host.io), o.turn_time_s); });
    return to_python(j);
}

void turn_times_arg(Arguments& a, const py::object& value, SweepOptions& o) {
    bool ok = false;
    if (py::isinstance<py::str>(value)) {
        ok = parse_turn_time_range(a.pattern("turn_time", value.cast<std::string>()), o);
    } else if ((py::isinstance<py::float_>(value) || py::isinstance<py::int_>(value)) && !py::isinstance<py::bool_>(value)) {
        o.from_s = o.to_s = value.cast<double>();
        o.step_s = 1;
        ok = turn_time_range_valid(o);
    } else if (py::isinstance<py::sequence>(value) && py::len(value) == 3) {
        const py::sequence s = value;
        o.from_s = py::float_(s[0]).cast<double>();
        o.to_s = py::float_(s[1]).cast<double>();
        o.step_s = py::float_(s[2]).cast<double>();
        ok = turn_time_range_valid(o);
    }
    if (!ok)
        refuse("turn_time", "expected FROM:TO:STEP or (FROM, TO, STEP) with 1 <= FROM <= TO, STEP > 0 and at most " +
                                std::to_string(max_turn_times) + " turn times, or one turn time, got " +
                                py::repr(value).cast<std::string>());
}

// A sweep call's options, files and vehicle, as its keywords give them.
struct SweepCall {
    SweepOptions o;
    HostFiles files;
    std::unique_ptr<HostIo> host;
};

std::unique_ptr<SweepCall> sweep_call(Arguments& a) {
    auto call = std::make_unique<SweepCall>();
    SweepOptions& o = call->o;
    turn_times_arg(a, a.required("turn_time"), o);
    o.jobs = a.jobs();
    o.min_perigee_km = a.option("min_perigee", o.min_perigee_km);
    if (const py::object v = a.get("min_cps_left"); !v.is_none()) o.min_cps_left_kg = a.option("min_cps_left", v);
    o.target_km = a.option("target", o.target_km);
    o.tolerance_m = a.option("tolerance", o.tolerance_m);
    guidance_arg(a, o.guidance, false, false, o.min_perigee_km);
    o.csv = a.path("csv");
    call->host = std::make_unique<HostIo>(a, call->files, o);
    return call;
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

// exact= and lanes=: how a study flies its runs.
void lanes_arg(Arguments& a, LaneOptions& o) {
    o.exact = a.flag("exact");
    if (const py::object v = a.get("lanes"); !v.is_none()) o.lanes = static_cast<int>(a.whole("lanes", v));
}

void sigma_arg(Arguments& a, const py::object& value, std::vector<std::string>& sigmas) {
    if (value.is_none()) return;
    auto add = [&](const std::string& text) { sigmas.push_back(a.pattern("sigma", text)); };
    if (py::isinstance<py::str>(value)) return add(value.cast<std::string>());
    if (py::isinstance<py::dict>(value) || py::hasattr(value, "items")) {
        for (const auto& [name, v] : mapping_items("", value, "sigma")) {
            if (py::isinstance<py::str>(v))
                add(name + "=" + v.cast<std::string>());
            else if ((py::isinstance<py::float_>(v) || py::isinstance<py::int_>(v)) && !py::isinstance<py::bool_>(v))
                add(name + "=" + shortest(mapping_number("sigma", name, v)));
            else
                refuse("sigma", "expected a fraction or a percentage for " + name + ", got " + py::repr(v).cast<std::string>());
        }
        return;
    }
    if (py::isinstance<py::sequence>(value)) {
        for (const py::handle item : value) {
            if (!py::isinstance<py::str>(item)) refuse("sigma", "expected NAME=VALUE, got " + py::repr(item).cast<std::string>());
            add(item.cast<std::string>());
        }
        return;
    }
    refuse("sigma", "expected NAME=VALUE, a list of them or a mapping of names to values, got " + py::repr(value).cast<std::string>());
}

void shard_arg(Arguments& a, const py::object& value, std::string& shard) {
    if (value.is_none()) return;
    if (py::isinstance<py::str>(value))
        shard = a.pattern("shard", value.cast<std::string>());
    else if (py::isinstance<py::sequence>(value) && py::len(value) == 2)
        shard = py::str(py::sequence(value)[0]).cast<std::string>() + "/" + py::str(py::sequence(value)[1]).cast<std::string>();
    std::uint64_t k, m;
    if (!parse_shard(shard, k, m)) refuse("shard", "expected K/M or (K, M) with 0 <= K < M, got " + py::repr(value).cast<std::string>());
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

// A dispersions call's options, files and vehicle, as its keywords give them.
struct StudyCall {
    DispersionOptions o;
    HostFiles files;
    std::unique_ptr<HostIo> host;
};

std::unique_ptr<StudyCall> study_call(Arguments& a) {
    auto call = std::make_unique<StudyCall>();
    DispersionOptions& o = call->o;
    o.min_perigee_km = a.option("min_perigee", o.min_perigee_km);
    HostFiles& files = call->files;
    const py::object summarize_files = a.get("summarize");
    const char* const study[] = {"turn_time", "maxa", "runs", "seed", "sigma", "jobs", "shard", "from_run", "csv"};
    if (!summarize_files.is_none()) {
        for (const char* keyword : study)
            if (!a.get(keyword).is_none()) refuse(keyword, "cannot be given with summarize, which flies nothing");
        const py::iterable names = py::isinstance<py::str>(summarize_files) || py::hasattr(summarize_files, "__fspath__")
                                       ? py::iterable(py::make_tuple(summarize_files))
                                       : py::iterable(summarize_files);
        for (const py::handle name : names) o.summarize.push_back(path_arg("summarize", py::reinterpret_borrow<py::object>(name)));
        if (o.summarize.empty()) refuse("summarize", "expected the CSV files of a study, got none");
    } else {
        const py::object law = a.get("guidance");
        const bool orbit = !law.is_none() && py::str(law).cast<std::string>() == "orbit";
        // Before the keywords the law decides on, so that it is named itself.
        if (!law.is_none()) a.choice("guidance", law);
        bool maxa_given = false;
        for (const char* keyword : {"turn_time", "maxa", "runs", "seed"}) {
            const py::object v = a.get(keyword);
            if (keyword == study[1] && (maxa_given = !v.is_none(), orbit && v.is_none())) continue;
            if (v.is_none()) refuse(keyword, "required (or summarize=FILES)");
            if (keyword == study[0]) o.turn_time_s = a.option(keyword, v);
            if (keyword == study[1]) o.maxa_deg = a.option(keyword, v);
            if (keyword == study[2]) o.runs = a.whole(keyword, v);
            if (keyword == study[3]) o.seed = a.whole(keyword, v);
        }
        if (!law.is_none()) o.guidance.law = py::str(law).cast<std::string>();
        guidance_arg(a, o.guidance, maxa_given, false, o.min_perigee_km);
        sigma_arg(a, a.get("sigma"), o.sigmas);
        o.jobs = a.jobs();
        lanes_arg(a, o.lanes);
        shard_arg(a, a.get("shard"), o.shard);
        if (const py::object v = a.get("from_run"); !v.is_none()) o.from_run = a.whole("from_run", v);
        o.csv = a.path("csv");
    }
    call->host = std::make_unique<HostIo>(a, files, o);
    file_sigmas_first(o.sigmas, call->host->vehicle.sigmas);
    return call;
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
// module's version, the profile's bytes and the vehicle as its file's text.
template <class Call>
py::dict plan_of(Call& call, const char* what) {
    auto text = std::make_shared<std::string>();
    {
        TextOut out(std::make_unique<StringSink>(text));
        write_vehicle_file(out, call.host->vehicle.vehicle, std::string("The vehicle of ") + what + " on a cluster.");
        out.close();
    }
    py::dict plan;
    plan["version"] = ASCENT_VERSION;
    plan["allow_overdraw"] = call.o.allow_overdraw;
    plan["profile_name"] = call.o.profile;
    plan["profile"] = py::bytes(call.files.read_all(call.o.profile));
    plan["vehicle"] = py::bytes(*text);
    plan["vehicle_file"] = call.host->io.vehicle_file;
    return plan;
}

// The call's profile and vehicle as its plan carries them.
template <class Call>
void serve_plan(Call& call, const py::dict& plan) {
    call.o.allow_overdraw = plan["allow_overdraw"].cast<bool>();
    call.o.profile = plan["profile_name"].cast<std::string>();
    call.files.serve(call.o.profile, plan["profile"].cast<std::string>());
    call.host = std::make_unique<HostIo>(call.files);
    call.host->vehicle = parse_vehicle_text(plan["vehicle"].cast<std::string>(), "<vehicle of the plan>");
    call.host->io.vehicle_file = plan["vehicle_file"].cast<std::string>();
}

// A target as a plan carries it: its two figures, exact, or None.
py::object orbit_of_plan(const std::optional<OrbitTarget>& t) {
    return t ? py::object(py::make_tuple(t->perigee_km, t->apogee_km)) : py::object(py::none());
}
std::optional<OrbitTarget> planned_orbit(const py::object& orbit) {
    if (orbit.is_none()) return std::nullopt;
    return OrbitTarget{orbit[py::int_(0)].cast<double>(), orbit[py::int_(1)].cast<double>()};
}
// A study's sigmas as a plan carries them, and back.
py::list sigmas_of_plan(const std::vector<std::string>& sigmas) {
    py::list l;
    for (const std::string& sigma : sigmas) l.append(sigma);
    return l;
}
std::vector<std::string> planned_sigmas(const py::handle& sigmas) {
    std::vector<std::string> v;
    for (const py::handle sigma : sigmas) v.push_back(sigma.cast<std::string>());
    return v;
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
    py::dict plan = plan_of(*call, "a study");
    plan["runs"] = o.runs;
    plan["seed"] = o.seed;
    plan["turn_time_s"] = o.turn_time_s;
    plan["maxa_deg"] = o.maxa_deg;
    plan["law"] = o.guidance.law;
    plan["orbit"] = orbit_of_plan(o.guidance.orbit);
    plan["sigmas"] = sigmas_of_plan(o.sigmas);
    plan["jobs"] = o.jobs;
    plan["exact"] = o.lanes.exact;
    plan["lanes"] = o.lanes.lanes;
    plan["min_perigee_km"] = o.min_perigee_km;
    plan["csv"] = o.csv;
    return plan;
}

// The call a plan describes; the profile served from the plan's bytes.
std::unique_ptr<StudyCall> planned_call(const py::dict& plan) {
    auto call = std::make_unique<StudyCall>();
    DispersionOptions& o = call->o;
    o.runs = plan["runs"].cast<std::uint64_t>();
    o.seed = plan["seed"].cast<std::uint64_t>();
    o.turn_time_s = plan["turn_time_s"].cast<double>();
    o.maxa_deg = plan["maxa_deg"].cast<double>();
    o.guidance.law = plan["law"].cast<std::string>();
    o.guidance.orbit = planned_orbit(plan["orbit"]);
    o.sigmas = planned_sigmas(plan["sigmas"]);
    o.jobs = plan["jobs"].cast<int>();
    o.lanes = {plan["exact"].cast<bool>(), plan["lanes"].cast<int>()};
    o.min_perigee_km = plan["min_perigee_km"].cast<double>();
    o.csv = plan["csv"].cast<std::string>();
    serve_plan(*call, plan);
    return call;
}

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
    SizeOptions o;
    HostFiles files;
    o.turn_time_s = a.required_option("turn_time");
    o.target_km = a.option("target", o.target_km);
    o.tolerance_m = a.option("tolerance", o.tolerance_m);
    o.min_perigee_km = a.option("min_perigee", o.min_perigee_km);
    o.out = a.path("out");
    HostIo host(a, files, o);
    struct Done {
        SizeResult r;
        nlohmann::ordered_json summary;
    };
    const Done d = interruptible([&] {
        Done d{size_for_host(o, host.io), {}};
        d.summary = size_json(d.r, o.turn_time_s);
        return d;
    });
    return module_attr("Sizing")(to_python(d.summary), vehicle_mapping({d.r.vehicle, {}}));
}

// A trade call's options, files and vehicle, as its keywords give them.
struct TradeCall {
    TradeOptions o;
    HostFiles files;
    std::unique_ptr<HostIo> host;
};

std::unique_ptr<TradeCall> trade_call(Arguments& a) {
    auto call = std::make_unique<TradeCall>();
    TradeOptions& o = call->o;
    o.turn_time_s = a.required_option("turn_time");
    o.target_km = a.option("target", o.target_km);
    o.tolerance_m = a.option("tolerance", o.tolerance_m);
    o.min_perigee_km = a.option("min_perigee", o.min_perigee_km);
    if (const py::object figures = a.get("figures"); !figures.is_none()) {
        const py::iterable names = py::isinstance<py::str>(figures) ? py::iterable(py::make_tuple(figures)) : py::iterable(figures);
        for (const py::handle name : names) {
            o.figures.push_back(py::str(name).cast<std::string>());
            // A name with a comma would be two names to the command line's check.
            if (o.figures.back().find(',') != std::string::npos) refuse("figures", trade_figure_fault(o.figures.back()));
            a.pattern("figures", o.figures.back());
        }
    }
    o.jobs = a.jobs();
    o.csv = a.path("csv");
    call->host = std::make_unique<HostIo>(a, call->files, o);
    return call;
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

py::object trade(const py::args& args, const py::kwargs& kwargs) {
    if (kwargs.contains("client") && !kwargs["client"].is_none())
        return py::module_::import("ascent._cluster").attr("trade")(*args, **kwargs);
    Arguments a("trade", args, kwargs, {"turn_time"});
    a.get("client");
    if (!a.get("pieces").is_none()) refuse("pieces", "needs client=, a cluster to fly them on");
    const std::unique_ptr<TradeCall> call = trade_call(a);
    const TradeOptions& o = call->o;
    HostIo& host = *call->host;
    const std::vector<TradeRow> rows = interruptible([&] { return trade_for_host(o, host.io); });
    return trade_result(rows, o);
}

// A trade on a cluster: its figures cut into pieces, each piece's figures
// traded on a worker.
py::dict trade_plan(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("trade", args, kwargs, {"turn_time"});
    const std::unique_ptr<TradeCall> call = trade_call(a);
    const TradeOptions& o = call->o;
    const Vehicle& v = call->host->vehicle.vehicle;
    read_flown_profile(call->files, o.profile, o.turn_time_s, v, o.allow_overdraw, "trade");
    py::dict plan = plan_of(*call, "a trade");
    py::list figures;
    for (const VehicleFigure* f : trade_figure_list(o)) figures.append(figure_name(*f));
    plan["runs"] = py::len(figures);
    plan["least_piece"] = 1;
    plan["figures"] = figures;
    plan["turn_time_s"] = o.turn_time_s;
    plan["target_km"] = o.target_km;
    plan["tolerance_m"] = o.tolerance_m;
    plan["min_perigee_km"] = o.min_perigee_km;
    plan["jobs"] = o.jobs;
    plan["csv"] = o.csv;
    return plan;
}

std::unique_ptr<TradeCall> planned_trade(const py::dict& plan) {
    auto call = std::make_unique<TradeCall>();
    TradeOptions& o = call->o;
    for (const py::handle f : plan["figures"]) o.figures.push_back(f.cast<std::string>());
    o.turn_time_s = plan["turn_time_s"].cast<double>();
    o.target_km = plan["target_km"].cast<double>();
    o.tolerance_m = plan["tolerance_m"].cast<double>();
    o.min_perigee_km = plan["min_perigee_km"].cast<double>();
    o.jobs = plan["jobs"].cast<int>();
    o.csv = plan["csv"].cast<std::string>();
    serve_plan(*call, plan);
    return call;
}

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

struct PayloadCall {
    PayloadOptions o;
    HostFiles files;
    std::unique_ptr<HostIo> host;
};

std::unique_ptr<PayloadCall> payload_call(Arguments& a) {
    auto call = std::make_unique<PayloadCall>();
    PayloadOptions& o = call->o;
    const py::object turn_time = a.required("turn_time");
    // best, or a turn time.
    const std::string text = py::isinstance<py::str>(turn_time) ? turn_time.cast<std::string>() : shortest_text(a.plain_number("turn_time", turn_time));
    if (const std::string why = turn_time_or_best_fault(a.row_of("turn_time"), text); !why.empty()) refuse("turn_time", why);
    o.best_turn_time = text == "best";
    if (!o.best_turn_time) parse_real(text, o.turn_time_s);
    o.min_perigee_km = a.option("min_perigee", o.min_perigee_km);
    guidance_arg(a, o.guidance, false, false, o.min_perigee_km);
    o.target_km = a.option("target", o.target_km);
    o.tolerance_m = a.option("tolerance", o.tolerance_m);
    if (const py::object v = a.get("runs"); !v.is_none()) o.runs = a.whole("runs", v);
    if (const py::object v = a.get("seed"); !v.is_none()) o.seed = a.whole("seed", v);
    if (const py::object v = a.get("confidence"); !v.is_none()) {
        const std::string text = py::isinstance<py::str>(v) ? v.cast<std::string>() : shortest(a.number("confidence", v));
        parse_confidence(a.pattern("confidence", text), o.confidence);
    }
    sigma_arg(a, a.get("sigma"), o.sigmas);
    o.jobs = a.jobs();
    lanes_arg(a, o.lanes);
    call->host = std::make_unique<HostIo>(a, call->files, o);
    file_sigmas_first(o.sigmas, call->host->vehicle.sigmas);
    return call;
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
    py::dict plan = plan_of(*call, "a payload study");
    plan["runs"] = o.runs;
    // A run's search is a dozen flights or more.
    plan["least_piece"] = 16;
    plan["seed"] = o.seed;
    plan["confidence"] = o.confidence;
    plan["best_turn_time"] = o.best_turn_time;
    plan["turn_time_s"] = o.turn_time_s;
    py::list times;
    for (const double t : payload_turn_times(o)) times.append(t);
    plan["turn_times"] = times;
    plan["law"] = o.guidance.law;
    plan["orbit"] = orbit_of_plan(o.guidance.orbit);
    plan["target_km"] = o.target_km;
    plan["tolerance_m"] = o.tolerance_m;
    plan["min_perigee_km"] = o.min_perigee_km;
    plan["sigmas"] = sigmas_of_plan(o.sigmas);
    plan["jobs"] = o.jobs;
    plan["exact"] = o.lanes.exact;
    plan["lanes"] = o.lanes.lanes;
    return plan;
}

std::unique_ptr<PayloadCall> planned_payload(const py::dict& plan) {
    auto call = std::make_unique<PayloadCall>();
    PayloadOptions& o = call->o;
    o.runs = plan["runs"].cast<std::uint64_t>();
    o.seed = plan["seed"].cast<std::uint64_t>();
    o.confidence = plan["confidence"].cast<double>();
    o.best_turn_time = plan["best_turn_time"].cast<bool>();
    o.turn_time_s = plan["turn_time_s"].cast<double>();
    o.guidance.law = plan["law"].cast<std::string>();
    o.guidance.orbit = planned_orbit(plan["orbit"]);
    o.target_km = plan["target_km"].cast<double>();
    o.tolerance_m = plan["tolerance_m"].cast<double>();
    o.min_perigee_km = plan["min_perigee_km"].cast<double>();
    o.sigmas = planned_sigmas(plan["sigmas"]);
    o.jobs = plan["jobs"].cast<int>();
    o.lanes = {plan["exact"].cast<bool>(), plan["lanes"].cast<int>()};
    serve_plan(*call, plan);
    return call;
}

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

int piece_jobs(const py::dict& plan) {
    const int jobs = plan["jobs"].cast<int>();
    return jobs > 0 ? jobs : 1;
}

// Runs [first, end) of the plan's pass at plan["pass_turn_time_s"]: each
// run's own largest payload from plan["guess_kg"]. (first, payloads as
// doubles, flights as 32-bit integers.)
py::tuple fly_payload_piece(const py::dict& plan, std::uint64_t first, std::uint64_t end, const py::object& stop) {
    const double turn_time = plan["pass_turn_time_s"].cast<double>(), guess = plan["guess_kg"].cast<double>();
    const int jobs = piece_jobs(plan);
    std::unique_ptr<PayloadCall> planned = planned_payload(plan);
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
    const int jobs = piece_jobs(plan);
    std::unique_ptr<PayloadCall> planned = planned_payload(plan);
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
    py::dict plan = plan_of(*call, "a sweep");
    plan["runs"] = turn_time_range(o.from_s, o.to_s, o.step_s).size();
    // A turn time is a few milliseconds of solves, about what the cluster
    // spends on a piece: 999 of them in 999 pieces take ten times longer on
    // six workers than in 31.
    plan["least_piece"] = 32;
    plan["from_s"] = o.from_s;
    plan["to_s"] = o.to_s;
    plan["step_s"] = o.step_s;
    plan["target_km"] = o.target_km;
    plan["tolerance_m"] = o.tolerance_m;
    plan["min_perigee_km"] = o.min_perigee_km;
    plan["min_cps_left_kg"] = o.min_cps_left_kg;
    plan["law"] = o.guidance.law;
    plan["orbit"] = orbit_of_plan(o.guidance.orbit);
    plan["jobs"] = o.jobs;
    plan["csv"] = o.csv;
    return plan;
}

std::unique_ptr<SweepCall> planned_sweep(const py::dict& plan) {
    auto call = std::make_unique<SweepCall>();
    SweepOptions& o = call->o;
    o.from_s = plan["from_s"].cast<double>();
    o.to_s = plan["to_s"].cast<double>();
    o.step_s = plan["step_s"].cast<double>();
    o.target_km = plan["target_km"].cast<double>();
    o.tolerance_m = plan["tolerance_m"].cast<double>();
    o.min_perigee_km = plan["min_perigee_km"].cast<double>();
    o.min_cps_left_kg = plan["min_cps_left_kg"].cast<double>();
    o.guidance.law = plan["law"].cast<std::string>();
    o.guidance.orbit = planned_orbit(plan["orbit"]);
    o.jobs = plan["jobs"].cast<int>();
    o.csv = plan["csv"].cast<std::string>();
    serve_plan(*call, plan);
    return call;
}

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

fly, solve, sweep and dispersions take the options of the command of the
same name as keyword arguments (--turn-time is turn_time), with the same
defaults; the thrust profile is a path (default s1.dat in the working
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

    m.def("fly", &fly, (std::string(R"(fly(turn_time, maxa=None, tli=False, *, guidance="maxa", orbit=None, min_perigee=100, profile="s1.dat", vehicle=None, out=None, csv=None, trajectory_json=None, resized=None, allow_overdraw=False, charset=None)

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

record is the object fly --json prints, as a dict; an abandoned run has
outcome "abandoned" and its reason. trajectory holds the columns of
fly --csv as NumPy arrays, a row per table row: t_s, kind, phase, vx_mps,
..., ha_m (NaN where the CSV field is empty) and event, the messages
written after the row (str objects, "" for most rows).)" + std::string("\n\n") + option_doc("fly")).c_str()));

    m.def("solve", &solve, (std::string(R"(solve(turn_time, *, target=200, tolerance=1, min_perigee=100, profile="s1.dat", vehicle=None, allow_overdraw=False)

Finds the maximum angle of attack that reaches the target average altitude
at one turn time, as `ascent solve` does, and returns the object of
solve --json as a dict: converged, verdict, maxa_deg, iterations, runs (the
record of every run) and result (the record of the answer or the closest
run).

turn_time       the turn time (s), at least 1
target          the average orbit altitude to reach (km)
tolerance       how close the average must come (m)
min_perigee     a lower perigee is not in orbit (km)
profile, vehicle, allow_overdraw
                as for fly)" + std::string("\n\n") + option_doc("solve")).c_str()));

    m.def("sweep", &sweep, (std::string(R"(sweep(turn_time, *, jobs=None, guidance="maxa", orbit=None, min_perigee=100, min_cps_left=None, target=200, tolerance=1, csv=None, profile="s1.dat", vehicle=None, allow_overdraw=False, client=None, pieces=None)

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
guidance, orbit, profile, vehicle, allow_overdraw
                as for fly
client, pieces  a distributed.Client, and how many pieces of contiguous
                turn times to solve on its workers (default 64 a worker
                thread, each of 32 turn times at least): the same result

rows holds the columns of sweep --csv as NumPy arrays, a row per turn
time (NaN where the CSV field is empty); summary is the object of
sweep --json: runs, the solve of each turn time, and best_turn_time_s,
None when no turn time qualifies.)" + std::string("\n\n") + option_doc("sweep")).c_str()));

    m.def("dispersions", &dispersions, (std::string(R"(dispersions(turn_time, maxa, runs, seed, *, guidance="maxa", orbit=None, sigma=None, jobs=None, shard=None, from_run=None, csv=None, summarize=None, min_perigee=100, profile="s1.dat", vehicle=None, allow_overdraw=False, client=None, pieces=None)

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
guidance, orbit, profile, vehicle, allow_overdraw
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

    m.def("size", &size, (std::string(R"(size(turn_time, *, target=200, tolerance=1, min_perigee=100, out=None, profile="s1.dat", vehicle=None, allow_overdraw=False)

Closes the sizing loop at one turn time, as `ascent size` does: solves the
angle, resizes the upper stage to what the run needed and flies again
until SC_M settles. Returns Sizing(summary, vehicle): the object of
size --json and the resized vehicle as a mapping.

turn_time       the turn time (s), at least 1
target, tolerance, min_perigee
                as for solve
out             also write the resized vehicle file here
profile, vehicle, allow_overdraw
                as for fly)" + std::string("\n\n") + option_doc("size")).c_str()));

    m.def("trade", &trade, (std::string(R"(trade(turn_time, *, target=200, tolerance=1, min_perigee=100, figures=None, jobs=None, csv=None, profile="s1.dat", vehicle=None, allow_overdraw=False, client=None, pieces=None)

What 1 % of each figure of the vehicle is worth in SC_M, the angle solved
anew for the target, as `ascent trade` does. Returns Trade(rows, summary).

turn_time       the turn time (s), at least 1
target, tolerance, min_perigee
                as for solve
figures         the figures to trade, "table.key" or a list of them;
                default every figure
jobs            threads, default every core; the result is the same for any
csv             also write the rows of trade --csv to this file
profile, vehicle, allow_overdraw
                as for fly
client, pieces  a distributed.Client, and how many pieces of contiguous
                figures to trade on its workers (default 64 a worker
                thread); the same rows and summary as without it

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
    m.def("payload", &payload, (std::string(R"(payload(turn_time, *, guidance="maxa", orbit=None, target=200, tolerance=1, min_perigee=100, runs=None, seed=0, confidence="99%", sigma=None, jobs=None, profile="s1.dat", vehicle=None, allow_overdraw=False, client=None, pieces=None)

The largest spacecraft the vehicle, flown as a fixed one, delivers: to the
orbit of guidance="orbit", or under the written law to the average
altitude target, its angle solved at each mass; turn_time may be "best".
With runs, the mass that at least confidence (a share, "99%" or "3sigma")
of that many dispersed runs deliver, and the flight performance reserve.
With client, a distributed.Client, each pass over the runs (each run's own
largest, then the checks of the figure at the confidence) is cut into
pieces (how many: pieces) flown on the cluster's workers, the nominal
search staying here; the same result. jobs is then the threads of each
piece (default 1).
Returns the object of payload --json: payload_kg, nominal_payload_kg,
confidence, reserve_propellant_kg, reserve_payload_kg and the inputs.)" + std::string("\n\n") + option_doc("payload")).c_str()));

    m.def("vehicle", &vehicle, R"(vehicle(vehicle=None)

The vehicle's figures as a mapping {table: {key: value}} in the units and
with the names of the vehicle file (ascent vehicle prints it), the drag
curve as drag["segments"], and the file's [dispersions] table when it has
one: the shipped vehicle, or that of a vehicle file or of a mapping.
A changed copy can be flown: ascent.fly(3, 8.5, vehicle=v).)");
}
