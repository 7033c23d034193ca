/*
 * Splits a dispersion study between a client and its workers, with a Python dict as the plan and
 * byte strings as the results. study_plan checks the arguments and packs the plan; fly_piece
 * rebuilds the call from it, flies a range of runs and packs what they gave through PieceBytes.
 * StudyGather rebuilds the same call, unpacks the pieces into one StudyRuns and sends the CSV its
 * rows in run order. Numbers travel as raw doubles, so PieceBytes::summary and StudyGather::add
 * must agree on the byte layout. The final results need the pieces of all runs to be in.
 */
#include "cluster_dispersions.hpp"

#include <cstring>

#include "cluster.hpp"
#include "conversions.hpp"
#include "dispersions.hpp"
#include "keywords.hpp"
#include "signals.hpp"

namespace ascent::python {

namespace {

std::unique_ptr<StudyCall> planned_call(const py::dict& plan) { return planned(plan, dispersions_keywords()); }

// What a piece sends back: for each run a byte of its outcome (0 completed,
// 1 abandoned, 2 unsound) and its twelve figures, and the phase and reason
// of each run not completed.
struct Piece {
    std::string outcomes, figures;
    std::string verdicts;  // a run's verdict code and value, as StudyRuns keeps them
    std::string q_alpha;   // a run's largest q alpha, when the study tracks it
    // The index counts from the piece's first run, not the study's, and rises through the vector;
    // StudyGather::add relies on both.
    std::vector<std::tuple<std::size_t, std::string, std::string>> reasons;
};

// A run's verdict in a piece: its code (kind and subject) and its value.
constexpr std::size_t verdict_bytes = 1 + sizeof(double);

}  // namespace

py::dict study_plan(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("dispersions", args, kwargs, {"turn_time", "maxa", "runs", "seed"});
    const std::unique_ptr<StudyCall> call = study_call(a);
    const DispersionOptions& o = call->o;
    if (!o.summarize.empty()) refuse("summarize", "flies nothing: merge the files without client=");
    if (!o.shard.empty()) refuse("shard", "cannot be given with client=, which cuts the study itself");
    if (o.from_run != 0) refuse("from_run", "cannot be given with client=, which cuts the study itself");
    HostFiles& files = call->files;
    const Vehicle& v = call->host->vehicle.vehicle;
    // Its faults are the client's, raised before anything is sent.
    read_flown_profile(files, o.profile, o.turn_time_s, v, o.allow_overdraw, "dispersions");
    py::dict plan = plan_of(*call, dispersions_keywords(), "a study");
    plan["runs"] = o.runs;
    return plan;
}

namespace {

// The piece's subscriber: a worker's runs as the piece sends them back.
class PieceBytes : public StudyReports {
public:
    // Run j sits at j times a fixed width in every string, which lets the reader index without
    // separators. q_alpha keeps to this by appending a value for a run not completed too, namely
    // 0. Because it appends, one object serves one summary.
    void summary(const StudyRuns& runs, const std::optional<Interruption>&) override {
        piece_.outcomes.resize(runs.slots());
        piece_.figures.resize(runs.slots() * figure_count * sizeof(double));
        auto* figures = reinterpret_cast<double*>(piece_.figures.data());
        piece_.verdicts.resize(runs.slots() * verdict_bytes);
        for (std::size_t j = 0; j < runs.slots(); ++j) {
            char* v = piece_.verdicts.data() + j * verdict_bytes;
            // The low four bits hold the kind and the high four the subject, so both must stay
            // below 16. Kind 2 with subject 3 gives 2 | 48 = 50; StudyGather::add gets them back
            // as 50 & 15 = 2 and 50 >> 4 = 3.
            v[0] = static_cast<char>(static_cast<unsigned>(runs.verdict(j)) | runs.verdict_subject(j) << 4);
            const double value = runs.verdict_value(j);
            // Copied by bytes because a stride of nine leaves most of these doubles unaligned.
            std::memcpy(v + 1, &value, sizeof value);
            if (runs.key().q_alpha) {
                const double qa = runs.completed(j) ? runs.q_alpha(j) : 0;
                piece_.q_alpha.append(reinterpret_cast<const char*>(&qa), sizeof qa);
            }
            if (runs.completed(j)) {
                piece_.outcomes[j] = 0;
                for (std::size_t k = 0; k < figure_count; ++k) figures[j * figure_count + k] = runs.figure(j, k);
                continue;
            }
            const auto& [end, phase, reason] = runs.reason(j);
            piece_.outcomes[j] = end == RunEnd::unsound ? 2 : 1;
            std::fill(figures + j * figure_count, figures + (j + 1) * figure_count, 0.0);
            piece_.reasons.emplace_back(j, phase, reason);
        }
    }
    const Piece& piece() const { return piece_; }

private:
    Piece piece_;
};

}  // namespace

py::tuple fly_piece(const py::dict& plan, std::uint64_t first, std::uint64_t end, const py::object& stop) {
    const std::unique_ptr<StudyCall> call = planned_call(plan);
    const DispersionOptions& o = call->o;
    HostIo& host = *call->host;
    const Piece piece = interruptible(
        [&] {
            PieceBytes bytes;
            dispersions_piece(o, host.io, call->files, first, end, {{&bytes}});
            // Returned as a copy, since bytes ends with the lambda. The Python objects are built
            // from that copy once interruptible has returned.
            return bytes.piece();
        },
        stop);
    py::list reasons;
    for (const auto& [j, phase, reason] : piece.reasons) reasons.append(py::make_tuple(j, text(phase), text(reason)));
    // StudyGather::add reads these by position, so the order is part of the format. With twelve
    // figures a run and doubles of 8 bytes, 100 runs give 100 bytes of outcomes, 9600 of figures,
    // 900 of verdicts, and 800 of q alpha or none.
    return py::make_tuple(first, py::bytes(piece.outcomes), py::bytes(piece.figures), reasons, py::bytes(piece.verdicts),
                          py::bytes(piece.q_alpha));
}

namespace {

// The client's side: the slots of the whole study, filled piece by piece in
// any order, the CSV written as the runs before each piece are in.
class StudyGather {
public:
    explicit StudyGather(const py::dict& plan) : call_(planned_call(plan)) {
        const DispersionOptions& o = call_->o;
        study_ = dispersion_study(o, call_->host->io);
        runs_ = std::make_unique<StudyRuns>(study_);
        if (!o.csv.empty()) {
            DiskFiles disk;
            csv_ = open_csv(disk, o.csv, o.profile, call_->host->io.vehicle_file, true);
            write_dispersion_header(*csv_, study_.key);
        }
    }

