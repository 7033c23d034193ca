#pragma once
// What a run came to, in one value that every command and the Python
// module read: a run counts as a success only when it is in orbit (on
// target, under guidance), with no stage burnt beyond its load and every
// load limit of the vehicle kept.

#include <string>
#include <string_view>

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

// How a flight ended, before it is judged: a fact of the run.
enum class RunEnd {
    flown,      // to its end on sound figures, in orbit or not: its figures are what it flew
    abandoned,  // ended early
    unsound,    // flown to its end, but on figures no vehicle can have (a booster overdrawn among them)
};

// What a run came to in one word, as the JSON record, the study's CSV and
// the Python rows name it.
enum class RunOutcome {
    completed,  // a success: in orbit (under guidance on or off target)
    abandoned,  // ended early, or flown out of orbit or over a limit
    unsound,    // a stage overdrawn, or flown on figures no vehicle can have
};

constexpr RunOutcome outcome_of(VerdictKind k) {
    switch (k) {
        case VerdictKind::in_orbit:
        case VerdictKind::on_target:
        case VerdictKind::off_target:
            return RunOutcome::completed;
        case VerdictKind::overdrawn:
        case VerdictKind::unsound:
            return RunOutcome::unsound;
        case VerdictKind::suborbital:
        case VerdictKind::escaping:
        case VerdictKind::limit_broken:
        case VerdictKind::abandoned:
            break;
    }
    return RunOutcome::abandoned;
}

// "completed", "abandoned" or "unsound": the outcome's one text.
const char* outcome_name(RunOutcome o);
// The outcome that `name` names; false when it names none.
bool outcome_named(std::string_view name, RunOutcome& o);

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
    bool success() const { return outcome() == RunOutcome::completed; }
    RunOutcome outcome() const { return outcome_of(kind); }
    bool operator==(const Verdict&) const = default;
};

// "on_target", "off_target", ...: the verdict's key in JSON, CSV and Python.
const char* verdict_name(VerdictKind k);

// One line for a person, without line end: "CPS overdrawn: it burns 449.0 kg
// more than its 1528.0 kg load." and the like.
std::string verdict_text(const Verdict& v);

}  // namespace ascent
