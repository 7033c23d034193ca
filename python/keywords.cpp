/*
 * Ties Python keywords to the engine's options, with one table for each command here. A row names
 * a keyword and the options member it fills; where a value comes in several forms, the row has its
 * own reader, which checks it and calls refuse with the keyword's name. Some rows also carry a
 * pair of functions that pack the option into a Python tuple and set it again from one. The
 * commands pass their table to read_call, and keyword_lists gives the names to Python.
 */
#include "keywords.hpp"

#include "optimize.hpp"

namespace ascent::python {

namespace {

// FROM:TO:STEP, (FROM, TO, STEP) or one turn time.
void turn_times_arg(Arguments& a, const py::object& value, SweepOptions& o) {
    // Stays false for a value of no accepted form, so that it ends in the same refusal as a range
    // that fails its check.
    bool ok = false;
    // Text must be tested before sequences: a Python str is a sequence too, and one of three
    // characters, such as "100", would be taken for FROM, TO and STEP.
    if (py::isinstance<py::str>(value)) {
        ok = parse_turn_time_range(a.pattern("turn_time", value.cast<std::string>()), o);
    } else if (is_real(value)) {
        o.from_s = o.to_s = a.plain_number("turn_time", value);
        // One turn time is a range of one: 12 gives FROM 12, TO 12, STEP 1. The step only has to
        // be above 0 for the check to pass.
        o.step_s = 1;
        ok = turn_time_range_valid(o);
    } else if (py::isinstance<py::sequence>(value) && py::len(value) == 3) {
        const py::sequence s = value;
        o.from_s = a.plain_number("turn_time", s[0]);
        o.to_s = a.plain_number("turn_time", s[1]);
        o.step_s = a.plain_number("turn_time", s[2]);
        // (10, 20, 5) stands for 10, 15 and 20. The numbers are already in o when they are
        // checked, which does no harm as a failed check ends in refuse.
        ok = turn_time_range_valid(o);
    }
    if (!ok)
        refuse("turn_time", "expected FROM:TO:STEP or (FROM, TO, STEP) with 1 <= FROM <= TO, STEP > 0 and at most " +
                                std::to_string(max_turn_times) + " turn times, or one turn time, got " + shown(value));
}

}  // namespace

const Keywords<FlyOptions>& fly_keywords() {
    using O = FlyOptions;
    // Built at the first call and kept for the life of the program, so the reference returned
    // stays valid. The other tables here are made the same way.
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
        // Has to run inside the initializer, while the table can still be changed: outside it, k
        // is const.
        add_flown("fly", k);
        return k;
    }();
    return k;
}

// Unlike in the other tables here, orbit fills an option of its own and not guidance.orbit, and
// there is no guidance keyword.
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
                        const OrbitTarget t = a.orbit("orbit", v);
                        c.o.orbit = t;
                        // Text is kept as the caller wrote it. A pair such as (185, 400) is given
                        // a text made of the shortest form of each number with an x between them,
                        // so both forms leave a target and its text.
                        c.o.orbit_text = py::isinstance<py::str>(v) ? v.cast<std::string>()
                                                                    : shortest(t.perigee_km) + "x" + shortest(t.apogee_km);
                    }),
        };
        add_flown("solve", k);
        return k;
    }();
    return k;
}

