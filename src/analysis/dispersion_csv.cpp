// The study's CSV, written and read back: the one file this program reads
// of its own making, so that shards flown apart merge into one summary.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "analysis/dispersion.hpp"
#include "io/csv.hpp"
#include "io/failure.hpp"
#include "io/signals.hpp"

namespace ascent {

namespace {

// Tries each kind's written name from 0 up to unsound, so the search relies on unsound staying the
// last enumerator: a kind added after it would be written but not read back. On failure k keeps
// its old value.
bool verdict_named(const std::string& name, VerdictKind& k) {
    for (int i = 0; i <= static_cast<int>(VerdictKind::unsound); ++i)
        if (name == verdict_name(static_cast<VerdictKind>(i))) {
            k = static_cast<VerdictKind>(i);
            return true;
        }
    return false;
}

// The order here is shared by three places that must change together: header(), RowWriter::write
// and the field-by-field reading in read_rows, which goes by position.
const char* const key_columns[] = {"run", "study_runs", "seed", "turn_time_s", "maxa_deg"};
// After those, in the files of a study under closed-loop guidance, whose maxa_deg is empty.
const char* const target_columns[] = {"target_perigee_km", "target_apogee_km"};
const char* const outcome_columns[] = {"outcome", "phase", "reason", "verdict", "verdict_of", "verdict_value"};

// The largest q alpha after the figures, when the study tracks it; the
// figures of the vehicle file dispersed come last, by their names.
std::vector<std::string> header(bool guided, const std::vector<std::string>& figures = {}, bool q_alpha = false) {
    // Without guidance this gives 5 + 10 + 6 + 12 = 33 names, with it 35; q alpha adds one more,
    // then one for each dispersed figure. A row must have exactly as many fields.
    std::vector<std::string> h(std::begin(key_columns), std::end(key_columns));
    if (guided) h.insert(h.end(), std::begin(target_columns), std::end(target_columns));
    for (const FactorInfo& f : factor_info) h.push_back(f.column);
    h.insert(h.end(), std::begin(outcome_columns), std::end(outcome_columns));
    for (const FigureInfo& f : figure_info) h.push_back(f.column);
    if (q_alpha) h.push_back(q_alpha_column);
    h.insert(h.end(), figures.begin(), figures.end());
    return h;
}

// Anything to_chars writes, infinities included.
bool read_number(const std::string& text, double& x) {
    // The whole field must be consumed, so "1.5x" is refused although from_chars would stop
    // happily after 1.5. An empty field and a number out of range for a double fail too.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), x);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty();
}

}  // namespace

namespace {

// Formats the run count and the seed once, since they repeat in every row. The key is held by
// reference and must outlive the writer.
class RowWriter {
public:
    RowWriter(TextOut& out, const StudyKey& key)
        : csv_(out), key_(key), runs_(std::to_string(key.runs)), seed_(std::to_string(key.seed)) {}

