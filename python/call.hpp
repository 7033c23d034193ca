// A call of the module as its keywords give it: each function's keywords
// in a table, a row a keyword. The table of options gives its kind, bounds
// and checks, the row here where its value goes in the command's options.
// A plan for a cluster carries the same values by the same names, so that
// a new option is one row.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "arguments.hpp"
#include "files.hpp"
#include "vehicle_mapping.hpp"

namespace ascent::python {

// What a command is given to run on: its printing discarded, since the
// module returns what it would print and raises its errors; the vehicle it flies.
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
    std::string engine_out;  // STAGE@T; empty: none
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

template <class O>
using Keywords = std::vector<Keyword<O>>;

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

// engine_out="STAGE@T", checked once the vehicle is read.
template <class O>
Keyword<O> engine_out_keyword() {
    return {"engine_out", [](Arguments& a, const py::object& v, Call<O>& c) { c.engine_out = a.text("engine_out", v); }};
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
    if (find_option(command, "engine-out") != nullptr) k.push_back(engine_out_keyword<O>());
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
    if (!c.engine_out.empty())
        if (const OptionMisuse m = engine_out_misuse(c.engine_out, c.host->vehicle.vehicle); !m.option.empty())
            refuse("engine_out", m.why);
    c.host->io.vehicle_file = vehicle_path(c.vehicle);
}

// The options as keywords in the commands' messages: min_perigee, guidance="orbit".
extern const OptionNames keyword_names;

// guidance=, orbit= and maxa= together, as the commands check them: the
// written law by its angle, or closed-loop guidance to an orbit, which
// takes no angle; a target's perigee at least min_perigee_km.
template <class O>
void check_guidance(const Arguments& a, const Call<O>& c, const GuidanceOptions& g, AngleOption angle, double min_perigee_km) {
    OptionMisuse m = guidance_misuse(g, angle, c.has("maxa"), min_perigee_km, keyword_names);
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

}  // namespace ascent::python
