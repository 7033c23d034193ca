// The study's CSV, written and read back: the one file this program reads
// of its own making, so that shards flown apart merge into one summary.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "analysis/dispersion.hpp"
#include "io/csv.hpp"
#include "io/failure.hpp"

namespace ascent {

namespace {

const char* const key_columns[] = {"run", "study_runs", "seed", "turn_time_s", "maxa_deg"};
// After those, in the files of a study under closed-loop guidance, whose maxa_deg is empty.
const char* const target_columns[] = {"target_perigee_km", "target_apogee_km"};
const char* const outcome_columns[] = {"outcome", "phase", "reason"};

// The figures of the vehicle file dispersed come last, by their names.
std::vector<std::string> header(bool guided, const std::vector<std::string>& figures = {}) {
    std::vector<std::string> h(std::begin(key_columns), std::end(key_columns));
    if (guided) h.insert(h.end(), std::begin(target_columns), std::end(target_columns));
    for (const FactorInfo& f : factor_info) h.push_back(f.column);
    h.insert(h.end(), std::begin(outcome_columns), std::end(outcome_columns));
    for (const FigureInfo& f : figure_info) h.push_back(f.column);
    h.insert(h.end(), figures.begin(), figures.end());
    return h;
}

// Anything to_chars writes, infinities included.
bool read_number(const std::string& text, double& x) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), x);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty();
}

}  // namespace

const char* outcome_name(const DispersionRow& r) {
    return r.completed ? "completed" : r.unsound ? "unsound" : "abandoned";
}

void write_dispersion_csv(TextOut& out, const StudyKey& key, const std::vector<DispersionRow>& rows) {
    CsvWriter csv(out);
    for (const std::string& name : header(key.target.has_value(), key.figures)) csv.field(name);
    csv.end_row();
    const std::string runs = std::to_string(key.runs), seed = std::to_string(key.seed);
    for (const DispersionRow& r : rows) {
        csv.field(std::to_string(r.run)).field(runs).field(seed).number(key.turn_time_s);
        if (key.target)
            csv.empty().number(key.target->perigee_km).number(key.target->apogee_km);
        else
            csv.number(key.maxa_deg);
        for (double f : r.factor) csv.number(f);
        csv.field(outcome_name(r)).field(r.phase).field(r.reason);
        for (double x : r.figure)
            if (r.completed) csv.number(x); else csv.empty();
        for (double k : r.figure_factor) csv.number(k);
        csv.end_row();
    }
}

void read_dispersion_csv(Source& in, const std::string& name, std::optional<StudyKey>& key,
                         std::vector<DispersionRow>& rows) {
    CsvReader reader(in, name);
    std::vector<std::string> expected = header(false);
    std::vector<std::string> f;
    if (!reader.next(f, expected.size() + 2 + vehicle_figure_count)) throw reader.error(1, "empty, not a dispersions CSV");
    const bool under_guidance = f.size() > 5 && f[5] == target_columns[0];
    if (under_guidance) expected = header(true);
    const std::size_t base = expected.size();
    if (f.size() < base || !std::equal(expected.begin(), expected.end(), f.begin()))
        throw reader.error(1, "not the header of a dispersions CSV");
    std::vector<std::string> figures(f.begin() + static_cast<std::ptrdiff_t>(base), f.end());
    for (const std::string& name : figures)
        if (find_figure(name) == nullptr) throw reader.error(1, "not a figure of the vehicle: " + name);
    expected = header(under_guidance, figures);
    while (reader.next(f, expected.size())) {
        if (f.size() != expected.size())
            throw reader.error(reader.line(), std::to_string(f.size()) + " fields, not " + std::to_string(expected.size()));
        std::size_t i = 0;
        auto bad = [&](std::size_t at) { return reader.error(reader.line(), "bad " + expected[at] + ": \"" + f[at] + "\""); };
        auto count = [&](std::uint64_t& n) {
            if (!parse_count(f[i], n)) throw bad(i);
            ++i;
        };
        auto number = [&](double& x) {
            if (!read_number(f[i], x)) throw bad(i);
            ++i;
        };
        DispersionRow row;
        StudyKey k;
        count(row.run);
        count(k.runs);
        count(k.seed);
        number(k.turn_time_s);
        if (under_guidance) {
            if (!f[i++].empty()) throw bad(i - 1);
            OrbitTarget target;
            number(target.perigee_km);
            number(target.apogee_km);
            k.target = target;
        } else {
            number(k.maxa_deg);
        }
        for (double& x : row.factor) number(x);
        if (f[i] != "completed" && f[i] != "abandoned" && f[i] != "unsound") throw bad(i);
        row.completed = f[i] == "completed";
        row.unsound = f[i++] == "unsound";
        row.phase = f[i++];
        row.reason = f[i++];
        for (double& x : row.figure) {
            if (row.completed) number(x); else if (!f[i++].empty()) throw bad(i - 1);
        }
        row.figure_factor.resize(figures.size());
        for (double& x : row.figure_factor) number(x);
        k.figures = figures;
        if (k.runs > max_study_runs) throw bad(1);
        if (!key) key = k;
        else if (!(*key == k)) throw reader.error(reader.line(), "a row of another study (runs, seed, turn time, maxa or target differ)");
        // Rows beyond the study's runs are run twice somewhere: refused before
        // an endless file can pile them up.
        if (rows.size() >= key->runs)
            throw reader.error(reader.line(), "more rows than the study's " + std::to_string(key->runs) + " runs");
        rows.push_back(std::move(row));
    }
}

std::uint64_t order_rows(std::vector<DispersionRow>& rows, const StudyKey& key) {
    std::stable_sort(rows.begin(), rows.end(), [](const DispersionRow& a, const DispersionRow& b) { return a.run < b.run; });
    for (std::size_t j = 0; j < rows.size(); ++j) {
        if (rows[j].run >= key.runs)
            throw data_error("run " + std::to_string(rows[j].run) + " lies beyond the study's " +
                             std::to_string(key.runs) + " runs");
        if (j > 0 && rows[j].run == rows[j - 1].run)
            throw data_error("run " + std::to_string(rows[j].run) + " appears twice in the files");
    }
    return key.runs - rows.size();
}

}  // namespace ascent
