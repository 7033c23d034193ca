/*
 * Turns verdicts and outcomes into text: fixed keys for programs to read and one sentence for a
 * person. outcome_named goes the other way, from a key back to its outcome. The sentence is put
 * together from the verdict's figures, and which of them count depends on its kind.
 */
#include "phases/verdict.hpp"

#include <cstdio>

namespace ascent {

// There is no default case, so a compiler can warn when a new kind is left out; a value outside
// the enumeration comes out as "unsound".
const char* verdict_name(VerdictKind k) {
    switch (k) {
        case VerdictKind::in_orbit:
            return "in_orbit";
        case VerdictKind::on_target:
            return "on_target";
        case VerdictKind::off_target:
            return "off_target";
        case VerdictKind::suborbital:
            return "suborbital";
        case VerdictKind::escaping:
            return "escaping";
        case VerdictKind::overdrawn:
            return "overdrawn";
        case VerdictKind::limit_broken:
            return "limit_broken";
        case VerdictKind::abandoned:
            return "abandoned";
        case VerdictKind::unsound:
            break;
    }
    return "unsound";
}

const char* outcome_name(RunOutcome o) {
    switch (o) {
        case RunOutcome::completed:
            return "completed";
        case RunOutcome::abandoned:
            return "abandoned";
        case RunOutcome::unsound:
            break;
    }
    return "unsound";
}

// Compares against outcome_name itself, so the texts are kept in one place. The match is exact,
// and `o` is left untouched when nothing matches.
bool outcome_named(std::string_view name, RunOutcome& o) {
    for (RunOutcome x : {RunOutcome::completed, RunOutcome::abandoned, RunOutcome::unsound})
        if (name == outcome_name(x)) {
            o = x;
            return true;
        }
    return false;
}

namespace {

// The format may hold only conversions for doubles, three at most; unused arguments are ignored,
// and a line over 255 characters is cut.
std::string printed(const char* format, double a, double b = 0, double c = 0) {
    char line[256];
    std::snprintf(line, sizeof line, format, a, b, c);
    return line;
}

// The unit of a limit's figure, by its key.
const char* unit_of(const std::string& limit) {
    // A key not listed here gets pascals, so a limit in another unit needs a line of its own.
    if (limit == "max_axial_acceleration") return " m/s^2";
    if (limit == "max_q_alpha") return " Pa deg";
    return " Pa";
}

}  // namespace

std::string verdict_text(const Verdict& v) {
    switch (v.kind) {
        case VerdictKind::in_orbit:
            return "In orbit.";
        case VerdictKind::on_target:
            return "On target.";
        case VerdictKind::off_target:
            return "Off target: in orbit, but beyond the tolerance of the target.";
        case VerdictKind::suborbital:
            return printed("Suborbital: the perigee %.2f km is below the %.1f km that counts as orbit.", v.value, v.limit);
        case VerdictKind::escaping:
            return "Escaping: no closed orbit, the speed is at or above escape.";
        case VerdictKind::overdrawn:
            // Any stage other than "cps" is called the booster.
            return (v.what == "cps" ? std::string("CPS") : std::string("Booster")) +
                   printed(" overdrawn: it burns %.1f kg more than its %.1f kg load.", v.value, v.limit);
        // Gives, for example, "Limit broken: max_q_alpha reaches 5200.0 Pa deg at 61.50 s, above
        // its limit of 5000.0 Pa deg."
        case VerdictKind::limit_broken:
            return "Limit broken: " + v.what + printed(" reaches %.1f", v.value) + unit_of(v.what) +
                   printed(" at %.2f s, above its limit of %.1f", v.t_s, v.limit) + unit_of(v.what) + ".";
        case VerdictKind::abandoned:
        case VerdictKind::unsound:
            break;
    }
    return v.reason;
}

}  // namespace ascent