    void write(const DispersionRow& r) {
        // The largest 64-bit run index has 20 digits, so to_chars always fits in 24.
        char run[24];
        const char* end = std::to_chars(run, run + sizeof run, r.run).ptr;
        csv_.field(std::string_view(run, static_cast<std::size_t>(end - run))).field(runs_).field(seed_);
        csv_.number(key_.turn_time_s);
        // Under guidance maxa_deg stays as an empty column, which keeps the target columns right
        // after the five key columns, where the reader looks for them.
        if (key_.target)
            csv_.empty().number(key_.target->perigee_km).number(key_.target->apogee_km);
        else
            csv_.number(key_.maxa_deg);
        for (double f : r.factor) csv_.number(f);
        // The outcome and the verdict both come from kind(), not from the raw verdict field, so
        // the two columns agree; the reader refuses a row in which they don't.
        const VerdictKind kind = r.kind();
        csv_.field(outcome_name(r.outcome())).field(r.phase).field(r.reason).field(verdict_name(kind)).field(r.verdict_of);
        if (kind == VerdictKind::overdrawn || kind == VerdictKind::limit_broken)
            csv_.number(r.verdict_value);
        else
            csv_.empty();
        // A run not flown to its end leaves all twelve columns empty, an escape only those of
        // figures 1 and 2. The empty fields are still written, to keep the later columns in place.
        for (std::size_t k = 0; k < figure_count; ++k)
            if (r.flown_to_end() && has_figure(kind, k)) csv_.number(r.figure[k]); else csv_.empty();
        if (key_.q_alpha) {
            if (r.flown_to_end()) csv_.number(r.q_alpha_max); else csv_.empty();
        }
        // Must hold one factor for each of the key's figures, in the same order, or the row no
        // longer fits its header.
        for (double k : r.figure_factor) csv_.number(k);
        csv_.end_row();
    }

private:
    CsvWriter csv_;
    const StudyKey& key_;
    const std::string runs_, seed_;
};

}  // namespace

void write_dispersion_header(TextOut& out, const StudyKey& key) {
    CsvWriter csv(out);
    for (const std::string& name : header(key.target.has_value(), key.figures, key.q_alpha)) csv.field(name);
    csv.end_row();
}

void write_dispersion_csv(TextOut& out, const StudyKey& key, const std::vector<DispersionRow>& rows) {
    write_dispersion_header(out, key);
    RowWriter w(out, key);
    for (const DispersionRow& r : rows) w.write(r);
}

// Writes no header, so a study can be written piece by piece: the header once, then successive
// half-open ranges of slots. Empty slots are passed over.
void write_dispersion_rows(TextOut& out, const StudyRuns& runs, std::size_t from, std::size_t to, bool watch_signal) {
    RowWriter w(out, runs.key());
    for (std::size_t j = from; j < to; ++j) {
        // A few hundred rows take well under a millisecond.
        if (watch_signal && j % 256 == 0) check_interrupt();
        if (runs.present(j)) w.write(runs.row(j));
    }
}

namespace {

// Reads the rows of one file, handing each to `take`.
template <class Take>
void read_rows(Source& in, const std::string& name, std::optional<StudyKey>& key, Take take) {
    CsvReader reader(in, name);
    std::vector<std::string> expected = header(false);
    std::vector<std::string> f;
    // The allowance of 4 covers what a header can have beyond the plain one and the figures of the
    // file: two target columns, q alpha and the wind.
    if (!reader.next(f, expected.size() + 4 + vehicle_figure_count)) throw reader.error(1, "empty, not a dispersions CSV");
    // Index 5 is the first column after the key's: a target column under guidance, otherwise the
    // first factor.
    const bool under_guidance = f.size() > 5 && f[5] == target_columns[0];
    if (under_guidance) expected = header(true);
    std::size_t base = expected.size();
    // The size is tested first because std::equal reads as many fields of f as expected holds.
    if (f.size() < base || !std::equal(expected.begin(), expected.end(), f.begin()))
        throw reader.error(1, "not the header of a dispersions CSV");
    const bool q_alpha = f.size() > base && f[base] == q_alpha_column;
    base += q_alpha;
    // Whatever follows the fixed columns must be names of dispersed figures; an unknown one
    // refuses the file before any row is read.
    std::vector<std::string> figures(f.begin() + static_cast<std::ptrdiff_t>(base), f.end());
    for (const std::string& name : figures)
        if (!study_figure_known(name)) throw reader.error(1, "not a figure of the vehicle: " + name);
    // Rebuilt with the optional columns, since it now gives both the field count of each row and
    // the column names for error messages.
    expected = header(under_guidance, figures, q_alpha);
    while (reader.next(f, expected.size())) {
        if (f.size() != expected.size())
            throw reader.error(reader.line(), std::to_string(f.size()) + " fields, not " + std::to_string(expected.size()));
        std::size_t i = 0;
        auto bad = [&](std::size_t at) { return reader.error(reader.line(), "bad " + expected[at] + ": \"" + f[at] + "\""); };
        // Like number below, moves on only after a good field, so that bad(i) names the column
        // that failed. Where i++ is part of the test instead, the error uses i - 1.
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
            // The key's maxa_deg then stays 0 in every guided row, so it cannot make two rows of
            // one study differ.
            if (!f[i++].empty()) throw bad(i - 1);
            OrbitTarget target;
            number(target.perigee_km);
            number(target.apogee_km);
            k.target = target;
        } else {
            number(k.maxa_deg);
        }
        for (double& x : row.factor) number(x);
        RunOutcome outcome_read = RunOutcome::abandoned;
        if (!outcome_named(f[i], outcome_read)) throw bad(i);
        // Remembered because the outcome can be checked only once the verdict and the run's end
        // are known.
        const std::size_t outcome = i++;
        row.phase = std::move(f[i++]);
        row.reason = std::move(f[i++]);
        if (!verdict_named(f[i], row.verdict)) throw bad(i);
        ++i;
        // Only a listed subject is accepted, as StudyRuns keeps it as an index into that list. The
        // empty string is in the list, for verdicts that name nothing.
        if (std::find(verdict_subjects.begin(), verdict_subjects.end(), f[i]) == verdict_subjects.end()) throw bad(i);
        row.verdict_of = std::move(f[i++]);
        const bool by = row.verdict == VerdictKind::overdrawn || row.verdict == VerdictKind::limit_broken;
        if (by) number(row.verdict_value); else if (!f[i++].empty()) throw bad(i - 1);
        // Flown to its end unless it ended early or on figures no vehicle
        // can have; the outcome follows from the verdict.
        if (row.verdict == VerdictKind::abandoned)
            row.end = RunEnd::abandoned;
        else if (row.verdict == VerdictKind::unsound || (row.verdict == VerdictKind::overdrawn && row.verdict_of == "booster"))
            row.end = RunEnd::unsound;
        else
            row.end = RunEnd::flown;
        // Has to follow the setting of row.end, which outcome() consults through kind(). An
        // overdrawn booster, for example, ends unsound but keeps its overdrawn verdict.
        if (outcome_read != row.outcome()) throw bad(outcome);
        for (std::size_t k = 0; k < figure_count; ++k) {
            double& x = row.figure[k];
            // An escape's missing apogee and average altitude become NaN, which the statistics
            // leave out as they count finite values. For other flown runs an empty figure falls
            // through to number() and is refused.
            if (row.flown_to_end() && !has_figure(row.verdict, k) && f[i].empty()) {
                x = std::numeric_limits<double>::quiet_NaN();
                ++i;
            } else if (row.flown_to_end()) {
                number(x);
            } else if (!f[i++].empty()) {
                throw bad(i - 1);
            }
        }
        if (q_alpha) {
            if (row.flown_to_end()) number(row.q_alpha_max); else if (!f[i++].empty()) throw bad(i - 1);
        }
        row.figure_factor.resize(figures.size());
        for (double& x : row.figure_factor) number(x);
        k.figures = figures;
        k.q_alpha = q_alpha;
        // Tested before the key is adopted, because the merge makes a slot for every run the key
        // claims.
        if (k.runs > max_study_runs) throw bad(1);
        // The first row sets the key, later ones must equal it exactly, dispersed figures and q
        // alpha included. Exact comparison of doubles works because they are written at full
        // precision.
        if (!key) key = k;
        else if (!(*key == k)) throw reader.error(reader.line(), "a row of another study (runs, seed, turn time, maxa or target differ)");
        take(row, reader);
    }
}

}  // namespace

