/*
 * Trades vehicle figures against SC_M or, with the payload option, against the payload, and writes
 * the rows as CSV or JSON. trade fills just one of the two row lists of its answer, and TradeCsv
 * makes its file in start and fills it in end from the list that the same option selects.
 * trade_piece computes a slice of the SC_M trade for a worker. In the written rows, one that is
 * not valid gives its reason in place of its numbers.
 */
#include <nlohmann/json.hpp>

#include <algorithm>

#include "analysis/factor_noise.hpp"
#include "analysis/parallel.hpp"
#include "analysis/payload.hpp"
#include "analysis/resize.hpp"
#include "environment/thrust_profile.hpp"
#include "app/commands.hpp"
#include "app/library.hpp"
#include "app/failure_path.hpp"
#include "app/report.hpp"
#include "formats/result_json.hpp"
#include "io/csv.hpp"
#include "state/vehicle_figures.hpp"

namespace ascent {

// Finds the name by comparing pointers to members, so what the figure itself is called plays no
// part. Returns a string literal, which the caller need not free, or null when the figure is not
// in the table; callers must test for null before making text of it.
const char* replaced_by_sizing(const VehicleFigure& f) {
    static const std::pair<double Vehicle::*, const char*> replaced[] = {
        {&Vehicle::M_upper_dry, "S3_Md"},         {&Vehicle::M_interstage, "S3_Mi"},
        {&Vehicle::m_main, "S3_Mp2"},             {&Vehicle::m_reserve, "S3_Mpr"},
        {&Vehicle::m_ullage_gas_ox, "S3_Mugo"},   {&Vehicle::m_ullage_gas_fuel, "S3_Mugf"},
        {&Vehicle::F_ullage, "S3_Fu"},            {&Vehicle::m_ullage, "S3_Mup"},
        {&Vehicle::M_ullage_cases, "S3_Mus"},     {&Vehicle::M_cps_interstage, "S4_Mi"},
    };
    for (const auto& [member, name] : replaced)
        if (f.member == member) return name;
    return nullptr;
}

// The order of this list is the order handed to the trade, and trade_piece counts its positions in
// it. Named figures keep the order given, and a name given twice is listed twice.
std::vector<const VehicleFigure*> trade_figure_list(const TradeOptions& o) {
    std::vector<const VehicleFigure*> figures;
    if (o.figures.empty())
        for (const VehicleFigure& f : vehicle_figures) figures.push_back(&f);
    // Adds nothing when no figure was named, so the whole table taken above stands alone.
    for (const std::string& name : o.figures) figures.push_back(find_figure(name));
    return figures;
}

// Each row has the same keys, whatever its outcome: a default-constructed JSON value is null,
// which fills the factors of a row that is not valid and the reason of one that is. replaced_by
// does not depend on validity.
nlohmann::ordered_json trade_json(const std::vector<TradeRow>& rows, const TradeOptions& o) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const TradeRow& r : rows)
        a.push_back({{"figure", figure_name(*r.figure)},
                     {"value", r.value},
                     {"unit", r.figure->unit},
                     {"dsc_m_per_unit", r.valid ? json_number(r.dsc_m_per_unit) : nlohmann::ordered_json()},
                     {"dsc_m_per_percent", r.valid ? json_number(r.dsc_m_per_percent) : nlohmann::ordered_json()},
                     {"reason", r.valid ? nlohmann::ordered_json() : nlohmann::ordered_json(r.why)},
                     {"replaced_by", replaced_by_sizing(*r.figure) != nullptr ? nlohmann::ordered_json(replaced_by_sizing(*r.figure))
                                                                             : nlohmann::ordered_json()}});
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
        // Both branches write three fields, which keeps the row at the header's six columns. A new
        // column needs a field in each.
        if (r.valid) csv.number(r.dsc_m_per_unit).number(r.dsc_m_per_percent).empty();
        else csv.empty().empty().field(r.why);
        csv.end_row();
    }
}

namespace {

PayloadGoal trade_payload_goal(const TradeOptions& o) {
    PayloadGoal g;
    g.turn_time_s = o.turn_time_s;
    g.target = o.guidance.target();
    g.solve = solve_goal(o);
    g.min_perigee_km = o.min_perigee_km;
    return g;
}

// Both branches below add five fields to the first three, to match the eight columns of the
// header. The factor noise and the clear flag are not in the CSV, only in payload_trade_json.
void write_payload_trade_csv(TextOut& file, const std::vector<PayloadTradeRow>& rows) {
    CsvWriter csv(file);
    for (const char* h : {"figure", "value", "unit", "dpayload_kg_per_unit", "dpayload_kg_per_percent", "step", "noise_kg", "reason"})
        csv.field(h);
    csv.end_row();
    for (const PayloadTradeRow& r : rows) {
        csv.field(figure_name(*r.figure)).number(r.value).field(r.figure->unit);
        if (r.valid) csv.number(r.per_unit_kg).number(r.per_percent_kg).number(r.step).number(r.noise_kg).empty();
        else csv.empty().empty().empty().empty().field(r.why);
        csv.end_row();
    }
}

// trade --payload's rows: each figure's ends searched, with the noise of
// its factor.
std::vector<PayloadTradeRow> payload_trade_rows(const TradeOptions& o, CommandIo& io, const ThrustProfile& profile) {
    const int jobs = o.jobs > 0 ? o.jobs : default_jobs();
    // One goal serves the trade and the noise estimate, so that the noise belongs to the same
    // search as the factor.
    const PayloadGoal goal = trade_payload_goal(o);
    std::vector<PayloadTradeRow> rows = payload_trade(profile, *io.vehicle, goal, trade_figure_list(o), jobs);
    // Runs after the trade because it takes the finished rows.
    const std::vector<FactorNoise> noise = payload_factor_noise(profile, *io.vehicle, goal, rows, jobs);
    // Paired by position: noise[k] must belong to rows[k], and noise must hold at least as many
    // entries as rows, since the index is not checked.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        rows[k].factor_noise_kg_per_unit = noise[k].per_unit_kg;
        rows[k].noisy_factor = noise[k].noisy;
    }
    return rows;
}

}  // namespace

