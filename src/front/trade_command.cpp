/*
 * Runs the trade command: it solves how SC_M responds to a change of each chosen vehicle figure
 * and reports one row per figure. run_trade reads the profile, has trade_figures compute the rows,
 * then prints them as JSON or a table and, if asked, writes the same rows as CSV. A row that is
 * not valid carries a reason in place of its two derivatives, and all three outputs keep to that.
 */
#include <nlohmann/json.hpp>

#include "analysis/parallel.hpp"
#include "analysis/resize.hpp"
#include "environment/thrust_profile.hpp"
#include "front/commands.hpp"
#include "front/host.hpp"
#include "front/program.hpp"
#include "front/report.hpp"
#include "front/result_json.hpp"
#include "io/csv.hpp"

namespace ascent {

// Without names, the whole table in its own order; otherwise the names as given, so one given
// twice is listed twice. The pointers refer to the figures themselves, not to copies.
std::vector<const VehicleFigure*> trade_figure_list(const TradeOptions& o) {
    std::vector<const VehicleFigure*> figures;
    if (o.figures.empty())
        for (const VehicleFigure& f : vehicle_figures) figures.push_back(&f);
    for (const std::string& name : o.figures) figures.push_back(find_figure(name));
    return figures;
}

// Each row has the same keys: a valid one has a null reason, any other has null for both
// derivatives.
nlohmann::ordered_json trade_json(const std::vector<TradeRow>& rows, const TradeOptions& o) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const TradeRow& r : rows)
        a.push_back({{"figure", figure_name(*r.figure)},
                     {"value", r.value},
                     {"unit", r.figure->unit},
                     {"dsc_m_per_unit", r.valid ? json_number(r.dsc_m_per_unit) : nlohmann::ordered_json()},
                     {"dsc_m_per_percent", r.valid ? json_number(r.dsc_m_per_percent) : nlohmann::ordered_json()},
                     {"reason", r.valid ? nlohmann::ordered_json() : nlohmann::ordered_json(r.why)}});
    nlohmann::ordered_json j;
    j["turn_time_s"] = o.turn_time_s;
    j["target_km"] = o.target_km;
    j["step"] = trade_step;
    j["rows"] = a;
    return j;
}

void write_trade_csv(TextOut& file, const std::vector<TradeRow>& rows) {
    CsvWriter csv(file);
    for (const char* h : {"figure", "value", "unit", "dsc_m_per_unit", "dsc_m_per_percent", "reason"}) csv.field(h);
    csv.end_row();
    for (const TradeRow& r : rows) {
        csv.field(figure_name(*r.figure)).number(r.value).field(r.figure->unit);
        // Both branches write three cells, which keeps the row in step with the header.
        if (r.valid) csv.number(r.dsc_m_per_unit).number(r.dsc_m_per_percent).empty();
        else csv.empty().empty().field(r.why);
        csv.end_row();
    }
}

int run_trade(const TradeOptions& o, CommandIo& io) {
    // Takes over io.out, so output goes through `report` from here on. It stands outside the body
    // below because the failure callback uses it too.
    ReportOutputs report(std::move(io.out));
    TextOut& out = report.out;
    return with_failure_path(io.err, [&] { report.flush_quietly(); }, [&] {
        // Comes before the CSV is opened, so an exception here leaves that file untouched.
        const ThrustProfile profile = read_flown_profile(io.files, o.profile, o.turn_time_s, *io.vehicle, o.allow_overdraw, "trade");
        report.open_csv(io.files, o.csv, o.profile, io.vehicle_file);
        const std::vector<const VehicleFigure*> figures = trade_figure_list(o);
        const SolveGoal goal = solve_goal(o);
        const std::vector<TradeRow> rows = trade_figures(profile, *io.vehicle, goal, figures,
                                                         o.jobs > 0 ? o.jobs : default_jobs(),
                                                         progress_line(io, "trade", "solves"));
        // One row without a solution makes the exit status 1, but every row is still reported.
        bool all = true;
        for (const TradeRow& r : rows) all = all && r.valid;
        if (o.json) {
            out.text(trade_json(rows, o).dump()).end_line();
        } else {
            out.text("figure                              value  unit      dSC_M per unit  dSC_M per 1% (kg)").end_line();
            for (const TradeRow& r : rows) {
                std::string name = figure_name(*r.figure);
                // Pads short names and never cuts long ones: 10 characters get 18 spaces, while 30
                // stay whole and push the rest of the row right.
                name.resize(std::max<std::size_t>(name.size(), 28), ' ');
                std::string unit = r.figure->unit;
                unit.resize(std::max<std::size_t>(unit.size(), 8), ' ');
                out.text(name).text(" ").real(r.value, 14, 3).text("  ").text(unit);
                if (r.valid) out.text(" ").real(r.dsc_m_per_unit, 15, 6).real(r.dsc_m_per_percent, 19, 2);
                else out.text("  ").text(r.why);
                out.end_line();
            }
        }
        // Written in addition to the table or JSON, not instead of it.
        if (report.csv) {
            write_trade_csv(*report.csv, rows);
            report.csv->close();
        }
        out.close();
        return all ? 0 : 1;
    });
}

}  // namespace ascent
