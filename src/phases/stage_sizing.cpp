/*
 * Derives an upper stage's masses, tank volumes and lengths from the forces and propellant of a
 * flown run. size_upper_stage fills the stage 3 record from top to bottom, and the order matters
 * because later figures read earlier ones. Its last figure comes from shell_cut_length, which
 * solves a cubic by Newton's method and abandons the run if that does not settle.
 */
#include <cmath>

#include "io/digits.hpp"
#include "io/failure.hpp"
#include "phases/phases.hpp"
#include "state/vehicle.hpp"

namespace ascent {

namespace {

double round_whole(double v) { return static_cast<double>(round_even(v)); }
// Needs a positive x: the logarithm of a negative one turns the result into NaN.
double power(double x, double p) { return std::exp(p * std::log(x)); }

// Newton's method on the cap volume converges in a handful of iterations
// for any volume it can reach; far more than that means it never will.
constexpr int newton_limit = 100;

}  // namespace

double shell_cut_length(double D, double H, double V) {
    const double D2 = D * D;  // the square first: (pi * 0.5 * D) * D rounds differently
    const double base = pi * 0.5 * D2;
    // The volume falls from base * 2H/3 at x = 0 to nothing at x = H, where the slope is zero as
    // well. A V equal to the full cap is solved in the first pass, with x = 0.
    auto cap_volume = [&](double x) { return base * (x * ((x / H) * (x / H) / 3 - 1) + 2 * H / 3); };
    auto cap_volume_slope = [&](double x) { return base * ((x / H) * (x / H) - 1); };
    double x = 0, x_old;
    int iterations = 0;
    do {
        // A NaN in x never passes the test below, so this count is also what ends the loop then.
        if (++iterations > newton_limit) throw RunAbandoned("Error! Shell cut length did not converge.");
        x_old = x;
        x = x_old - (cap_volume(x_old) - V) / cap_volume_slope(x_old);
    } while (!(std::fabs(x - x_old) < 1e-6));
    return x;
}

void size_upper_stage(FlightState& s, double mp_need) {
    const Vehicle& v = *s.vehicle;
    StageThreeRecord& r = s.record.stage3;
    r.S3_Mt = s.record.Mst[3];
    r.S3_Mi = round_whole(s.record.Fmax[3] * 4.6272625492749642e-4);
    r.S3_Mx = r.S3_Mt - r.S3_Mi;
    r.S3_Fu = round_whole(4.6976325403846404e-6 * power(r.S3_Mx, 1.8785570549256646));
    r.S3_Mup = round_whole(r.S3_Fu * 1.7739314964024006e-3);
    r.S3_Mus = round_whole(2.0946304612614392 * power(r.S3_Mup, 0.848));
    r.S3_Mpt = (v.m_main + v.m_startup) - s.m0;
    // Propellant needed beyond what the main load gave up: with a need of 99000, a load of 100000
    // and 2000 left in m0, the reserve is 1000.
    r.S3_Mpr = round_whole(mp_need - v.m_main + s.m0);
    // S3_Mpt is built in steps: burnt, then burnt plus reserve, which the ullage gas lines read,
    // and only later the full load.
    r.S3_Mpt = r.S3_Mpr + r.S3_Mpt;
    // Oxidiser and fuel in the ratio 5.5 to 1.
    r.S3_Mugo = round_whole(r.S3_Mpt * 5.9813976939509334e-3 / (13.0 / 11));
    r.S3_Mugf = round_whole((r.S3_Mpt / 6.5 + v.m_fuel_bias) * 8.3479666638793656e-3);
    r.S3_Mug = r.S3_Mugf + r.S3_Mugo;
    r.S3_Mru = v.m_below_tank() + r.S3_Mpr + v.m_fuel_bias + r.S3_Mug;
    r.S3_Mpt = v.m_below_tank() + r.S3_Mpt + v.m_fuel_bias + r.S3_Mug;
    r.S3_Md = round_whole(power(r.S3_Mpt, 0.848) * 0.43974838251910587 + 4944);
    // The reserve and unusable masses cancel here, leaving m_main less what remained in m0.
    r.S3_Mp2 = r.S3_Mpt - v.m_startup - r.S3_Mru;
    r.S3_Ms = r.S3_Mru + r.S3_Md;
    r.S4_Mi = round_whole(s.record.Fmax[4] * 3.8869005413909699e-4);
    r.SC_M = r.S3_Mt - (v.M_smf + r.S3_Mi + v.M_las + r.S3_Mup + r.S3_Mus + v.m_startup + r.S3_Mp2 + r.S3_Ms +
                        r.S4_Mi + v.m_cps);
    r.S3_Mpu = r.S3_Mp2 + v.m_startup + r.S3_Mpr;
    r.S3_Vo = (r.S3_Mpu / (13.0 / 11) + r.S3_Mugo) * 1.07 / 1149;
    r.S3_Vf = (r.S3_Mpu / 6.5 + r.S3_Mugf + v.m_fuel_bias) * 1.07 / 70.9;
    // Equals the total volume over the tank's cross-section, less 4H/3 for two domes of depth H =
    // 2.80233, the same H as in the next line.
    r.S3_L = ((r.S3_Vf + r.S3_Vo) / (pi * 70.677649) - 0.93411111111111111) * 4;
    r.S3_G = shell_cut_length(8.407, 2.8023333333333333, r.S3_Vo);
}

}  // namespace ascent
