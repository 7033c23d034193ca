/*
 * Carries the Python calls vehicle, size and trade to the engine and turns its answers back into
 * Python objects. A call's arguments become a checked options struct with its vehicle, the study
 * runs inside interruptible, and the rows or the summary are converted only afterwards, back on
 * the calling thread. A trade has two forms, chosen by o.payload, with row types and result
 * builders of their own; both end in a Python Trade object of columns and a summary. trade asks
 * for a cluster before it reads its own arguments.
 */
#include "sizing.hpp"

#include "classes.hpp"
#include "cluster.hpp"
#include "conversions.hpp"
#include "keywords.hpp"
#include "signals.hpp"

namespace ascent::python {

namespace {

// trade --payload's rows, as its CSV has them.
py::object payload_trade_result(const std::vector<PayloadTradeRow>& rows, const TradeOptions& o) {
    const std::size_t n = rows.size();
    py::dict columns;
    // The names are kept here because text_column is handed views into them; they must outlive the
    // calls below.
    std::vector<std::string> names(n);
    for (std::size_t i = 0; i < n; ++i) names[i] = figure_name(*rows[i].figure);
    // Reads one member of each row through a member pointer; a row that is not valid gets
    // empty_field in these columns, while its figure, value, unit and reason still show.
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

}  // namespace

py::object vehicle(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("vehicle", args, kwargs, {"vehicle"});
    HostFiles files;
    // Starts from the nominal vehicle, which vehicle_arg leaves as it is when the argument is
    // None.
    VehicleFile v{nominal_vehicle, {}};
    const py::object given = a.get("vehicle");
    a.done();
    vehicle_arg(given, files, v);
    return vehicle_mapping(v);
}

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
    // The module's subscriber: the vehicle file of out=, if given.
    SizedVehicleFile file(o, c->host->io);
    // The summary is built on the worker too; it is plain JSON, so no Python object is touched
    // until interruptible has returned with the GIL held.
    const Done d = interruptible([&] {
        Done d{ascent::size(o, c->host->io, {{&file}}), {}};
        d.summary = size_json(d.r, o.turn_time_s);
        return d;
    });
    // The empty sigmas keep a dispersions table out of the sized vehicle's mapping.
    return module_attr("Sizing")(to_python(d.summary), vehicle_mapping({d.r.vehicle, {}}));
}

std::unique_ptr<TradeCall> trade_call(Arguments& a) {
    auto c = read_call(a, trade_keywords(), {"turn_time"});
    const TradeOptions& o = c->o;
    check_guidance(a, *c, o.guidance, AngleOption::none, o.min_perigee_km);
    // The law is refused here, before the vehicle is read.
    if (o.guidance.law == "orbit" && !o.payload)
        refuse("guidance", "orbit needs payload=True: the sizing's trade flies the written law");
    read_vehicle(*c);
    return c;
}

// Differs from payload_trade_result in its columns: what a figure is worth is given in dsc_m, and
// there is no step or noise.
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
    // A call that the cluster answers returns here, before any argument is read for a local study.
    if (const auto far = on_cluster("trade", args, kwargs)) return *far;
    Arguments a("trade", args, kwargs, {"turn_time"});
    without_cluster(a);
    const std::unique_ptr<TradeCall> call = trade_call(a);
    const TradeOptions& o = call->o;
    CommandIo& io = call->host->io;
    // The module's subscriber: the CSV of csv=, if given.
    TradeCsv csv(o, io);
    // Each form keeps only its own rows of the engine's answer, so the lambdas return different
    // types and each needs its own interruptible.
    if (o.payload) {
        const std::vector<PayloadTradeRow> rows = interruptible([&] { return ascent::trade(o, io, {{&csv}}).payload_rows; });
        return payload_trade_result(rows, o);
    }
    const std::vector<TradeRow> rows = interruptible([&] { return ascent::trade(o, io, {{&csv}}).rows; });
    return trade_result(rows, o);
}

}  // namespace ascent::python
