/*
 * Turns a dispersion study into text or JSON on io.out, with a notice on io.err when merged files
 * lack runs. run_dispersions either merges the study files named in the options, or has
 * dispersions() run the study and report to two subscribers, the CSV writer and StudyText. Both
 * ways summarize with the same perigee limit and target tolerance, and share the one TextOut that
 * run_dispersions makes from io.out.
 */
#include <functional>
#include <string>

#include "analysis/dispersion.hpp"
#include "app/commands.hpp"
#include "app/failure_path.hpp"
#include "app/library.hpp"
#include "app/report.hpp"
#include "cli/run.hpp"

namespace ascent {

namespace {

int summarize_files(const DispersionOptions& o, CommandIo& io, TextOut& out) {
    const StudyMerge merge = merge_study_files(o.summarize, io.files);
    const std::uint64_t missing = finish_merge(merge);
    // The summary is written and closed before the line about missing runs, so an incomplete merge
    // still yields its figures, with status 1.
    write_dispersion_summary(out, summarize(*merge.runs, o.min_perigee_km, io.vehicle->target_tolerance_km), o.json);
    out.close();
    if (missing == 0) return 0;
    const std::string line = "ascent: " + std::to_string(missing) + " of the study's " + std::to_string(merge.runs->key().runs) +
                             " runs are missing from the files\r\n";
    io.err.write(line.data(), line.size());
    return 1;
}

// The command line's subscriber: the progress line and the summary's text.
class StudyText : public StudyReports {
public:
    StudyText(const DispersionOptions& o, CommandIo& io, TextOut& out)
        : o_(o), io_(io), out_(out), progress_(progress_line(io, "dispersions", "runs")) {}
    void progress(std::size_t finished, std::size_t total) override {
        // Calling an empty std::function throws, so without a progress line the report is dropped.
        if (progress_) progress_(finished, total);
    }
    void summary(const StudyRuns& runs, const std::optional<Interruption>& cut) override {
        write_dispersion_summary(out_, summarize(runs, o_.min_perigee_km, io_.vehicle->target_tolerance_km), o_.json, cut);
    }

private:
    const DispersionOptions& o_;
    CommandIo& io_;
    TextOut& out_;
    std::function<void(std::size_t, std::size_t)> progress_;
};

}  // namespace

int run_dispersions(const DispersionOptions& o, CommandIo& io) {
    TextOut out(std::move(io.out));
    // Declared outside the failure path, as out is, so that its first lambda can still flush both.
    StudyCsv csv(o, io);
    return with_failure_path(io.err, [&] {
        csv.flush_quietly();
        out.flush_quietly();
    }, [&] {
        if (!o.summarize.empty()) return summarize_files(o, io, out);
        StudyText text(o, io, out);
        const StudyFlown flown = dispersions(o, io, {{&csv, &text}, true});
        out.close();
        return flown.status;
    });
}

}  // namespace ascent
