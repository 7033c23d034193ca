/*
 * Runs a payload study as a series of passes, with the searches on the runs done by workers and
 * the decisions kept on the client. For each turn time the client calls start, adds the pieces of
 * fly_payload_piece, then calls check; while check returns a plan, the pieces of
 * check_payload_piece are added and check is called again. Once it returns None, finish compares
 * the turn time with the one kept so far, and result gives the winner. PayloadGather holds the
 * state of one pass at a time, so pieces of different passes must not mix.
 */
#include "cluster_payload.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "cluster.hpp"
#include "conversions.hpp"
#include "keywords.hpp"
#include "payload.hpp"
#include "signals.hpp"

namespace ascent::python {

namespace {

std::unique_ptr<PayloadCall> planned_payload(const py::dict& plan) { return planned(plan, payload_keywords()); }

// What a worker flies a payload pass from: the plan, its turn time's
// study (on the piece's threads, default 1) and goal, and the profile.
struct PayloadPass {
    // Must stay the first member: members are initialised in the order declared, and the profile,
    // study and goal are all made from call.
    std::unique_ptr<PayloadCall> call;
    ThrustProfile profile;
    DispersionStudy study;
    PayloadGoal goal;

    PayloadPass(std::unique_ptr<PayloadCall> planned, double turn_time_s, int jobs)
        : call(std::move(planned)),
          profile(read_flown_profile(call->host->io.files, call->o.profile, payload_profile_turn_time(call->o),
                                     *call->host->io.vehicle, call->o.allow_overdraw, "payload")),
          study(payload_dispersion(call->o, call->host->io, turn_time_s)),
          goal(payload_goal(call->o, turn_time_s)) {
        study.jobs = jobs;
    }
};

int piece_jobs(const PayloadCall& call) { return call.o.jobs > 0 ? call.o.jobs : 1; }

}  // namespace

py::dict payload_plan(const py::args& args, const py::kwargs& kwargs) {
    Arguments a("payload", args, kwargs, {"turn_time"});
    const std::unique_ptr<PayloadCall> call = payload_call(a);
    const PayloadOptions& o = call->o;
    const Vehicle& v = call->host->vehicle.vehicle;
    // The profile itself is dropped here. Reading it makes a bad one fail on the client, before a
    // plan exists.
    read_flown_profile(call->files, o.profile, payload_profile_turn_time(o), v, o.allow_overdraw, "payload");
    py::dict plan = plan_of(*call, payload_keywords(), "a payload study");
    plan["runs"] = o.runs;
    // A run's search is a dozen flights or more.
    plan["least_piece"] = 16;
    py::list times;
    for (const double t : payload_turn_times(o)) times.append(t);
    plan["turn_times"] = times;
    return plan;
}

py::tuple fly_payload_piece(const py::dict& plan, std::uint64_t first, std::uint64_t end, const py::object& stop) {
    // PayloadGather::start adds these two keys, so the dict from payload_plan is not enough by
    // itself.
    const double turn_time = plan["pass_turn_time_s"].cast<double>(), guess = plan["guess_kg"].cast<double>();
    std::unique_ptr<PayloadCall> planned = planned_payload(plan);
    // Read now, because planned is moved away inside the lambda.
    const int jobs = piece_jobs(*planned);
    // An empty piece, with first equal to end, passes. An end before first must not, as the
    // unsigned difference that sizes the vectors would wrap to a huge number.
    if (end < first || end > planned->o.runs) throw py::value_error("a piece beyond the study");
    std::string kg, flights;
    interruptible(
        [&] {
            const PayloadPass p(std::move(planned), turn_time, jobs);
            std::vector<double> payload(end - first);
            std::vector<int> flown(end - first);
            run_payloads(p.profile, p.study, p.goal, guess, first, end, payload.data(), flown.data());
            // Copied to a fixed width so that a flight count takes four bytes whatever the size of
            // int: 16 runs send 128 bytes of payloads and 64 of flights.
            std::vector<std::int32_t> f(flown.begin(), flown.end());
            kg.assign(reinterpret_cast<const char*>(payload.data()), payload.size() * sizeof(double));
            flights.assign(reinterpret_cast<const char*>(f.data()), f.size() * sizeof(std::int32_t));
            return 0;
        },
        stop);
    return py::make_tuple(first, py::bytes(kg), py::bytes(flights));
}

py::tuple check_payload_piece(const py::dict& plan, std::uint64_t first, std::uint64_t end, const py::object& stop) {
    const double turn_time = plan["pass_turn_time_s"].cast<double>(), promised = plan["promised_kg"].cast<double>();
    std::unique_ptr<PayloadCall> planned = planned_payload(plan);
    const int jobs = piece_jobs(*planned);
    if (end < first || end > planned->o.runs) throw py::value_error("a piece beyond the study");
    std::string ok;
    interruptible(
        [&] {
            const PayloadPass p(std::move(planned), turn_time, jobs);
            // Sized before the flights, since run_deliveries gets a bare pointer and has one byte
            // a run to write to.
            ok.assign(end - first, 0);
            run_deliveries(p.profile, p.study, p.goal, promised, first, end, ok.data());
            return 0;
        },
        stop);
    // Two items where fly_payload_piece sends three: PayloadGather::add tells the kinds of piece
    // apart by this length.
    return py::make_tuple(first, py::bytes(ok));
}

namespace {

// The client's side: for each turn time in turn, the nominal search, the
// runs' own largest and the checks gathered piece by piece in any order,
// the promise kept as payload_study keeps it; the first turn time with
// the largest figure kept.
class PayloadGather {
public:
    // The turn time of 0 is a placeholder. The call and profile serve the whole study, while start
    // replaces the study and goal for each turn time.
    explicit PayloadGather(const py::dict& plan) : plan_(plan), pass_(planned_payload(plan), 0, 1) {}

