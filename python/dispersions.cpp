#include "dispersions.hpp"

#include "classes.hpp"
#include "cluster.hpp"
#include "conversions.hpp"
#include "keywords.hpp"
#include "signals.hpp"

namespace ascent::python {

namespace {

// The columns of the study's CSV, in its order, of the runs of a study as
// it keeps them, without a row object a run: the factors drawn again from
// the seed (or kept, read back), a column a thread with the interpreter free.
py::dict study_rows(const StudyRuns& runs) {
    const StudyKey& key = runs.key();
    // The slots present, in run order: every one of a study flown, those
    // the files hold of a merge.
    std::vector<std::size_t> kept;
    if (runs.count() != runs.slots())
        for (std::size_t j = 0; j < runs.slots(); ++j)
            if (runs.present(j)) kept.push_back(j);
    const std::size_t n = kept.empty() ? runs.slots() : kept.size();
    auto slot = [&kept](std::size_t i) { return kept.empty() ? i : kept[i]; };
    std::vector<py::array_t<double>> factors;
    std::vector<double*> out;
    for (std::size_t k = 0; k < runs.factor_columns(); ++k) {
        factors.emplace_back(n);
        out.push_back(factors.back().mutable_data());
    }
    {
        py::gil_scoped_release nogil;
        parallel_for(
            out.size(), default_jobs(), Order::first_first, [] { return 0; },
            [&](std::size_t k, int) {
                for (std::size_t i = 0; i < n; ++i) out[k][i] = runs.factor(slot(i), k);
            },
            [](const ParallelProgress&) {});
    }
    py::dict columns;
    columns["run"] = number_column<std::uint64_t>(n, [&](std::size_t i) { const std::size_t j = slot(i); return runs.run(j); });
    columns["study_runs"] = number_column<std::uint64_t>(n, [&](std::size_t) { return key.runs; });
    columns["seed"] = number_column<std::uint64_t>(n, [&](std::size_t) { return key.seed; });
    columns["turn_time_s"] = number_column<double>(n, [&](std::size_t) { return key.turn_time_s; });
    columns["maxa_deg"] = number_column<double>(n, [&](std::size_t) { return key.maxa_deg; });
    for (std::size_t k = 0; k < factor_count; ++k) columns[factor_info[k].column] = factors[k];
    // The end and verdict of slot j in one row kept for the column, as the CSV judges them.
    auto judged = [&runs, row = DispersionRow()](std::size_t j) mutable -> const DispersionRow& {
        row.end = runs.run_end(j);
        row.verdict = runs.verdict(j);
        return row;
    };
    columns["outcome"] = text_column(n, [&, outcome = NameView()](std::size_t i) mutable { const std::size_t j = slot(i); return outcome(outcome_name(judged(j).outcome())); });
    columns["phase"] = sparse_text_column(
        n, [&](std::size_t i) -> std::string_view { const std::size_t j = slot(i); return runs.completed(j) ? std::string_view() : runs.reason(j).phase; });
    columns["reason"] = sparse_text_column(
        n, [&](std::size_t i) -> std::string_view { const std::size_t j = slot(i); return runs.completed(j) ? std::string_view() : runs.reason(j).reason; });
    columns["verdict"] =
        text_column(n, [&, verdict = NameView()](std::size_t i) mutable { const std::size_t j = slot(i); return verdict(verdict_name(judged(j).kind())); });
    columns["verdict_of"] = sparse_text_column(
        n, [&](std::size_t i) -> std::string_view { const std::size_t j = slot(i); return verdict_subjects[runs.verdict_subject(j)]; });
    columns["verdict_value"] = number_column<double>(n, [&](std::size_t i) { const std::size_t j = slot(i);
        const VerdictKind k = judged(j).kind();
        return k == VerdictKind::overdrawn || k == VerdictKind::limit_broken ? runs.verdict_value(j) : empty_field;
    });
    for (std::size_t k = 0; k < figure_count; ++k)
        columns[figure_info[k].column] =
            number_column<double>(n, [&](std::size_t i) { const std::size_t j = slot(i);
                return runs.completed(j) && has_figure(runs.verdict(j), k) ? runs.figure(j, k) : empty_field;
            });
    if (key.q_alpha)
        columns[q_alpha_column] = number_column<double>(n, [&](std::size_t i) { const std::size_t j = slot(i); return runs.completed(j) ? runs.q_alpha(j) : empty_field; });
    for (std::size_t k = 0; k < key.figures.size(); ++k) columns[text(key.figures[k])] = factors[factor_count + k];
    return columns;
}

}  // namespace

std::unique_ptr<StudyCall> study_call(Arguments& a) {
    auto c = read_call(a, dispersions_keywords(), {});
    const DispersionOptions& o = c->o;
    if (c->has("summarize")) {
        for (const char* keyword : study_keywords)
            if (c->has(keyword)) refuse(keyword, "cannot be given with summarize, which flies nothing");
    } else {
        // These make a study unless the files of one are given; closed-loop
        // guidance asks for no angle.
        for (const char* keyword : {"turn_time", "maxa", "runs", "seed"})
            if (!c->has(keyword) && !(std::string(keyword) == "maxa" && o.guidance.law == "orbit"))
                refuse(keyword, "required (or summarize=FILES)");
        check_guidance(a, *c, o.guidance, AngleOption::optional, o.min_perigee_km);
    }
    read_vehicle(*c);
    file_sigmas_first(c->o.sigmas, c->host->vehicle.sigmas);
    return c;
}

py::object study_result(const StudyRuns& runs, const StudyCall& call) {
    const nlohmann::ordered_json summary = interruptible([&] {
        return dispersion_summary_json(summarize(runs, call.o.min_perigee_km, call.host->io.vehicle->target_tolerance_km));
    });
    return module_attr("Study")(study_rows(runs), to_python(summary));
}

namespace {

// The module's subscriber: the study's summary as it ends, as the command
// makes it of the same runs, and then, with the interpreter held, its
// columns of the runs kept.
class StudyColumns : public StudyReports {
public:
    explicit StudyColumns(const StudyCall& call) : call_(call) {}
    void summary(const StudyRuns& runs, const std::optional<Interruption>&) override {
        runs_ = &runs;
        summary_ = dispersion_summary_json(summarize(runs, call_.o.min_perigee_km, call_.host->io.vehicle->target_tolerance_km));
    }
    py::object study() const { return module_attr("Study")(study_rows(*runs_), to_python(summary_)); }

private:
    const StudyCall& call_;
    const StudyRuns* runs_ = nullptr;
    nlohmann::ordered_json summary_;
};

}  // namespace

py::object dispersions(const py::args& args, const py::kwargs& kwargs) {
    // On a cluster the module cuts the study into pieces and gathers them.
    if (const auto far = on_cluster("dispersions", args, kwargs)) return *far;
    Arguments a("dispersions", args, kwargs, {"turn_time", "maxa", "runs", "seed"});
    without_cluster(a);
    const std::unique_ptr<StudyCall> call = study_call(a);
    const DispersionOptions& o = call->o;
    HostFiles& files = call->files;
    HostIo& host = *call->host;
    if (!o.summarize.empty()) {
        // Merged as the command line merges them: one reader of the files.
        struct Done {
            StudyMerge merge;
            nlohmann::ordered_json summary;
            std::uint64_t missing = 0;
        };
        const Done d = interruptible([&] {
            Done d;
            d.merge = merge_study_files(o.summarize, files);
            d.missing = finish_merge(d.merge);
            d.summary = dispersion_summary_json(summarize(*d.merge.runs, o.min_perigee_km, host.io.vehicle->target_tolerance_km));
            return d;
        });
        if (d.missing > 0)
            py::module_::import("warnings").attr("warn")(std::to_string(d.missing) + " of the study's " +
                                                         std::to_string(d.merge.runs->key().runs) + " runs are missing from the files");
        return module_attr("Study")(study_rows(*d.merge.runs), to_python(d.summary));
    }
    // The module's subscribers: the CSV of csv=, if given, and the columns.
    StudyCsv csv(o, host.io);
    StudyColumns columns(*call);
    const std::unique_ptr<StudyRuns> runs =
        interruptible([&] { return ascent::dispersions(o, host.io, {{&csv, &columns}, false}).runs; });
    return columns.study();
}

}  // namespace ascent::python
