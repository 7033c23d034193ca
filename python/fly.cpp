/*
 * Runs the fly, solve and sweep commands for Python. Each reads its keywords into an options
 * object, reads the vehicle, runs the engine, and only then turns the outcome into Python objects.
 * A trajectory becomes columns that partly share the engine's memory, and a sweep becomes one row
 * per turn time. The sweep is split into reading, running and building the result, and is first
 * offered to a cluster.
 */
#include "fly.hpp"

#include "classes.hpp"
#include "cluster.hpp"
#include "conversions.hpp"
#include "keywords.hpp"
#include "signals.hpp"

namespace ascent::python {

py::object fly(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("fly", args, kwargs, {"turn_time", "maxa", "tli"});
    const auto c = read_call(a, fly_keywords(), {"turn_time"});
    const FlyOptions& o = c->o;
    check_guidance(a, *c, o.guidance, AngleOption::required, o.min_perigee_km);
    read_vehicle(*c, choose_charsets(c->charset, -1));
    FlyOptions asked = o;
    // Set whatever the keywords say: the columns below are read from the trajectory, so it must be
    // kept, and the printed table has no use here.
    asked.table = false;
    asked.keep_trajectory = true;
    std::unique_ptr<Trajectory> t;
    nlohmann::ordered_json record;
    {
        // Other Python threads run during the flight. Nothing in this block may touch a Python
        // object; the trajectory and the JSON record are engine values, carried out of it because
        // r ends with the block.
        py::gil_scoped_release nogil;
        FlyResult r = ascent::fly(asked, c->host->io);
        t = std::move(r.trajectory);
        record = result_json(r.mission);
    }
    py::dict columns;
    const std::size_t n = t->size();
    columns["t_s"] = take_column(*t, 0);
    NameView kind, phase;
    columns["kind"] = text_column(n, [&](std::size_t i) { return kind(kind_name(t->kind(i))); });
    columns["phase"] = text_column(n, [&](std::size_t i) { return phase(t->phase(i)); });
    // Starts at 1, as column 0 is already in place as t_s. The arrays share the trajectory's
    // block, so they stay valid after t is gone.
    for (std::size_t k = 1; k < t->numbers_kept(); ++k) columns[Trajectory::number_name(k)] = take_column(*t, k);
    // Held in a local because the column reads views into these strings while it is built.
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
    // The engine's part ends in JSON; Python objects are made from it only after interruptible has
    // returned.
    const nlohmann::ordered_json j = interruptible([&] { return solve_answer_json(ascent::solve(o, io), o); });
    return to_python(j);
}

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
            // NaN for a run that did not reach its end. A run that did, but on an open orbit,
            // still has its perigee, while its apogee and average are NaN.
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
    // True in at most one row, and in none when the sweep found no best.
    columns["best"] = number_column<bool>(n, [&](std::size_t i) { return r.best && *r.best == i; });
    return module_attr("Sweep")(columns, to_python(summary));
}

py::object sweep(const py::args& args, const py::kwargs& kwargs) {
    // Comes before the keywords are read here: if the cluster takes the call, its result is
    // returned as it is.
    if (const auto far = on_cluster("sweep", args, kwargs)) return *far;
    Arguments a("sweep", args, kwargs, {"turn_time"});
    without_cluster(a);
    const std::unique_ptr<SweepCall> call = sweep_call(a);
    const SweepOptions& o = call->o;
    HostIo& host = *call->host;
    // Rows and summary leave the interruptible call together, so the summary is computed in there
    // too and is made of the same rows.
    struct Done {
        SweepResult r;
        nlohmann::ordered_json summary;
    };
    // The module's subscriber: the CSV of csv=, if given.
    SweepCsv csv(o, host.io);
    const Done d = interruptible([&] {
        Done d{ascent::sweep(o, host.io, {{&csv}, false}).flown, {}};
        d.summary = sweep_json(d.r);
        return d;
    });
    return sweep_result(d.r, d.summary);
}

}  // namespace ascent::python
