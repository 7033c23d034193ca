#pragma once
// 1976 standard atmosphere: closed-form layers below 86 km, splines of the
// logarithms of pressure and density up to 1000 km, constant above.

#include "state/flight_state.hpp"

namespace ascent {

inline constexpr double g0_std = 9.80665;                          // [m/s^2] standard gravity
inline constexpr double r_std = 6356766.0;                         // [m] effective radius of the standard
inline constexpr double hydrostatic_k = 0.03416319473631037;       // [K/m] g0 * M / R
inline constexpr double density_k = 0.0034836763559737898;         // [s^2 K/m^2] M / R
inline constexpr double sound_k = 401.8743008658905;               // [m^2/(s^2 K)] gamma * R / M
inline constexpr double z_border = 86000.0;                        // [m] lower/upper border
inline constexpr double z_top = 1000000.0;                         // [m] top of the tables

inline constexpr double Hb[8] = {0, 11000, 20000, 32000, 47000, 51000, 71000, 84852};  // [m']
inline constexpr double Lb[8] = {-0.0065, 0, 0.001, 0.0028, 0, -0.0028, -0.002, 0};    // [K/m']

inline constexpr double Zu[16] = {86000,  100000, 115000, 130000, 150000, 175000, 200000, 250000,
                                  300000, 400000, 500000, 600000, 700000, 800000, 900000, 1000000};
inline constexpr double Pu[16] = {0.37338,    0.032011,  0.0040096, 0.0012505, 0.00045422, 0.00017936,
                                  8.4736e-5,  2.4767e-5, 8.7704e-6, 1.4518e-6, 3.0236e-7,  8.213e-8,
                                  3.1908e-8,  1.7036e-8, 1.0873e-8, 7.5138e-9};
inline constexpr double Du[16] = {6.958e-6,  5.604e-7,  4.289e-8,  8.152e-9,  2.076e-9,  6.339e-10,
                                  2.541e-10, 6.073e-11, 1.916e-11, 2.803e-12, 5.215e-13, 1.137e-13,
                                  3.07e-14,  1.136e-14, 5.759e-15, 3.561e-15};

// Natural cubic spline of a logarithm over the 16 upper-atmosphere nodes.
struct SplineSet {
    double c0[16] = {};
    double c1[16] = {};
    double c2[16] = {};
    double c3[16] = {};
};

// The tables, built once by atmos_init and then only read, by any number
// of runs at once.
struct Atmosphere {
    double Tb[8] = {};  // [K] layer base temperatures
    double Pb[8] = {};  // [Pa] layer base pressures
    SplineSet lnP_spl, lnD_spl;
    double g_pad = 0;   // [m/s^2] gravity at the model surface
    double geopotential_scale = 0;  // [m] (g_pad / g0_std) Re, the first factor of every geopotential altitude
};

// Sets g_pad, geopotential_scale, the layer bases and the spline tables.
void atmos_init(Atmosphere& air);
void atmos_layer_bases(Atmosphere& air);
void atmos_upper_tables(Atmosphere& air);
void natural_spline(const double (&x)[16], SplineSet& set);

// The tables ready for use, built on first use.
const Atmosphere& standard_atmosphere();

// Air at altitude h [m] above Re: pressure [Pa], density [kg/m^3], speed of sound [m/s].
void atmosphere(const Atmosphere& air, double h, double& pressure, double& density, double& sound_speed);
void atmos_lower(const Atmosphere& air, double H, double& pressure, double& density, double& sound_speed);
void atmos_upper(const Atmosphere& air, double Z, double& pressure, double& density, double& sound_speed);

}  // namespace ascent
