#include "integrator/event_step.hpp"

#include "integrator/step.hpp"

namespace ascent {

namespace {

// At most this many trials: the bracket halves at least every other one.
constexpr int max_event_trials = 200;

}  // namespace

double event_step(const FlightState& s, double span, EventCondition g) {
    auto after = [&](double dt) {
        FlightState x = s;
        x.reports = nullptr;
        x.lane = nullptr;
        x.track_maxima = false;
        x.track_q_alpha = false;
        x.dt = dt;
        step(x);
        return g(x);
    };
    double a = 0, fa = g(s);
    if (!(fa < 0)) return 0;
    double b = span, fb = after(span);
    if (!(fb > 0)) return span;
    // Regula falsi, the Illinois way: an end that stays twice in a row has
    // its value halved, so that both ends close in.
    int kept = 0;  // -1: a stayed last, +1: b
    for (int i = 0; i < max_event_trials && b - a > event_time_tolerance; ++i) {
        double c = a - fa * (b - a) / (fb - fa);
        if (!(c > a && c < b)) c = a + (b - a) / 2;
        const double fc = after(c);
        if (fc == 0) return c;
        if (fc < 0) {
            a = c;
            fa = fc;
            if (kept == 1) fb /= 2;
            kept = 1;
        } else {
            b = c;
            fb = fc;
            if (kept == -1) fa /= 2;
            kept = -1;
        }
    }
    return a + (b - a) / 2;
}

}  // namespace ascent
