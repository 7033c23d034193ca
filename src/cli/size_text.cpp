#include <cstdint>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/failure_path.hpp"
#include "app/library.hpp"
#include "app/report.hpp"
#include "cli/run.hpp"

namespace ascent {

namespace {

// What `ascent size` prints of a sizing: its iterations and verdict, or the JSON line.
void write_size_text(TextOut& out, const SizeOptions& o, const SizeResult& r) {
    if (o.json) {
        out.text(size_json(r, o.turn_time_s).dump()).end_line();
    } else {
        // Closed-loop guidance flies no angle: its column is left out.
        const bool guided = o.guidance.target().has_value();
        out.text(guided ? " iter  perigee (km)  apogee (km)   SC_M (kg)  change (kg)"
                        : " iter     maxa (deg)  perigee (km)  apogee (km)   SC_M (kg)  change (kg)")
            .end_line();
        int n = 0;
        for (const SizeIteration& it : r.iterations) {
            out.integer(++n, 5);
            if (!guided) out.real(it.maxa_deg, 15, 9);
            out.real(it.run.perigee_km, 14, 3).real(it.run.apogee_km, 13, 3).real(it.run.sc_m_kg, 12, 0);
            if (n == 1) out.text("            -"); else out.real(it.change_kg, 13, 0);
            out.end_line();
        }
        if (r.converged) {
            out.text("Converged: SC_M = ").real(r.iterations.back().run.sc_m_kg, 1, 0).text(" kg after ")
                .integer(static_cast<std::int64_t>(r.iterations.size()), 1).text(" iterations at turn time ")
                .shortest(o.turn_time_s).text(" s.").end_line();
        } else {
            out.text("Not converged: the sizing loop ").text(r.verdict == "no convergence" ? "did not settle in "
                                                                                         : r.verdict);
            if (r.verdict == "no convergence")
                out.integer(max_size_iterations, 1).text(" iterations");
            else if (r.verdict == "leaves orbit")
                out.text(": no angle reaches the target in orbit");
            else if (r.verdict == "off target")
                out.text(": a guided run does not reach the target");
            out.text(".").end_line();
        }
    }
}

// The command line's subscriber: the iterations and the verdict, or the JSON.
class SizeText : public SizeReports {
public:
    SizeText(const SizeOptions& o, TextOut& out) : o_(o), out_(out) {}
    void summary(const SizeResult& r) override { write_size_text(out_, o_, r); }

private:
    const SizeOptions& o_;
    TextOut& out_;
};

}  // namespace

int run_size(const SizeOptions& o, CommandIo& io) {
    TextOut out(std::move(io.out));
    SizedVehicleFile file(o, io);
    // On a failure the vehicle file is left as it was: only the text is flushed.
    return with_failure_path(io.err, [&] { out.flush_quietly(); }, [&] {
        SizeText text(o, out);
        const SizeResult r = size(o, io, {{&file, &text}});
        out.close();
        if (!r.converged && !o.out.empty()) not_written(io.err, "size", o.out, "the sizing did not converge");
        return r.converged ? 0 : 1;
    });
}

}  // namespace ascent