void TradeCsv::start() {
    if (o_.csv.empty()) return;
    // The name is checked against the profile and the vehicle file before the CSV is created, so a
    // refusal comes before the output is touched.
    refuse_own_file(io_.files, o_.csv, o_.profile, io_.vehicle_file);
    csv_ = std::make_unique<TextOut>(io_.files.create_whole(o_.csv));
}

void TradeCsv::end(const TradeAnswer& a) {
    if (!csv_) return;
    // Has to follow the same option that trade branched on: the other list is empty and would give
    // a header without rows.
    if (o_.payload) write_payload_trade_csv(*csv_, a.payload_rows);
    else write_trade_csv(*csv_, a.rows);
    csv_->close();
}

void TradeCsv::flush_quietly() noexcept {
    // Does nothing before start or when no CSV was asked for. An exception that got out of here
    // would end the program, as the method is noexcept.
    if (csv_) csv_->flush_quietly();
}

// Read the profile, trade each figure, then tell the summary and the end.
TradeAnswer trade(const TradeOptions& o, CommandIo& io, const TradeSubscribers& to) {
    // Comes before the reporters start, so a refused profile or turn time throws before the CSV is
    // created.
    const ThrustProfile profile = read_flown_profile(io.files, o.profile, o.turn_time_s, *io.vehicle, o.allow_overdraw, "trade");
    for (TradeReports* r : to.reports) r->start();
    TradeAnswer a;
    if (o.payload) {
        a.payload_rows = payload_trade_rows(o, io, profile);
    } else {
        // Stays empty when nobody listens. The payload branch above reports no progress.
        std::function<void(std::size_t, std::size_t)> progress;
        if (!to.reports.empty())
            progress = [&](std::size_t finished, std::size_t total) {
                for (TradeReports* r : to.reports) r->progress(finished, total);
            };
        a.rows = trade_figures(profile, *io.vehicle, solve_goal(o), trade_figure_list(o), o.jobs > 0 ? o.jobs : default_jobs(),
                               progress);
    }
    // All summaries are told before the first end, so an end that throws, for instance while
    // writing its file, cannot keep another reporter's summary back.
    for (TradeReports* r : to.reports) r->summary(a);
    for (TradeReports* r : to.reports) r->end(a);
    return a;
}

// Checks both lists, since the one that trade did not fill is empty and passes. An answer without
// rows counts as traded.
bool TradeAnswer::all_traded() const {
    for (const TradeRow& r : rows)
        if (!r.valid) return false;
    for (const PayloadTradeRow& r : payload_rows)
        if (!r.valid) return false;
    return true;
}

// Unlike trade_json, each row tells its own step, since here the step belongs to the row. The two
// flags are null in a row that is not valid, so that a false is not read as a finding about its
// noise.
nlohmann::ordered_json payload_trade_json(const std::vector<PayloadTradeRow>& rows, const TradeOptions& o) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const PayloadTradeRow& r : rows)
        a.push_back({{"figure", figure_name(*r.figure)},
                     {"value", r.value},
                     {"unit", r.figure->unit},
                     {"dpayload_kg_per_unit", r.valid ? json_number(r.per_unit_kg) : nlohmann::ordered_json()},
                     {"dpayload_kg_per_percent", r.valid ? json_number(r.per_percent_kg) : nlohmann::ordered_json()},
                     {"step", r.valid ? json_number(r.step) : nlohmann::ordered_json()},
                     {"noise_kg", r.valid ? json_number(r.noise_kg) : nlohmann::ordered_json()},
                     {"clear_of_noise", r.valid ? nlohmann::ordered_json(r.clear) : nlohmann::ordered_json()},
                     {"reason", r.valid ? nlohmann::ordered_json() : nlohmann::ordered_json(r.why)},
                     {"factor_noise_kg_per_unit", r.valid ? json_number(r.factor_noise_kg_per_unit) : nlohmann::ordered_json()},
                     {"noisy_factor", r.valid ? nlohmann::ordered_json(r.noisy_factor) : nlohmann::ordered_json()}});
    nlohmann::ordered_json j;
    j["turn_time_s"] = o.turn_time_s;
    j["guidance"] = o.guidance.law;
    j["rows"] = a;
    return j;
}

// Trades the figures at positions first up to, but not including, end. The positions count in the
// full list, so each worker must be given the same figures in the same order for the pieces to
// join up. The profile is read through files, not through io.files.
std::vector<TradeRow> trade_piece(const TradeOptions& o, CommandIo& io, Files& files, std::size_t first,
                                           std::size_t end) {
    const ThrustProfile profile = read_flown_profile(files, o.profile, o.turn_time_s, *io.vehicle, o.allow_overdraw, "trade");
    const std::vector<const VehicleFigure*> all = trade_figure_list(o);
    // Both bounds are cut to the length of the list: of 10 figures, the piece from 8 to 12 holds
    // the last two, and one from 12 on is empty. first must not exceed end, or the range would run
    // backwards.
    const std::vector<const VehicleFigure*> piece(all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())),
                                                  all.begin() + static_cast<std::ptrdiff_t>(std::min(end, all.size())));
    // A worker's share: its own threads only when asked.
    return trade_figures(profile, *io.vehicle, solve_goal(o), piece, o.jobs > 0 ? o.jobs : 1);
}

}  // namespace ascent