    void add(const py::tuple& piece) {
        const std::uint64_t first = piece[0].cast<std::uint64_t>();
        const std::string outcomes = piece[1].cast<std::string>();
        const std::string figures = piece[2].cast<std::string>();
        std::vector<std::tuple<std::size_t, std::string, std::string>> reasons;
        for (const py::handle r : piece[3]) {
            const py::tuple t = py::reinterpret_borrow<py::tuple>(r);
            reasons.emplace_back(t[0].cast<std::size_t>(), t[1].cast<std::string>(), t[2].cast<std::string>());
        }
        // A tuple without this item yields an empty string, which the size check below accepts
        // only for a piece of no runs.
        const std::string verdicts = piece.size() > 4 ? piece[4].cast<std::string>() : std::string();
        if (figures.size() != outcomes.size() * figure_count * sizeof(double) || first + outcomes.size() > runs_->slots() ||
            verdicts.size() != outcomes.size() * verdict_bytes)
            throw py::value_error("a piece of another study");
        const std::string q_alpha = piece.size() > 5 ? piece[5].cast<std::string>() : std::string();
        // The q alphas must be there exactly when this study tracks them: a piece that has them
        // for a study that does not is refused as well.
        if (q_alpha.size() != (runs_->key().q_alpha ? outcomes.size() * sizeof(double) : 0))
            throw py::value_error("a piece of another study");
        // Everything needed from Python has been copied by now, so the GIL can go. Calls to add
        // must still come one at a time, as they share runs_ and written_. An exception thrown
        // below becomes a Python one after unwinding has taken the GIL back.
        py::gil_scoped_release nogil;
        std::size_t next_reason = 0;
        DispersionRow row;
        for (std::size_t j = 0; j < outcomes.size(); ++j) {
            row.run = first + j;
            row.end = outcomes[j] == 0 ? RunEnd::flown : outcomes[j] == 2 ? RunEnd::unsound : RunEnd::abandoned;
            const char* v = verdicts.data() + j * verdict_bytes;
            // Made unsigned before the shift: where char is signed, a subject of 8 or more would
            // make the code negative and the shifted subject wrong.
            const auto code = static_cast<unsigned char>(v[0]);
            if ((code >> 4) >= verdict_subjects.size()) throw py::value_error("a piece of another study");
            row.verdict = static_cast<VerdictKind>(code & 15);
            row.verdict_of = verdict_subjects[code >> 4];
            std::memcpy(&row.verdict_value, v + 1, sizeof row.verdict_value);
            if (row.flown_to_end()) {
                std::memcpy(row.figure.data(), figures.data() + j * figure_count * sizeof(double), figure_count * sizeof(double));
                if (!q_alpha.empty()) std::memcpy(&row.q_alpha_max, q_alpha.data() + j * sizeof(double), sizeof(double));
            } else {
                // One forward walk matches reasons to runs, so the next unused reason must belong
                // to this very run; a missing one or one out of order stops here.
                if (next_reason >= reasons.size() || std::get<0>(reasons[next_reason]) != j)
                    throw data_error("a piece of the study lacks the reason of run " + std::to_string(row.run));
                row.phase = std::get<1>(reasons[next_reason]);
                row.reason = std::get<2>(reasons[next_reason]);
                ++next_reason;
            }
            runs_->put(first + j, row);
        }
        // The runs before the first missing one go out to the CSV.
        std::size_t prefix = written_;
        while (prefix < runs_->slots() && runs_->present(prefix)) ++prefix;
        if (csv_) write_dispersion_rows(*csv_, *runs_, written_, prefix, false);
        // Moved on even without a CSV, because study and summary_text take written_ as the proof
        // that no run is missing.
        written_ = prefix;
    }

