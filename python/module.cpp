// The engine as a Python module: the commands' runs with their options as
// keyword arguments, their records as dicts and their rows as NumPy arrays.
// A front end like the command line: it builds the commands' options, runs
// the commands' own code and converts what that code builds. This file
// defines the module; its parts are the files beside it.

#include <string>

#include "classes.hpp"
#include "cluster_dispersions.hpp"
#include "cluster_payload.hpp"
#include "cluster_sweep.hpp"
#include "cluster_trade.hpp"
#include "dispersions.hpp"
#include "errors.hpp"
#include "fly.hpp"
#include "keywords.hpp"
#include "optimize.hpp"
#include "payload.hpp"
#include "sizing.hpp"

// Runs once, when Python first imports ascent, and fills the module object. Each public function
// is bound to the function of the same name in ascent::python, with a docstring joined from a
// written part and, for those that mirror a command with options, the text option_doc builds. The
// names with a leading underscore serve Python code: the option, keyword and command tables for a
// front end, and the plan, piece and gather functions for a cluster. The order of steps matters in
// one place: the docstring options change what pybind11 does for the definitions that come after
// them.
PYBIND11_MODULE(ascent, m) {
    using namespace ascent;
    namespace part = ascent::python;
    // The same text serves builds with and without NLopt, which is why it names optimize with its
    // condition. A function added below needs its name put in this list by hand.
    m.doc() = R"(The ascent simulator's engine: the runs of its commands, with the same
figures to the bit.

fly, solve, sweep, dispersions, size, trade, payload and optimize (built with
NLopt) take the options of the command of the same name as keyword arguments (--turn-time is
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
    // Lets Python code read which build it has loaded, which matters on a cluster: each worker
    // needs the same version as the client.
    m.attr("__version__") = ASCENT_VERSION;
    // Comes before the docstring options are changed, so methods bound in here still get the
    // signatures pybind11 writes.
    part::add_classes(m);

    part::register_errors();

    // The signatures are written in the docstrings: each function reads its
    // keywords by the command's option names, as Arguments takes them.
    py::options options;
    // Holds for the definitions made while the options object lives, that is to the end of this
    // function, and its destructor restores the former setting. Without it pybind11 would put a
    // signature line of its own, built from the C++ parameters, above each written one. For a
    // function that takes py::args and py::kwargs, as optimize does, that line would say only
    // *args and **kwargs.
    options.disable_function_signatures();

    // The signature in the first line of the text is plain prose to pybind11: nothing compares its
    // names and defaults with the keywords really read, so a change of a keyword or default has to
    // be made here too. The joined string is a temporary that dies at the end of this statement;
    // passing its c_str() works because pybind11 copies the docstring while it defines the
    // function. The same holds for the definitions below that are built this way. The name given
    // to option_doc has to be the command's.
    m.def("fly", &part::fly, (std::string(R"(fly(turn_time, maxa=None, tli=False, *, guidance="maxa", orbit=None, min_perigee=100, profile="s1.dat", vehicle=None, out=None, csv=None, trajectory_json=None, resized=None, allow_overdraw=False, charset=None, spacecraft=None, engine_out=None)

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
engine_out      "core@T" or "upper@T": one engine of that stage fails at
                mission time T (s); the vehicle must give its engines

record is the object fly --json prints, as a dict; an abandoned run has
outcome "abandoned" and its reason. trajectory holds the columns of
fly --csv as NumPy arrays, a row per table row: t_s, kind, phase, vx_mps,
..., ha_m (NaN where the CSV field is empty) and event, the messages
written after the row (str objects, "" for most rows).)" + std::string("\n\n") + option_doc("fly")).c_str()));

    // Mind the two units: the target is in km and the tolerance in m, so the defaults 200 and 1
    // ask for an average within 0.001 km of 200 km. With orbit given the result has another shape:
    // runs is then a count and no longer a list of records.
    m.def("solve", &part::solve, (std::string(R"(solve(turn_time, *, target=200, tolerance=1, min_perigee=100, orbit=None, profile="s1.dat", vehicle=None, allow_overdraw=False, spacecraft=None)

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

    // The default number of pieces is bounded from both sides. Four worker threads allow 4 x 64 =
    // 256 pieces, but at 32 turn times or more in each that takes 8192 turn times; a sweep of 1000
    // is cut into 31 at most.
    m.def("sweep", &part::sweep, (std::string(R"(sweep(turn_time, *, jobs=None, guidance="maxa", orbit=None, min_perigee=100, min_cps_left=None, target=200, tolerance=1, csv=None, profile="s1.dat", vehicle=None, allow_overdraw=False, spacecraft=None, client=None, pieces=None)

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

    // Run i's factors depend on the seed and i alone, not on the runs flown before it. That is
    // what lets shards, from_run, threads and cluster pieces fly parts of a study and still give
    // the rows of the whole: shard="1/4" takes the runs 1, 5, 9 and so on, each with the draws it
    // has in the full study. For pieces the least size is 256 runs, so 1000 runs make three at
    // most, however many workers there are.
    m.def("dispersions", &part::dispersions, (std::string(R"(dispersions(turn_time, maxa, runs, seed, *, guidance="maxa", orbit=None, sigma=None, jobs=None, shard=None, from_run=None, csv=None, summarize=None, min_perigee=100, exact=False, lanes=8, profile="s1.dat", vehicle=None, allow_overdraw=False, spacecraft=None, engine_out=None, client=None, pieces=None)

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
guidance, orbit, profile, vehicle, allow_overdraw, spacecraft, engine_out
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

    // The angle solve is one step inside the sizing loop, so target, tolerance and min_perigee
    // apply to each solve and not to how closely SC_M settles.
    m.def("size", &part::size, (std::string(R"(size(turn_time, *, target=200, tolerance=1, min_perigee=100, out=None, profile="s1.dat", vehicle=None, allow_overdraw=False, spacecraft=None)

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

    // The keyword payload changes the quantity that is traded, and with it which other keywords
    // apply: guidance and orbit belong to payload=True, client and pieces to the sizing trade
    // alone. Unlike sweep and dispersions, the default cut names no least number of figures for a
    // piece.
    m.def("trade", &part::trade, (std::string(R"(trade(turn_time, *, target=200, tolerance=1, min_perigee=100, figures=None, jobs=None, payload=False, guidance="maxa", orbit=None, csv=None, profile="s1.dat", vehicle=None, allow_overdraw=False, spacecraft=None, client=None, pieces=None)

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
        // The table marks an absent entry with an empty string, which Python gets as None. What is
        // present stays text, so a bound of zero arrives as "0" and cannot be mistaken for a
        // missing one. Both branches are cast to py::object because the conditional operator needs
        // one common type.
        auto bound = [](const char* b) { return b[0] == '\0' ? py::object(py::none()) : py::object(py::str(b)); };
        for (const OptionRow& o : option_table()) {
            py::dict row;
            row["command"] = o.command;
            row["option"] = std::string("--") + o.name;
            row["keyword"] = option_keyword(o.name);
            row["kind"] = option_kind_name(o.kind);
            // The choices are kept as one string with commas: "a,b" becomes the list ["a", "b"].
            // The empty string is tested first because Python's split would turn it into [""], a
            // list with one empty choice, instead of None.
            row["choices"] = o.choices[0] == '\0' ? py::object(py::none()) : py::object(py::str(o.choices).attr("split")(","));
            row["value"] = bound(o.value_name);
            row["unit"] = o.unit;
            row["low"] = bound(o.low.text());
            row["high"] = bound(o.high.text());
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
    m.def("_keywords", &part::keyword_lists);
    // Why the command line refuses `text` for an option, "" when it takes
    // it: for a front end of the command line in Python.
    m.def("_option_fault", [](const std::string& command, const std::string& option, const std::string& text) {
        // The option is looked up by its bare name, without the two dashes, which the message
        // below adds itself. The option field of _options carries the dashes, so a caller has to
        // strip them first.
        const OptionRow* o = find_option(command, option);
        // An unknown command or option raises ValueError and is not returned as text, because a
        // returned text means that the option exists and refuses the value. The check also has to
        // precede the next line, which dereferences the pointer.
        if (o == nullptr) throw py::value_error(command + " has no option --" + option);
        return option_fault(*o, text);
    });
    // The program and its commands, each with its help line.
    m.def("_commands", [] {
        py::list rows;
        // Keeps the order of the command table, so a front end can list the commands as they come.
        for (const CommandRow& c : command_table()) rows.append(py::make_tuple(c.name, c.help));
        return rows;
    });

    // The pieces of a study on a cluster (ascent._cluster).
    m.def("_study_plan", &part::study_plan);
    m.def("_trade_plan", &part::trade_plan);
    // A piece is a contiguous stretch of the work, so two numbers beside the plan are enough to
    // describe it. The arguments are named so that Python can pass them by keyword and leave out
    // stop, which is then None. pybind11 wants a name for each argument once one has a name, so a
    // new parameter of the C++ function needs its py::arg here.
    m.def("_fly_trade_piece", &part::fly_trade_piece, py::arg("plan"), py::arg("first"), py::arg("end"), py::arg("stop") = py::none());
    m.def("_sweep_plan", &part::sweep_plan);
    m.def("_fly_sweep_piece", &part::fly_sweep_piece, py::arg("plan"), py::arg("first"), py::arg("end"), py::arg("stop") = py::none());
    // Gets the module itself, not a single function to bind, and so can define what it needs on
    // it. The docstring options are still in force here, so functions it binds get no generated
    // signature either.
    part::add_sweep_gather(m);
    part::add_trade_gather(m);
    // The piece of a dispersion study; its name, unlike those of the other pieces, does not say
    // which command it belongs to.
    m.def("_fly_piece", &part::fly_piece, py::arg("plan"), py::arg("first"), py::arg("end"), py::arg("stop") = py::none());
    part::add_study_gather(m);
    m.def("_payload_plan", &part::payload_plan);
    m.def("_fly_payload_piece", &part::fly_payload_piece, py::arg("plan"), py::arg("first"), py::arg("end"), py::arg("stop") = py::none());
    // A payload with runs takes two kinds of pass over them: one finds each run's own largest
    // mass, the other checks the figure at the confidence. Each has its piece function, with the
    // same arguments, so both passes can be cut and sent out alike.
    m.def("_check_payload_piece", &part::check_payload_piece, py::arg("plan"), py::arg("first"), py::arg("end"), py::arg("stop") = py::none());
    part::add_payload_gather(m);
    // As an example of the confidence, runs=1000 with the default "99%" asks for the mass that at
    // least 990 of the runs deliver. Without runs there is only the nominal search.
    m.def("payload", &part::payload, (std::string(R"(payload(turn_time, *, guidance="maxa", orbit=None, target=200, tolerance=1, min_perigee=100, runs=None, seed=0, confidence="99%", sigma=None, jobs=None, exact=False, lanes=8, profile="s1.dat", vehicle=None, allow_overdraw=False, engine_out=None, client=None, pieces=None)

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
is flown with the spacecraft searched, so that spacecraft= is not taken;
engine_out as for fly, the payload that of the run losing that engine.
Returns the object of payload --json: payload_kg, nominal_payload_kg,
confidence, reserve_propellant_kg, reserve_payload_kg and the inputs.)" + std::string("\n\n") + option_doc("payload")).c_str()));

#ifdef ASCENT_HAVE_NLOPT
    // In a build without NLopt the module simply lacks this attribute, and a caller can test for
    // it with hasattr. The same macro encloses the body of optimize.cpp, so both files must be
    // compiled with the same setting: defined only here, the name would have nothing to link to.
    m.def("optimize", &part::optimize, (std::string(R"(optimize(turn_time, *, guidance="orbit", orbit=None, min_perigee=100, free=None, out=None, csv=None, start_csv=None, runs=None, seed=0, confidence="99%", sigma=None, jobs=None, exact=False, lanes=8, profile="s1.dat", vehicle=None, allow_overdraw=False, engine_out=None)

The largest nominal payload of the fixed vehicle to the orbit of
guidance="orbit", the only one it flies, over the turn time, from
turn_time, and the figures of free (table.key or a list of them; default:
plan.pitch_over_altitude, plan.pitch_rate, guidance.cps_share and
guidance.max_alpha_in_air), as `ascent optimize` finds it; out writes the
optimum as a vehicle file, csv and start_csv the flights of the optimum's
and the start's payloads as fly --csv writes them. With runs, the payload at the confidence of the
optimum's vehicle beside its nominal one; engine_out as for fly, the ascent
best for the run losing that engine. Returns the object of optimize
--json: payload_kg, start_payload_kg, turn_time_s, figures, active_limits,
evaluations and each free figure's slopes.)" + std::string("\n\n") + option_doc("optimize")).c_str()));
#endif

    // Takes a plain literal, with no option_doc text added, as its one argument is described in
    // full here.
    m.def("vehicle", &part::vehicle, R"(vehicle(vehicle=None)

The vehicle's figures as a mapping {table: {key: value}} in the units and
with the names of the vehicle file (ascent vehicle prints it), the drag
curve as drag["segments"], and the file's [dispersions] table when it has
one: the shipped vehicle, or that of a vehicle file or of a mapping.
A changed copy can be flown: ascent.fly(3, 8.5, vehicle=v).)");
}