const Keywords<SweepOptions>& sweep_keywords() {
    using O = SweepOptions;
    static const Keywords<O> k = [] {
        Keywords<O> k = {
            {"turn_time", [](Arguments& a, const py::object& v, Call<O>& c) { turn_times_arg(a, v, c.o); },
             [](const O& o) { return py::object(py::make_tuple(o.from_s, o.to_s, o.step_s)); },
             [](const py::handle& v, O& o) {
                 // Takes the tuple made by the function above it, so positions 0, 1 and 2 must
                 // remain FROM, TO and STEP in both.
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

// The table does not tell which keywords are required. study_call does, because turn_time, maxa,
// runs and seed are needed to fly a study but not to merge files with summarize.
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
                        // Both forms end as the text K/M, which is what the options hold: (0, 4)
                        // becomes "0/4". Text is tested first because a str of two characters is
                        // also a sequence of length 2.
                        if (py::isinstance<py::str>(v))
                            shard = a.pattern("shard", v.cast<std::string>());
                        else if (py::isinstance<py::sequence>(v) && py::len(v) == 2)
                            shard = py::str(py::sequence(v)[0]).cast<std::string>() + "/" +
                                    py::str(py::sequence(v)[1]).cast<std::string>();
                        // Used for the check alone; the two numbers are dropped and the text is
                        // kept. "4/4" is refused, as K must be below M.
                        std::uint64_t first, of;
                        if (!parse_shard(shard, first, of))
                            refuse("shard", "expected K/M or (K, M) with 0 <= K < M, got " + shown(v));
                    }),
            field("from_run", &O::from_run),
            field("csv", &O::csv),
            // A CSV file of a study, or any number of them.
            read_by(field("summarize", &O::summarize),
                    [](Arguments&, const py::object& v, Call<O>& c) {
                        // A single path is told apart first and wrapped in a tuple below: a str is
                        // iterable, and would otherwise be read as one file for each character.
                        const bool one = py::isinstance<py::str>(v) || py::hasattr(v, "__fspath__");
                        if (!one && !py::isinstance<py::iterable>(v))
                            refuse("summarize", "expected the CSV files of a study, got " + shown(v));
                        for (const py::handle name : one ? py::iterable(py::make_tuple(v)) : py::iterable(v))
                            c.o.summarize.push_back(path_arg("summarize", py::reinterpret_borrow<py::object>(name)));
                        // An empty list must stop here. study_call takes summarize as given and
                        // asks for no turn time, while dispersions goes on to fly a study when the
                        // list of files is empty.
                        if (c.o.summarize.empty()) refuse("summarize", "expected the CSV files of a study, got none");
                    }),
            field("min_perigee", &O::min_perigee_km),
        };
        add_flown("dispersions", k);
        return k;
    }();
    return k;
}

// Here turn_time is a single number, so the plain field reads it, with no range as in sweep.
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
                        // A str is wrapped as one name, since iterating over it would give its
                        // characters. Any other iterable is walked once, so a generator works too.
                        const py::iterable names = py::isinstance<py::str>(v) ? py::iterable(py::make_tuple(v)) : py::iterable(v);
                        for (const py::handle name : names) {
                            // Items that are not text are converted with str() first, and then
                            // checked as names like the rest.
                            c.o.figures.push_back(py::str(name).cast<std::string>());
                            // A name with a comma would be two names to the command line's check.
                            if (c.o.figures.back().find(',') != std::string::npos) refuse("figures", trade_figure_fault(c.o.figures.back()));
                            // Names are checked one at a time, so the refusal is about the one at
                            // fault. Only the check matters: the name is already in the list.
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
                 // The option's row holds the limits, and both the text and the number are checked
                 // against it.
                 const OptionRow& row = a.row_of("turn_time");
                 if (py::isinstance<py::str>(v)) {
                     const std::string text = v.cast<std::string>();
                     if (const std::string why = turn_time_or_best_fault(row, text); !why.empty()) refuse("turn_time", why);
                     // Only the text "best" sets the flag, and turn_time_s then keeps the value it
                     // had. Other text has passed the check above and is parsed as a number.
                     c.o.best_turn_time = text == "best";
                     if (!c.o.best_turn_time) parse_real(text, c.o.turn_time_s);
                     return;
                 }
                 // A number never means best, so only the time is set and the flag is left as it
                 // was. The number's shortest text is passed along for the check's message.
                 const double x = a.plain_number("turn_time", v);
                 if (const std::string why = turn_time_or_best_fault(row, x, shortest_text(x)); !why.empty()) refuse("turn_time", why);
                 c.o.turn_time_s = x;
             },
             [](const O& o) { return py::object(py::make_tuple(o.best_turn_time, o.turn_time_s)); },
             [](const py::handle& v, O& o) {
                 // Same order as the tuple packed above: the flag, then the time. Both are needed,
                 // as the time alone cannot tell that best was asked for.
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
                        // A number is turned into text so that 0.99 and "0.99" pass the same
                        // pattern and the same parser.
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

py::dict keyword_lists() {
    py::dict d;
    // Generic because the tables differ in type. Names come in table order, with whatever rows
    // add_flown put there.
    auto names = [](const auto& keywords) {
        py::list l;
        for (const auto& k : keywords) l.append(k.name);
        return l;
    };
    // Asking for the names builds any table not yet used, so the lists come from the same rows
    // that read the calls and cannot drift from them.
    d["fly"] = names(fly_keywords());
    d["solve"] = names(solve_keywords());
    d["sweep"] = names(sweep_keywords());
    d["dispersions"] = names(dispersions_keywords());
    d["size"] = names(size_keywords());
    d["trade"] = names(trade_keywords());
    d["payload"] = names(payload_keywords());
#ifdef ASCENT_HAVE_NLOPT
    d["optimize"] = names(optimize_keywords());
#endif
    // Has no table in this function: its one keyword is written out, as a tuple where the others
    // are lists.
    d["vehicle"] = py::make_tuple("vehicle");
    return d;
}

}  // namespace ascent::python