    // The CSV as it is: its header and the runs before the first missing one.
    void close() {
        // A second call finds no CSV and does nothing, so study may call this whether or not the
        // client already has.
        if (!csv_) return;
        py::gil_scoped_release nogil;
        csv_->close();
        csv_.reset();
    }

    py::object study() {
        if (written_ != runs_->slots()) throw py::value_error("the study's pieces are not all in");
        close();
        return study_result(*runs_, *call_);
    }

    // What `ascent dispersions` prints: the summary, or with `as_json` its JSON line.
    py::bytes summary_text(bool as_json) {
        if (written_ != runs_->slots()) throw py::value_error("the study's pieces are not all in");
        // Shared with the sink, so the string outlives the TextOut. The inner block closes the
        // output and takes the GIL back before the Python bytes are made.
        auto text = std::make_shared<std::string>();
        {
            py::gil_scoped_release nogil;
            TextOut out(std::make_unique<StringSink>(text));
            write_dispersion_summary(out, summarize(*runs_, call_->o.min_perigee_km, call_->host->io.vehicle->target_tolerance_km), as_json);
            out.close();
        }
        return py::bytes(*text);
    }

private:
    std::unique_ptr<StudyCall> call_;
    DispersionStudy study_;
    std::unique_ptr<StudyRuns> runs_;
    std::unique_ptr<TextOut> csv_;
    // Runs [0, written_) are in their slots and, when there is a CSV, have been handed to it.
    std::size_t written_ = 0;
};

}  // namespace

void add_study_gather(py::module_& m) {
    py::class_<StudyGather>(m, "_StudyGather")
        .def(py::init<const py::dict&>())
        .def("add", &StudyGather::add)
        .def("close", &StudyGather::close)
        .def("study", &StudyGather::study)
        .def("summary_text", &StudyGather::summary_text);
}

}  // namespace ascent::python
