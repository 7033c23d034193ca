/*
 * Shares out a trade by vehicle figure: a piece is a range of the figure list, and its rows come
 * back as plain tuples. trade_plan checks the arguments and counts the figures, fly_trade_piece
 * computes the rows of one range, and TradeGather collects them in any order. The check for strays
 * and duplicates, the sorting and the CSV all wait for study, which needs one row for each figure
 * of the list.
 */
#include "cluster_trade.hpp"

#include <algorithm>

#include "cluster.hpp"
#include "conversions.hpp"
#include "keywords.hpp"
#include "signals.hpp"
#include "sizing.hpp"

namespace ascent::python {

namespace {

std::unique_ptr<TradeCall> planned_trade(const py::dict& plan) { return planned(plan, trade_keywords()); }

}  // namespace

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
    // The count of figures; first and end of a piece are positions in this same list.
    plan["runs"] = trade_figure_list(o).size();
    plan["least_piece"] = 1;
    return plan;
}

py::list fly_trade_piece(const py::dict& plan, std::size_t first, std::size_t end, const py::object& stop) {
    const std::unique_ptr<TradeCall> call = planned_trade(plan);
    const TradeOptions& o = call->o;
    const std::vector<TradeRow> rows = interruptible(
        [&] { return trade_piece(o, call->host->io, call->files, first, end); },
        stop);
    py::list out;
    // The figure goes by name, since a pointer means nothing in another process; TradeGather::add
    // looks the name up again.
    for (const TradeRow& r : rows)
        out.append(py::make_tuple(figure_name(*r.figure), r.value, r.valid, text(r.why), r.dsc_m_per_unit, r.dsc_m_per_percent));
    return out;
}

namespace {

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
        // Rows are kept as they arrive. A figure sent twice is not noticed here but in study.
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
            // A figure not in the list gives k equal to the size and is refused, as is one whose
            // slot is taken. With the counts equal, this leaves no slot empty: of 5 figures, 5
            // rows with one repeated fail at the repeat.
            const std::size_t k = static_cast<std::size_t>(std::find(order.begin(), order.end(), r.figure) - order.begin());
            if (k >= order.size() || rows[k].figure != nullptr) throw py::value_error("a piece of another trade");
            // Moves the rows out of rows_, so study is meant to be called once.
            rows[k] = std::move(r);
        }
        // The rows are in list order by now, so the sort starts from the same sequence whatever
        // order the pieces came in.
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

}  // namespace

void add_trade_gather(py::module_& m) {
    py::class_<TradeGather>(m, "_TradeGather")
        .def(py::init<const py::dict&>())
        .def("add", &TradeGather::add)
        .def("close", &TradeGather::close)
        .def("study", &TradeGather::study);
}

}  // namespace ascent::python
