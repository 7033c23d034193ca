/*
 * Compares what one booster burns before the separation with the load it carries and words the
 * excess as one sentence. refuse_overdraw throws that same sentence as an IoError, so a warning
 * and a refusal read alike.
 */
#include "app/overdraw.hpp"

#include <memory>

#include "environment/thrust_profile.hpp"
#include "io/failure.hpp"
#include "io/text_out.hpp"
#include "phases/phases.hpp"
#include "state/vehicle.hpp"

namespace ascent {

std::string overdraw_problem(const ThrustProfile& profile, const Vehicle& v) {
    const double burnt = booster_propellant_burnt(profile, v);
    // A burn equal to the load passes; only a larger one is worded.
    if (!(burnt > v.booster_load)) return "";
    auto text = std::make_shared<std::string>(profile.name() + ": one booster burns ");
    TextOut line(std::make_unique<StringSink>(text));
    // The sink shares ownership of the string, which is read only after close().
    line.real(burnt, 1, 0)
        .text(" kg before the separation at ")
        .shortest(v.t_separation)
        .text(" s, more than its load of ")
        .real(v.booster_load, 1, 0)
        .text(" kg");
    line.close();
    return *text;
}

void refuse_overdraw(const ThrustProfile& profile, const Vehicle& v, bool allow) {
    if (allow) return;
    const std::string problem = overdraw_problem(profile, v);
    if (!problem.empty()) throw IoError(invalid_numeric_format, problem + " (--allow-overdraw flies it)");
}

}  // namespace ascent