void read_dispersion_csv(Source& in, const std::string& name, std::optional<StudyKey>& key,
                         std::vector<DispersionRow>& rows) {
    // The key is already set when this is called, as read_rows adopts it before handing over a
    // row. The count runs over all files whose rows were appended to the same vector.
    read_rows(in, name, key, [&](const DispersionRow& row, const CsvReader& reader) {
        // Rows beyond the study's runs are run twice somewhere: refused before
        // an endless file can pile them up.
        if (rows.size() >= key->runs)
            throw reader.error(reader.line(), "more rows than the study's " + std::to_string(key->runs) + " runs");
        rows.push_back(row);
    });
}

void read_dispersion_csv(Source& in, const std::string& name, StudyMerge& merge) {
    // Starting from the key of earlier files makes the first row of this one answer to the same
    // study.
    std::optional<StudyKey> key;
    if (merge.runs) key = merge.runs->key();
    read_rows(in, name, key, [&](const DispersionRow& row, const CsvReader& reader) {
        // Counts every row, also those run twice or beyond the study. With 100 runs the 101st row
        // throws.
        if (merge.rows++ >= key->runs)
            throw reader.error(reader.line(), "more rows than the study's " + std::to_string(key->runs) + " runs");
        if (!merge.runs) merge.runs = std::make_unique<StudyRuns>(*key);
        // As order_rows, once every file is read: the earliest run twice,
        // else the earliest beyond the study.
        if (row.run >= key->runs) {
            if (!merge.beyond || row.run < *merge.beyond) merge.beyond = row.run;
        } else if (merge.runs->present(row.run)) {
            // The slot keeps the row read first; the smallest repeated run is remembered, so the
            // message does not depend on the order of the files.
            if (!merge.twice || row.run < *merge.twice) merge.twice = row.run;
        } else {
            merge.runs->put(row.run, row);
        }
    });
}

std::uint64_t finish_merge(const StudyMerge& merge) {
    if (!merge.runs) throw data_error("no runs in the files");
    // Reported before a run beyond the study, since a repeated run within it has the smaller index
    // and is what a check in run order meets first.
    if (merge.twice) throw data_error("run " + std::to_string(*merge.twice) + " appears twice in the files");
    const StudyKey& key = merge.runs->key();
    if (merge.beyond)
        throw data_error("run " + std::to_string(*merge.beyond) + " lies beyond the study's " + std::to_string(key.runs) +
                         " runs");
    // With repeats and strays ruled out, each row counted is a different run of the study, so the
    // difference cannot wrap: 97 rows of 100 runs leave 3 missing.
    return key.runs - merge.rows;
}

std::uint64_t order_rows(std::vector<DispersionRow>& rows, const StudyKey& key) {
    // Sorting brings equal runs side by side, so comparing each row with the one before finds
    // every repeat.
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