    // The plan of the turn time's first pass over the runs, its nominal
    // search flown here first; None when the study has no runs.
    py::object start(double turn_time_s) {
        const PayloadOptions& o = pass_.call->o;
        pass_.study = payload_dispersion(o, pass_.call->host->io, turn_time_s);
        pass_.goal = payload_goal(o, turn_time_s);
        turn_time_ = turn_time_s;
        // From here on the figures of the turn time before are gone, except for what finish put in
        // kept_.
        here_ = PayloadStudyResult{};
        here_.confidence = o.confidence;
        here_.nominal = interruptible([&] { return nominal_payload(pass_.profile, *pass_.study.vehicle, pass_.goal); });
        here_.flights = static_cast<std::uint64_t>(here_.nominal.flights);
        const std::size_t n = static_cast<std::size_t>(o.runs);
        here_.run_payload_kg.assign(n, 0);
        flights_.assign(n, 0);
        in_.assign(n, 0);
        promise_.reset();
        if (n == 0) return py::none();
        // A copy, so that the keys of one pass never reach plan_ and through it a later pass.
        py::dict plan = plan_.attr("copy")();
        plan["pass_turn_time_s"] = turn_time_s;
        plan["guess_kg"] = here_.nominal.found ? here_.nominal.payload_kg : 0;
        return plan;
    }

    void add(const py::tuple& piece) {
        const std::uint64_t first = piece[0].cast<std::uint64_t>();
        const std::size_t n = in_.size();
        // promise_ tells which pass is under way: empty during the searches, set during the
        // checks. A piece of the other kind is refused.
        if (piece.size() == 3 && !promise_) {
            const std::string kg = piece[1].cast<std::string>(), flights = piece[2].cast<std::string>();
            const std::size_t runs = kg.size() / sizeof(double);
            // The division rounds down, so the product exposes a torn string: 20 bytes make 2
            // runs, and 16 is not 20. Testing first > n beforehand keeps n - first from wrapping;
            // with n 100 and first 96, at most 4 runs fit.
            if (kg.size() != runs * sizeof(double) || flights.size() != runs * sizeof(std::int32_t) || first > n || runs > n - first)
                throw py::value_error("a piece of another payload study");
            // The search reaching the end of the range means that none of these runs is in yet. It
            // comes before any slot is written, so a refused piece changes nothing.
            if (std::find(in_.begin() + static_cast<std::ptrdiff_t>(first), in_.begin() + static_cast<std::ptrdiff_t>(first + runs), 1) !=
                in_.begin() + static_cast<std::ptrdiff_t>(first + runs))
                throw py::value_error("a piece of another payload study");
            std::memcpy(here_.run_payload_kg.data() + first, kg.data(), kg.size());
            for (std::size_t i = 0; i < runs; ++i) {
                std::int32_t f = 0;
                std::memcpy(&f, flights.data() + i * sizeof f, sizeof f);
                flights_[first + i] = f;
                in_[first + i] = 1;
            }
        } else if (piece.size() == 2 && promise_) {
            const std::string ok = piece[1].cast<std::string>();
            // A run counted twice would count toward the confidence twice.
            if (first > n || ok.size() > n - first ||
                std::find(in_.begin() + static_cast<std::ptrdiff_t>(first), in_.begin() + static_cast<std::ptrdiff_t>(first + ok.size()), 1) !=
                    in_.begin() + static_cast<std::ptrdiff_t>(first + ok.size()))
                throw py::value_error("a piece of another payload study");
            for (std::size_t i = 0; i < ok.size(); ++i) {
                delivered_ += ok[i] == 1;
                in_[first + i] = 1;
            }
        } else {
            throw py::value_error("a piece of another payload study");
        }
    }

