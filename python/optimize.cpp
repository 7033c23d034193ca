/*
 * Turns a Python call of optimize into the engine's OptimizeOptions, runs the search and returns
 * its JSON object as a dict. Most keywords land in the payload options nested inside, which the
 * table reaches through of_payload. The call is read by that table first, then the guidance and
 * the keywords that depend on runs are checked, and only then is the vehicle read and the search
 * started.
 */
#include "optimize.hpp"

#ifdef ASCENT_HAVE_NLOPT

#include "conversions.hpp"
#include "signals.hpp"

namespace ascent::python {

namespace {

// A keyword of the payload options optimize starts from.
template <class T, class At>
Keyword<OptimizeOptions> of_payload(const char* name, At at) {
    // The accessors must return references, hence the auto& results: a plain auto would yield a
    // copy and the value read would never reach the options. The accessor is captured by value
    // because the keyword outlives this call in the static table.
    return field_at<OptimizeOptions, T>(name, [at](auto& o) -> auto& { return at(o.payload); });
}

}  // namespace

const Keywords<OptimizeOptions>& optimize_keywords() {
    using O = OptimizeOptions;
    // Built on the first call and kept for the life of the process, so the reference returned
    // stays valid.
    static const Keywords<O> k = [] {
        Keywords<O> k = {
            of_payload<double>("turn_time", [](auto& p) -> auto& { return p.turn_time_s; }),
            of_payload<double>("min_perigee", [](auto& p) -> auto& { return p.min_perigee_km; }),
            of_payload<std::string>("guidance", [](auto& p) -> auto& { return p.guidance.law; }),
            of_payload<std::optional<OrbitTarget>>("orbit", [](auto& p) -> auto& { return p.guidance.orbit; }),
            // table.key, or a list of them.
            read_by(field("free", &O::free),
                    [](Arguments& a, const py::object& v, Call<O>& c) {
                        // Strings are tested for separately because a Python str is iterable too:
                        // without the tuple made below, "plan.pitch_rate" would be walked letter
                        // by letter. A number such as 5 is neither and is refused.
                        if (!py::isinstance<py::str>(v) && !py::isinstance<py::iterable>(v))
                            refuse("free", "expected table.key or a list of them, got " + shown(v));
                        const py::iterable names = py::isinstance<py::str>(v) ? py::iterable(py::make_tuple(v)) : py::iterable(v);
                        for (const py::handle name : names) {
                            c.o.free.push_back(py::str(name).cast<std::string>());
                            // A comma inside an item is refused, not split: several figures have
                            // to come as separate items of a list.
                            if (c.o.free.back().find(',') != std::string::npos) refuse("free", free_fault(c.o.free.back()));
                            a.pattern("free", c.o.free.back());
                        }
                    }),
            field("out", &O::out),
            of_payload<std::string>("csv", [](auto& p) -> auto& { return p.csv; }),
            field("start_csv", &O::start_csv),
            of_payload<std::uint64_t>("runs", [](auto& p) -> auto& { return p.runs; }),
            of_payload<std::uint64_t>("seed", [](auto& p) -> auto& { return p.seed; }),
            // A share, a percentage or Nsigma.
            {"confidence",
             [](Arguments& a, const py::object& v, Call<O>& c) {
                 // A number is written out as text first, so that 0.99 and "99%" go through the
                 // same pattern and parser.
                 const std::string text = py::isinstance<py::str>(v) ? v.cast<std::string>() : shortest(a.number("confidence", v));
                 parse_confidence(a.pattern("confidence", text), c.o.payload.confidence);
             }},
            of_payload<std::vector<std::string>>("sigma", [](auto& p) -> auto& { return p.sigmas; }),
            of_payload<int>("jobs", [](auto& p) -> auto& { return p.jobs; }),
            of_payload<int>("lanes", [](auto& p) -> auto& { return p.lanes.lanes; }),
            of_payload<bool>("exact", [](auto& p) -> auto& { return p.lanes.exact; }),
        };
        k.push_back({"profile", [](Arguments&, const py::object& v, Call<O>& c) { c.o.payload.profile = c.files.profile(v); }});
        // Only keeps the Python object; read_vehicle reads it after the other checks.
        k.push_back({"vehicle", [](Arguments&, const py::object& v, Call<O>& c) { c.vehicle = v; }});
        k.push_back(engine_out_keyword<O>());
        k.push_back(of_payload<bool>("allow_overdraw", [](auto& p) -> auto& { return p.allow_overdraw; }));
        return k;
    }();
    return k;
}

py::object optimize(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("optimize", args, kwargs, {"turn_time"});
    auto c = read_call(a, optimize_keywords(), {"turn_time"});
    // A reference into the call's options, so that the law and sigmas changed through it reach the
    // search.
    PayloadOptions& p = c->o.payload;
    // As on the command line, an orbit alone means the law that takes one.
    if (c->has("orbit") && !c->has("guidance")) p.guidance.law = "orbit";
    // Has to follow the line that sets the law, or an orbit given alone would be checked against
    // the default law.
    check_guidance(a, *c, p.guidance, AngleOption::none, p.min_perigee_km);
    for (const char* of_runs : {"seed", "confidence", "sigma", "exact", "lanes"})
        if (c->has(of_runs) && !c->has("runs"))
            refuse(of_runs, "needs runs: without dispersed runs there is the nominal payload alone");
    read_vehicle(*c);
    // Needs the vehicle just read. The file's sigmas go in front because they are applied in
    // order, the call's after them.
    file_sigmas_first(p.sigmas, c->host->vehicle.sigmas);
    // The search is handed C++ options, and Python objects are made from its result only after it
    // has returned.
    const nlohmann::ordered_json j =
        interruptible([&] { return optimize_json(c->o, ascent::optimize(c->o, c->host->io)); });
    return to_python(j);
}

}  // namespace ascent::python

#endif
