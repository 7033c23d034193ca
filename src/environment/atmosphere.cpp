/*
 * Gives pressure, density and speed of sound at an altitude from tables built beforehand. The
 * build works upward, each layer base following from the one below, and then fits splines to the
 * logarithms of the upper nodes. A lookup converts the altitude to the standard's own scales and
 * goes to the layer formulas or to the splines. Callers that take their tables from
 * standard_atmosphere get them complete.
 */
#include "environment/atmosphere.hpp"

#include <cmath>

namespace ascent {

void atmos_init(Atmosphere& s) {
    s.g_pad = GM / (Re * Re);
    s.geopotential_scale = (s.g_pad / g0_std) * Re;
    atmos_layer_bases(s);
    atmos_upper_tables(s);
}

void atmos_layer_bases(Atmosphere& s) {
    s.Tb[0] = 288.15;
    s.Pb[0] = 101325;
    for (int i = 0; i <= 6; ++i) {
        // The first layer ends at 288.15 - 0.0065 * 11000 = 216.65 K, the base of the next.
        s.Tb[i + 1] = s.Tb[i] + Lb[i] * (Hb[i + 1] - Hb[i]);
        // A layer of constant temperature needs its own formula, since the other one divides by
        // the gradient.
        if (Lb[i] == 0)
            s.Pb[i + 1] = s.Pb[i] * std::exp(-hydrostatic_k * (Hb[i + 1] - Hb[i]) / s.Tb[i]);
        else
            s.Pb[i + 1] = s.Pb[i] * std::exp(hydrostatic_k * std::log(s.Tb[i] / s.Tb[i + 1]) / Lb[i]);
    }
}

void atmos_upper_tables(Atmosphere& s) {
    for (int j = 0; j <= 15; ++j) {
        s.lnP_spl.c0[j] = std::log(Pu[j]);
        s.lnD_spl.c0[j] = std::log(Du[j]);
    }
    natural_spline(Zu, s.lnP_spl);
    natural_spline(Zu, s.lnD_spl);
}

const Atmosphere& standard_atmosphere() {
    // A local static is initialised once even when several threads arrive together, so parallel
    // runs can share it.
    static const Atmosphere air = [] {
        Atmosphere a;
        atmos_init(a);
        return a;
    }();
    return air;
}

// Expects the node values in set.c0 and x increasing, and fills the other coefficients. Continuous
// slopes give a tridiagonal system for c2, solved by one elimination upward and one substitution
// downward.
void natural_spline(const double (&x)[16], SplineSet& set) {
    const double* y = set.c0;
    double w[16] = {}, r[16] = {}, piv[16] = {}, q[16] = {}, u[16] = {};
    for (int k = 0; k <= 14; ++k) w[k] = x[k + 1] - x[k];
    for (int k = 1; k <= 14; ++k)
        r[k] = 3 * (y[k + 1] * w[k - 1] - y[k] * (x[k + 1] - x[k - 1]) + y[k - 1] * w[k]) / (w[k] * w[k - 1]);
    // These first entries, with u[15] below, hold c2 at zero at both ends, which makes the spline
    // natural.
    piv[0] = 1;
    q[0] = 0;
    u[0] = 0;
    for (int k = 1; k <= 14; ++k) {
        piv[k] = 2 * (x[k + 1] - x[k - 1]) - w[k - 1] * q[k - 1];
        q[k] = w[k] / piv[k];
        u[k] = (r[k] - w[k - 1] * u[k - 1]) / piv[k];
    }
    piv[15] = 1;
    u[15] = 0;
    set.c2[15] = u[15];
    // Downward, because every coefficient of interval k needs c2[k + 1].
    for (int k = 14; k >= 0; --k) {
        set.c2[k] = u[k] - q[k] * set.c2[k + 1];
        set.c1[k] = (y[k + 1] - y[k]) / w[k] - w[k] * (set.c2[k + 1] + 2 * set.c2[k]) / 3;
        set.c3[k] = (set.c2[k + 1] - set.c2[k]) / (3 * w[k]);
    }
}

void atmosphere(const Atmosphere& s, double h, double& pressure, double& density, double& sound_speed) {
    // ((g_pad / g0_std) * Re) * h / (h + Re), its first product made once.
    double H = s.geopotential_scale * h / (h + Re);
    // Back to a geometric altitude, now with the standard's radius, as z_border and the spline
    // nodes are given in that scale.
    double Z = r_std * H / (r_std - H);
    if (z_border > Z) {
        atmos_lower(s, H, pressure, density, sound_speed);
    } else {
        if (Z > z_top) Z = z_top;
        atmos_upper(s, Z, pressure, density, sound_speed);
    }
}

void atmos_lower(const Atmosphere& s, double H, double& pressure, double& density, double& sound_speed) {
    // An H below zero stays in layer 0, whose formula is carried on downward. Testing i < 7 first
    // keeps the index inside Hb.
    int i = 0;
    while (i < 7 && Hb[i + 1] < H) ++i;
    double T = s.Tb[i] + Lb[i] * (H - Hb[i]);
    double P;
    if (Lb[i] == 0)
        P = s.Pb[i] * std::exp(-hydrostatic_k * (H - Hb[i]) / s.Tb[i]);
    else
        P = s.Pb[i] * std::exp(hydrostatic_k * std::log(s.Tb[i] / T) / Lb[i]);
    pressure = P;
    density = P / T * density_k;
    sound_speed = std::sqrt(T * sound_k);
}

void atmos_upper(const Atmosphere& s, double Z, double& pressure, double& density, double& sound_speed) {
    int j = 0;
    // Z never exceeds Zu[15], so the interval index stays within 0 to 14.
    while (j < 14 && Zu[j + 1] < Z) ++j;
    double dz = Z - Zu[j];
    const SplineSet& P = s.lnP_spl;
    const SplineSet& D = s.lnD_spl;
    pressure = std::exp(((P.c3[j] * dz + P.c2[j]) * dz + P.c1[j]) * dz + P.c0[j]);
    density = std::exp(((D.c3[j] * dz + D.c2[j]) * dz + D.c1[j]) * dz + D.c0[j]);
    // The speed of sound is constant up here, taken from the last layer base, 186.946 K.
    sound_speed = std::sqrt(s.Tb[7] * sound_k);
}

}  // namespace ascent
