#include <algorithm>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/failure_path.hpp"
#include "app/library.hpp"
#include "app/report.hpp"
#include "cli/run.hpp"
#include "state/vehicle.hpp"
#include "state/vehicle_figures.hpp"

namespace ascent {

namespace {

// A row's first columns in the text: the figure's name, value and unit.
void figure_cells(TextOut& out, const VehicleFigure& f, double value) {
    std::string name = figure_name(f);
    name.resize(std::max<std::size_t>(name.size(), 28), ' ');
    std::string unit = f.unit;
    unit.resize(std::max<std::size_t>(unit.size(), 8), ' ');
    out.text(name).text(" ").real(value, 14, 3).text("  ").text(unit);
}

// After the table, the figures whose factor moves by more than a tenth of
// itself over half its step; events found to a fraction of a step are the
// likely cause while the vehicle has them so.
void noisy_factor_note(TextOut& out, const std::vector<PayloadTradeRow>& rows, const Vehicle& v) {
    std::string names;
    for (const PayloadTradeRow& r : rows)
        if (r.noisy_factor) names += (names.empty() ? "" : ", ") + figure_name(*r.figure);
    if (names.empty()) return;
    out.text("Noise above a tenth of the factor (half its step gives another): ").text(names);
    if (v.events == EventMethod::written) out.text("; try [plan] events = \"exact\"");
    out.text(".").end_line();
}

void write_payload_trade_text(TextOut& out, const TradeOptions& o, const std::vector<PayloadTradeRow>& rows,
                              const Vehicle& v) {
    if (o.json) {
        out.text(payload_trade_json(rows, o).dump()).end_line();
        return;
    }
    out.text("figure                              value  unit      dpayload per unit  per 1% (kg)  step  noise (kg)").end_line();
    for (const PayloadTradeRow& r : rows) {
        figure_cells(out, *r.figure, r.value);
        if (r.valid) {
            out.text(" ").real(r.per_unit_kg, 18, 6).real(r.per_percent_kg, 13, 2).real(r.step * 100, 5, 0).text("%")
                .real(r.noise_kg, 12, 0);
            if (!r.clear) out.text("  within the noise");
        } else {
            out.text("  ").text(r.why);
        }
        out.end_line();
    }
    noisy_factor_note(out, rows, v);
}

// What `ascent trade` prints of its rows: the table, or the JSON line.
void write_trade_text(TextOut& out, const TradeOptions& o, const std::vector<TradeRow>& rows) {
    if (o.json) {
        out.text(trade_json(rows, o).dump()).end_line();
    } else {
        out.text("figure                              value  unit      dSC_M per unit  dSC_M per 1% (kg)").end_line();
        for (const TradeRow& r : rows) {
            figure_cells(out, *r.figure, r.value);
            if (const char* by = replaced_by_sizing(*r.figure))
                out.text("  replaced by the sizing (").text(by).text("); trade --payload flies it");
            else if (r.valid) out.text(" ").real(r.dsc_m_per_unit, 15, 6).real(r.dsc_m_per_percent, 19, 2);
            else out.text("  ").text(r.why);
            out.end_line();
        }
    }
}

// The command line's subscriber: the progress line and the table or the JSON.
class TradeText : public TradeReports {
public:
    TradeText(const TradeOptions& o, CommandIo& io, TextOut& out) : o_(o), io_(io), out_(out) {
        // trade --payload draws no progress line.
        if (!o.payload) progress_ = progress_line(io, "trade", "solves");
    }
    void progress(std::size_t finished, std::size_t total) override {
        if (progress_) progress_(finished, total);
    }
    void summary(const TradeAnswer& a) override {
        if (o_.payload) write_payload_trade_text(out_, o_, a.payload_rows, *io_.vehicle);
        else write_trade_text(out_, o_, a.rows);
    }

private:
    const TradeOptions& o_;
    CommandIo& io_;
    TextOut& out_;
    std::function<void(std::size_t, std::size_t)> progress_;
};

}  // namespace

int run_trade(const TradeOptions& o, CommandIo& io) {
    TextOut out(std::move(io.out));
    TradeCsv csv(o, io);
    return with_failure_path(io.err, [&] {
        csv.flush_quietly();
        out.flush_quietly();
    }, [&] {
        TradeText text(o, io, out);
        const TradeAnswer a = trade(o, io, {{&csv, &text}});
        out.close();
        return a.all_traded() ? 0 : 1;
    });
}

}  // namespace ascent
