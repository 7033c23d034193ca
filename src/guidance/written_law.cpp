/*
 * Steers a burn by a vertical acceleration that follows a power of the vertical speed, turned into
 * a thrust angle capped by maxa. begin only arms the law; the first thrust or aim after it sets
 * the gain from the angle then flown, and later stages reuse it. After a step, record or
 * record_lane keeps the power for the next first stage and either writes s.alpha or stores what it
 * takes to work it out later.
 */
#include "guidance/written_law.hpp"

#include "integrator/helm.hpp"
#include "integrator/lane_block.hpp"
#include "integrator/law_step.hpp"

namespace ascent {

namespace {

// The vertical acceleration the guidance asks for, the force that gives it
// and the angle of attack that would point the thrust so.
struct Command {
    double acmd, Fy, cmd;
};

// Solves the vertical force balance for Fy, then finds the elevation whose sine is Fy / Fn. With
// Fn = 100 and Fy = 50, q is 0.5, sq 1.732 and the elevation 30 degrees.
inline Command command(double kguid, const Forces& f, double vx, double vy, double power) {
    const double r = f.r;
    double acmd = power * kguid;
    if (vy < 0) acmd = -acmd;
    double Fy = (acmd - vx * vx / r + GM / (r * r)) * f.Mt + vy * f.D / f.Va;
    // The clamp keeps q within [-1, 1] and the root below real: Fy = 120 against Fn = 100 becomes
    // 100, sq is 0 and the thrust points straight up.
    if (f.Fn < Fy + 1e-6)
        Fy = f.Fn;
    else if (f.Fn < -Fy + 1e-6)
        Fy = -f.Fn;
    double q = Fy / f.Fn;
    double sq = std::sqrt(1 / (q * q) - 1);
    double elevation = sq == 0 ? pi / 2 : std::atan(1 / sq);
    double cmd = Fy > 0 ? elevation - f.beta : -elevation - f.beta;
    return {acmd, Fy, cmd};
}

double limited(double maxa, double cmd) { return cmd > 0 ? maxa : -maxa; }

double angle_of(double kguid, double maxa, const Forces& f, double vx, double vy, double power) {
    const double cmd = command(kguid, f, vx, vy, power).cmd;
    return maxa < std::fabs(cmd) ? limited(maxa, cmd) : cmd;
}

// The accelerations and the angle of attack guidance() gives.
inline Acceleration guided(double kguid, double maxa, const Forces& f, double vx, double vy, double power,
                           double& angle) {
    const double r = f.r;
    const auto [acmd, Fy, cmd] = command(kguid, f, vx, vy, power);
    if (maxa < std::fabs(cmd)) {
        angle = limited(maxa, cmd);
        double psi = angle + f.beta;
        return {(std::cos(psi) * f.Fn - f.vxa * f.D / f.Va) / f.Mt - vy * vx / r,
                (std::sin(psi) * f.Fn - vy * f.D / f.Va) / f.Mt + vx * vx / r - GM / (r * r)};
    }
    angle = cmd;
    return {(std::sqrt(f.Fn * f.Fn - Fy * Fy) - f.vxa * f.D / f.Va) / f.Mt - vy * vx / r, acmd};
}

}  // namespace

void guidance(double kguid, double maxa, const Forces& f, double vx, double vy, double power, double& ax, double& ay,
              double& angle) {
    const Acceleration a = guided(kguid, maxa, f, vx, vy, power, angle);
    ax = a.ax;
    ay = a.ay;
}

void WrittenLaw::begin(FlightState& s, const GuidedBurn& burn) {
    s.helm->steer(s, *this);
    guid_init_ = true;
    kexp_ = burn.kexp;
    v_cut_ = burn.v_cut;
}

// Inlined into the step's stages, as the guidance was in the step.
[[gnu::always_inline]] inline Acceleration WrittenLaw::thrust(FlightState& s, const Stage& x, const Forces& f, double) {
    const double vx = x.vx, vy = x.vy;
    // begin may have changed kexp_, and vy may differ from the row's, so the kept power serves
    // only if both match to the bit.
    const double power = x.i == 1 && same_bits(power_kexp_, kexp_) && same_bits(power_vy_, vy)
                             ? power_
                             : guidance_power(kexp_, vy);
    if (guid_init_) set_gain(s, f, vx, vy, power);
    double angle;
    return guided(kguid_, s.maxa, f, vx, vy, power, angle);
}

inline void WrittenLaw::set_gain(FlightState& s, const Forces& f, double vx, double vy, double power) {
    // Must come first: the gain is built from s.alpha, which may still be pending from an earlier
    // row.
    resolve_deferred_angle(s);
    // Dividing by the power that command multiplies by keeps a climb continuous: 4 m/s^2 at power
    // 20 gives 0.2, which asks for 4 again.
    kguid_ = ((std::sin(s.alpha + f.beta) * f.Fn - vy * f.D / f.Va) / f.Mt + vx * vx / f.r - GM / (f.r * f.r)) / power;
    guid_init_ = false;
}

double WrittenLaw::aim(FlightState& s, const Stage& x, const Forces& f, double) {
    const double power = guidance_power(kexp_, x.vy);
    if (guid_init_) set_gain(s, f, x.vx, x.vy, power);
    return angle_of(kguid_, s.maxa, f, x.vx, x.vy, power) + f.beta;
}

void WrittenLaw::step(FlightState& s) { fly_step(s, *this); }

void WrittenLaw::record(FlightState& s, const Forces& f, double, bool read) {
    power_kexp_ = kexp_;
    power_vy_ = s.vy;
    power_ = guidance_power(kexp_, s.vy);
    if (read)
        s.alpha = angle_of(kguid_, s.maxa, f, s.vx, s.vy, power_);
    else
        deferred_ = {true, f, s.vx, s.vy, power_, kguid_, s.maxa};
}

// The first step of a burn sets the gain from the angle flown, one run at a time.
bool WrittenLaw::lane_law(const FlightState&, LaneLaw& kind) const {
    kind = LaneLaw::written;
    return !guid_init_;
}

void WrittenLaw::to_lane(const FlightState&, LaneBlock& b, int lane) const {
    b.kguid[lane] = kguid_;
    b.kexp[lane] = kexp_;
    b.power_kexp[lane] = power_kexp_;
    b.power_vy[lane] = power_vy_;
    b.power[lane] = power_;
}

// Takes power and angle from the block instead of computing them; kguid_ stays as to_lane sent it.
void WrittenLaw::record_lane(FlightState& s, const LaneBlock& b, int lane, const Forces& f, double, bool read) {
    power_kexp_ = b.power_kexp[lane];
    power_vy_ = b.power_vy[lane];
    power_ = b.power[lane];
    if (read)
        s.alpha = b.written_angle[lane];
    else
        deferred_ = {true, f, s.vx, s.vy, power_, kguid_, s.maxa};
}

void WrittenLaw::resolve_deferred_angle(FlightState& s) {
    DeferredAngle& d = deferred_;
    if (!d.pending) return;
    s.alpha = angle_of(d.kguid, d.maxa, d.f, d.vx, d.vy, d.power);
    // Cleared so that a second call cannot put this old angle over a newer s.alpha.
    d.pending = false;
}

// Reads s.alpha as it stands, so a deferred angle must be resolved first.
double WrittenLaw::elevation(const FlightState& s, double beta, double) const { return s.alpha + beta; }

}  // namespace ascent
