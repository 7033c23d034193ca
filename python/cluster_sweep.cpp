#include "cluster_sweep.hpp"

#include <algorithm>

#include "cluster.hpp"
#include "conversions.hpp"
#include "files.hpp"
#include "fly.hpp"
#include "keywords.hpp"
#include "signals.hpp"

namespace ascent::python {

namespace {

std::unique_ptr<SweepCall> planned_sweep(const py::dict& plan) { return planned(plan, sweep_keywords()); }

}  // namespace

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

namespace {

// The client's side of a sweep: each turn time's row in its slot, the CSV
// and the result made once all are in, as the sweep without a cluster makes
// them of the same rows.
class SweepGather {
public:
    explicit SweepGather(const py::dict& plan) : call_(planned_sweep(plan)) {
        const SweepOptions& o = call_->o;
        rows_.resize(turn_time_range(o.from_s, o.to_s, o.step_s).size());
        json_.resize(rows_.size());
        // Put in place of the file only when the sweep ends.
        csv_ = open_csv(disk_, o.csv, o.profile, call_->host->io.vehicle_file);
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

}  // namespace

void add_sweep_gather(py::module_& m) {
    py::class_<SweepGather>(m, "_SweepGather")
        .def(py::init<const py::dict&>())
        .def("add", &SweepGather::add)
        .def("close", &SweepGather::close)
        .def("study", &SweepGather::study);
}

}  // namespace ascent::python
