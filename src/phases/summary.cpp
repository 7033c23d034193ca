/*
 * Reports the closing figures of a run twice over: as lines on the run's output and as Pascal
 * constants in const_n.pas. mission_summary prints the peak forces, the liftoff figures and the
 * stage 3 constants, has the file written, and ends with the spacecraft mass. Both parts only
 * format what the flight state and the vehicle already hold, so the sizing figures have to be in
 * place before the call.
 */
#include <cstdint>

#include "io/files.hpp"
#include "io/text_out.hpp"
#include "phases/phases.hpp"
#include "phases/vehicle.hpp"

namespace ascent {

namespace {

// The vehicle's masses are whole kilograms.
std::int64_t kg(double m) { return static_cast<std::int64_t>(m); }

// Callers pass the name with its equals sign and the comment with its leading semicolon, so that
// each line reads as a Pascal constant. The width of 7 matches the one given to the below-tank
// masses, which are printed as integers.
void constant_line(TextOut& out, const char* name, double value, int d, const char* comment) {
    out.text(name).real(value, 7, d).text(comment).end_line();
}

// Several of the Pascal comments run over two or three lines: the brace opened on the first is
// closed only on the last. A closing brace added earlier would leave the rest of the text standing
// as code.
void write_constants_file(FlightState& s) {
    const Vehicle& v = *s.vehicle;
    const StageThreeRecord& r = s.stage3;
    TextOut f(s.files->create("const_n.pas"), 1 << 12);
    const std::string cont(27, ' ');  // lines up under the text after "{kg, "
    f.end_line();
    f.text("  {Stage 3 constants updated from simulation}").end_line();
    f.text("  S3_Mi    =    ").real(r.S3_Mi, 4, 0).text("; {kg, interstage mass}").end_line();
    f.text("  S3_Mp1   =     ").integer(kg(v.m_startup), 3).text("; {kg, startup propellant mass}").end_line();
    // The comment spells out the subtraction behind S3_Mp2: the total less startup, reserve,
    // below-tank, fuel bias and ullage gas. It has to stay in step with the terms that
    // size_upper_stage puts into S3_Mru and S3_Mp2.
    f.text("  S3_Mp2   =  ")
        .real(r.S3_Mp2, 6, 0)
        .text("; {kg, mainstage propellant mass used, ")
        .real(r.S3_Mpt, 6, 0)
        .text(" kg total -")
        .end_line();
    f.text(cont)
        .integer(kg(v.m_startup), 3)
        .text(" kg startup - ")
        .real(r.S3_Mpr, 1, 0)
        .text(" kg reserve - ")
        .integer(kg(v.m_below_tank()), 1)
        .text(" kg below tank")
        .end_line();
    f.text(cont).text("- ").integer(kg(v.m_fuel_bias), 1).text(" kg fuel bias - ").real(r.S3_Mug, 1, 0).text(" kg ullage gas}").end_line();
    // The cutoff mass is shown as its two addends, the dry mass and the reserve with the unusable
    // propellant.
    f.text("  S3_Ms    =   ")
        .real(r.S3_Ms, 5, 0)
        .text("; {kg, cutoff mass, ")
        .real(r.S3_Md, 5, 0)
        .text(" kg dry + ")
        .real(r.S3_Mru, 4, 0)
        .text(" kg reserve/unusable}")
        .end_line();
    f.text("  S3_Mup   =     ").real(r.S3_Mup, 3, 0).text("; {kg, total ullage motor propellant}").end_line();
    f.text("  S3_Mus   =     ").real(r.S3_Mus, 3, 0).text("; {kg, total ullage motor empty}").end_line();
    f.text("  S3_Fu    =  ").real(r.S3_Fu, 6, 0).text("; {N,  total ullage motor vacuum thrust}").end_line();
    f.end_line();
    f.text("  {Stage 4 constants updated from simulation}").end_line();
    f.text("  S4_Mi    =    ").real(r.S4_Mi, 4, 0).text("; {kg, interstage mass}").end_line();
    // Both branches give S4_Mp the same value and S4_Ms a zero; only the comments differ. The
    // plain form sets the propellant used against the CPS load, the other prints fixed zeros for
    // the parts of the breakdown.
    if (s.plain_constants) {
        f.text("  S4_Mp    =    ")
            .real(s.S4_Mp, 4, 0)
            .text("; {kg, CPS propellant the insertion used of its ")
            .real(v.m_cps, 1, 0)
            .text(" kg load,")
            .end_line();
        // With a load of 1528 and 1100 used this prints 428; a burn beyond the load would print a
        // negative figure.
        f.text(cont).real(v.m_cps - s.S4_Mp, 1, 0).text(" kg left}").end_line();
        f.text("  S4_Ms    =       0").text("; {kg, CPS cutoff mass: not modelled, the CPS flies with the").end_line();
        f.text(cont).text("spacecraft}").end_line();
    } else {
        f.text("  S4_Mp    =    ")
            .real(s.S4_Mp, 4, 0)
            .text("; {kg, propellant mass used, 0 kg total - 0 kg reserve")
            .end_line();
        f.text(cont).text("- 0 kg RCS}").end_line();
        f.text("  S4_Ms    =       0").text("; {kg, cutoff mass, 0 kg RCS propellant + 0 kg dry +").end_line();
        f.text(cont).text("0 kg reserve}").end_line();
    }
    f.text("  SC_M     =  ").real(r.SC_M, 6, 0).text("; {kg, Spacecraft mass}").end_line();
    f.close();
}

}  // namespace

void mission_summary(FlightState& s) {
    TextOut& out = *s.out;
    const Vehicle& v = *s.vehicle;
    const StageThreeRecord& r = s.stage3;
    out.text("Stage 3 Maximum force = ").real(s.Fmax[3], 1, 0).text(" N at ").real(s.tFmax[3], 4, 2).text(" s").end_line();
    out.text("Stage 4 Maximum force = ").real(s.Fmax[4], 1, 0).text(" N at ").real(s.tFmax[4], 4, 2).text(" s").end_line();
    // The squared sign is taken from the state instead of being written into the text here, and
    // the acceleration line below does the same.
    out.text("Liftoff thrust = ")
        .real(s.F_liftoff, 1, 0)
        .text(" N at ")
        .real(s.a_liftoff, 5, 2)
        .text(" m/s")
        .text(s.signs.squared)
        .text(" for ")
        .real(s.M_liftoff, 1, 0)
        .text(" kg")
        .end_line();
    // The two maxima are printed only when to_file is set, so a reader of this output cannot count
    // on a fixed number of lines.
    if (s.to_file) {
        out.text("Maximum dynamic pressure = ").real(s.qmax, 1, 0).text(" Pa at ").real(s.t_qmax, 5, 2).text(" s").end_line();
        out.text("Maximum acceleration = ")
            .real(s.amax, 5, 2)
            .text(" m/s")
            .text(s.signs.squared)
            .text(" at ")
            .real(s.t_amax, 5, 2)
            .text(" s")
            .end_line();
    }

    constant_line(out, "  S3_Mt   = ", r.S3_Mt, 0, "; {kg, interstage, third stage and payload mass}");
    out.text("  S3_Mbto = ").integer(kg(v.m_below_tank_ox), 7).text("; {kg, oxidiser below tank mass}").end_line();
    out.text("  S3_Mbtf = ").integer(kg(v.m_below_tank_fuel), 7).text("; {kg, fuel below tank mass}").end_line();
    constant_line(out, "  S3_Mugo = ", r.S3_Mugo, 0, "; {kg, oxidiser ullage gas mass}");
    constant_line(out, "  S3_Mugf = ", r.S3_Mugf, 0, "; {kg, fuel ullage gas mass}");
    constant_line(out, "  S3_Vo   = ", r.S3_Vo, 3, "; {kL, oxidiser volume}");
    constant_line(out, "  S3_Vf   = ", r.S3_Vf, 3, "; {kL, fuel volume}");
    constant_line(out, "  S3_L    = ", r.S3_L, 3, "; {m, tank wall length}");
    constant_line(out, "  S3_G    = ", r.S3_G, 3, "; {m, shell cut length}");

    // Written between the two groups of printed constants, so a failure thrown here leaves the
    // stage 3 lines printed but not SC_M.
    write_constants_file(s);

    constant_line(out, "  SC_M    = ", r.SC_M, 0, "; {kg, Spacecraft mass}");
    out.end_line();
}

}  // namespace ascent