    // The plan of the next check over every run, once the last pass is all
    // in; None when the figure at the confidence is settled.
    py::object check() {
        all_in();
        // The first call after start closes the search pass: it adds up the flights and opens the
        // promise on the runs' own payloads. Later calls each close a check, which cost one flight
        // a run, and report how many runs delivered.
        if (!promise_) {
            for (int f : flights_) here_.flights += static_cast<std::uint64_t>(f);
            promise_.emplace(here_.run_payload_kg, here_.confidence);
        } else {
            here_.flights += in_.size();
            promise_->delivered(delivered_);
        }
        delivered_ = 0;
        // Cleared even when the figure is settled, so a further check without new pieces throws.
        // finish is not affected, as it looks at whether in_ has slots and not at their values.
        std::fill(in_.begin(), in_.end(), 0);
        if (!promise_->checking()) return py::none();
        py::dict plan = plan_.attr("copy")();
        plan["pass_turn_time_s"] = turn_time_;
        plan["promised_kg"] = promise_->kg();
        // A check is one flight a run, as a dispersion study's run is.
        plan["least_piece"] = 256;
        return plan;
    }

    // The turn time's figure at the confidence and its reserve, and
    // whether it is the one kept so far.
    void finish() {
        // A study of no runs has no passes, so the nominal payload, if one was found, is the
        // figure.
        if (in_.empty()) {
            if (here_.nominal.found) here_.payload_kg = here_.nominal.payload_kg;
        } else {
            if (!promise_ || promise_->checking()) throw py::value_error("the payload study's passes are not all in");
            interruptible([&] {
                keep_promise(pass_.profile, *pass_.study.vehicle, pass_.goal, promise_->kg(), here_);
                return 0;
            });
        }
        // here_ may be moved from after this line; start must be called before it is used again.
        if (!kept_ || payload_better(here_, kept_->second)) kept_.emplace(turn_time_, std::move(here_));
    }

    // Nothing to release: the results are held in memory and no file is opened here.
    void close() {}

    py::object result() {
        if (!kept_) throw py::value_error("the payload study has not been flown");
        return to_python(payload_result_json(pass_.call->o, kept_->first, kept_->second));
    }

private:
    void all_in() const {
        if (std::find(in_.begin(), in_.end(), 0) != in_.end()) throw py::value_error("the payload study's pieces are not all in");
    }

    py::dict plan_;
    PayloadPass pass_;
    double turn_time_ = 0;
    PayloadStudyResult here_;
    std::vector<int> flights_;
    // One flag a run, 1 once the current pass has it.
    std::vector<char> in_;
    std::size_t delivered_ = 0;
    std::optional<PayloadPromise> promise_;
    // The best turn time so far with its result; empty until the first finish.
    std::optional<std::pair<double, PayloadStudyResult>> kept_;
};

}  // namespace

void add_payload_gather(py::module_& m) {
    py::class_<PayloadGather>(m, "_PayloadGather")
        .def(py::init<const py::dict&>())
        .def("start", &PayloadGather::start)
        .def("add", &PayloadGather::add)
        .def("check", &PayloadGather::check)
        .def("finish", &PayloadGather::finish)
        .def("close", &PayloadGather::close)
        .def("result", &PayloadGather::result);
}

}  // namespace ascent::python
