#pragma once
// What a run came to, in one value that every command and the Python
// module read: a run counts as a success only when it is in orbit (on
// target, under guidance), with no stage burnt beyond its load and every
// load limit of the vehicle kept.

#include <string>

namespace ascent {

// [km] the lowest perigee that counts as orbit unless a command says otherwise.
inline constexpr double default_min_perigee_km = 100;

enum class VerdictKind {
    in_orbit,      // written law: a closed orbit, perigee at least the minimum
    on_target,     // guided: in orbit, perigee and apogee within the tolerance
    off_target,    // guided: in orbit, but a miss beyond the tolerance
    suborbital,    // a closed orbit whose perigee is below the minimum
    escaping,      // no closed orbit: the speed is at or above escape
    overdrawn,     // a stage burnt more propellant than it carries
    limit_broken,  // a load of the vehicle file's limits exceeded
    abandoned,     // the run ended early
    unsound,       // flown to its end on figures no vehicle can have
};

struct Verdict {
    VerdictKind kind = VerdictKind::abandoned;
    // overdrawn: the stage ("cps" or "booster"); limit_broken: the limit's
    // key in the vehicle file.
    std::string what;
    // overdrawn: [kg] burnt beyond the load and [kg] the load;
    // limit_broken: the largest value of the figure and the limit, in the
    // limit's unit; suborbital: [km] the perigee and the minimum.
    double value = 0, limit = 0;
    double t_s = 0;      // limit_broken: [s] mission time of the largest value
    std::string reason;  // abandoned, unsound: the run's line

    // In orbit, nothing overdrawn, no limit broken.
    bool success() const {
        return kind == VerdictKind::in_orbit || kind == VerdictKind::on_target || kind == VerdictKind::off_target;
    }
    bool operator==(const Verdict&) const = default;
};

// "on_target", "off_target", ...: the verdict's key in JSON, CSV and Python.
const char* verdict_name(VerdictKind k);

// One line for a person, without line end: "CPS overdrawn: it burns 449.0 kg
// more than its 1528.0 kg load." and the like.
std::string verdict_text(const Verdict& v);

}  // namespace ascent
