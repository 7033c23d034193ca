/*
 * Sets down what a flight reports as fixed-width text: messages, table rows and the closing
 * figures go to `out`, and a block of Pascal constants goes to const_n.pas through `files`. The
 * methods build on one another: separation_orbit is orbit followed by delta_v, and summary writes
 * the constants file part way through its own lines. The only state is the public fields, which
 * have to be set before the first call. The layout is also an input format: plot.cpp finds runs by
 * the echoed answers and table rows by their exact width, so a changed width here must be changed
 * there too.
 */
#include "formats/dialogue_text.hpp"

#include "state/vehicle.hpp"

namespace ascent {

namespace {

constexpr double day = 86400;  // [s]

// Prints one Pascal constant seven wide with `d` decimals; `comment` brings its own semicolon and
// braces, so the caller must pass it complete.
void constant_line(TextOut& out, const char* name, double value, int d, const char* comment) {
    out.text(name).real(value, 7, d).text(comment).end_line();
}

}  // namespace

void DialogueText::answer(const FlightState&, std::string_view prompt, double value) {
    // The prompt stays at the start of the line with the number straight after it, because
    // answer_after in plot.cpp matches the line by that prefix and then expects exactly one
    // number.
    if (to_file) out->text(prompt).real(value, 6, 3).end_line();
}

void DialogueText::pad_row(const FlightState& s, const RowFigures& f) {
    // The widths add up to 77 characters (7+6+6+8+10+7+7+7+9+10), the length is_row in plot.cpp
    // requires. The angles are constants here: 90, 0 and 90 degrees, with a dynamic pressure of 0.
    // The last column is the sum of m0 and Me.
    out->real(s.t, 7, 2)
        .real(f.a, 6, 1)
        .rounded(f.vi, 6)
        .rounded(s.h0, 8)
        .rounded(s.r0, 10)
        .real(90.0, 7, 2)
        .real(0.0, 7, 2)
        .real(90.0, 7, 2)
        .real(0.0, 9, 1)
        .real(s.m0 + s.Me, 10, 1)
        .end_line();
}

void DialogueText::event(const FlightState&, EventKind e, double figure) {
    out->text(event_text(e));
    // Only three kinds carry a figure; for the others `figure` is ignored and the bare text is the
    // whole line. Width 1 lets the number take just the room it needs.
    switch (e) {
        case EventKind::booster_separation:
            out->text(" Residual booster propellant = ").real(figure, 1, 0).text(" kg.");
            break;
        case EventKind::core_separation:
            out->text(" Vacuum and zero gravity delta-V = ").real(figure, 1, 0).text(" m/s");
            break;
        case EventKind::in_orbit:
            out->text(" Remaining propellant = ").real(figure, 1, 0).text(" kg.");
            break;
        default:
            break;
    }
    out->end_line();
}

void DialogueText::warning(const FlightState&, std::string_view text) { out->text(text).end_line(); }

void DialogueText::orbit(const FlightState& s) {
    // Heights are held in metres and shown in kilometres: 185200 m prints as 185.2.
    out->text("Perigee = ")
        .real(s.hp / 1000, 5, 1)
        .text(" km, Apogee = ")
        .real(s.ha / 1000, 5, 1)
        .text(" km, Average Altitude = ")
        .real(s.record.havg / 1000, 5, 1)
        .text(signs.plus_minus)
        .real(s.record.hdev / 1000, 3, 1)
        .text(" km")
        .end_line();
}

void DialogueText::delta_v(const FlightState&, double dV_mps, DeltaV form) {
    out->text("Vacuum and zero gravity delta-V = ");
    // The stage form keeps one decimal, the other form rounds to whole metres per second.
    if (form == DeltaV::stage)
        out->real(dV_mps, 3, 1);
    else
        out->real(dV_mps, 1, 0);
    out->text(" m/s").end_line();
}

void DialogueText::separation_orbit(const FlightState& s, double dV_mps) {
    orbit(s);
    delta_v(s, dV_mps, DeltaV::stage);
    // Leaves a blank line after the pair, which neither orbit nor delta_v writes itself.
    out->end_line();
}

void DialogueText::in_orbit(const FlightState& s) {
    out->end_line();
    out->text("Turn Time = ")
        .real(s.turn_time, 5, 3)
        .text(" s, Maximum angle of attack = ")
        .real(degrees(s.maxa), 7, 4)
        .text(signs.degree)
        .end_line();
}

void DialogueText::summary(const FlightState& s) {
    // s.vehicle is dereferenced unchecked here and in constants_file, so it must be set before the
    // summary is asked for.
    const Vehicle& v = *s.vehicle;
    const StageThreeRecord& r = s.record.stage3;
    out->text("Stage 3 Maximum force = ").real(s.record.Fmax[3], 1, 0).text(" N at ").real(s.record.tFmax[3], 4, 2).text(" s").end_line();
    out->text("Stage 4 Maximum force = ").real(s.record.Fmax[4], 1, 0).text(" N at ").real(s.record.tFmax[4], 4, 2).text(" s").end_line();
    out->text("Liftoff thrust = ")
        .real(s.record.F_liftoff, 1, 0)
        .text(" N at ")
        .real(s.record.a_liftoff, 5, 2)
        .text(" m/s")
        .text(signs.squared)
        .text(" for ")
        .real(s.record.M_liftoff, 1, 0)
        .text(" kg")
        .end_line();
    if (to_file) {
        out->text("Maximum dynamic pressure = ").real(s.record.qmax, 1, 0).text(" Pa at ").real(s.record.t_qmax, 5, 2).text(" s").end_line();
        out->text("Maximum acceleration = ")
            .real(s.record.amax, 5, 2)
            .text(" m/s")
            .text(signs.squared)
            .text(" at ")
            .real(s.record.t_amax, 5, 2)
            .text(" s")
            .end_line();
    }

    constant_line(*out, "  S3_Mt   = ", r.S3_Mt, 0, "; {kg, interstage, third stage and payload mass}");
    // Written out instead of through constant_line because these masses go through `rounded`; the
    // width of 7 keeps them in the same column as their neighbours.
    out->text("  S3_Mbto = ").rounded(v.m_below_tank_ox, 7).text("; {kg, oxidiser below tank mass}").end_line();
    out->text("  S3_Mbtf = ").rounded(v.m_below_tank_fuel, 7).text("; {kg, fuel below tank mass}").end_line();
    constant_line(*out, "  S3_Mugo = ", r.S3_Mugo, 0, "; {kg, oxidiser ullage gas mass}");
    constant_line(*out, "  S3_Mugf = ", r.S3_Mugf, 0, "; {kg, fuel ullage gas mass}");
    constant_line(*out, "  S3_Vo   = ", r.S3_Vo, 3, "; {kL, oxidiser volume}");
    constant_line(*out, "  S3_Vf   = ", r.S3_Vf, 3, "; {kL, fuel volume}");
    constant_line(*out, "  S3_L    = ", r.S3_L, 3, "; {m, tank wall length}");
    constant_line(*out, "  S3_G    = ", r.S3_G, 3, "; {m, shell cut length}");

    // Goes to its own file, so nothing of it appears between the S3_G and SC_M lines of `out`.
    // `files` must be set by now.
    constants_file(s);

    constant_line(*out, "  SC_M    = ", r.SC_M, 0, "; {kg, Spacecraft mass}");
    out->end_line();

    out->text("Recommended maxa = ").real(degrees(s.record.maxa_rec), 7, 4).text(signs.degree).end_line();
    out->end_line();
}

void DialogueText::constants_file(const FlightState& s) {
    const Vehicle& v = *s.vehicle;
    const StageThreeRecord& r = s.record.stage3;
    TextOut f(files->create("const_n.pas"), 1 << 12);
    // The 27 is 14 characters of name and padding, 6 of figure and 7 of "; {kg, " on the S3_Mp2
    // line.
    const std::string cont(27, ' ');  // lines up under the text after "{kg, "
    f.end_line();
    f.text("  {Stage 3 constants updated from simulation}").end_line();
    // Padding and figure width together make 20 characters on each constant's line, here 16 + 4,
    // so that the semicolons line up. When one of the two changes, the other has to give way by as
    // much.
    f.text("  S3_Mi    =    ").real(r.S3_Mi, 4, 0).text("; {kg, interstage mass}").end_line();
    f.text("  S3_Mp1   =     ").rounded(v.m_startup, 3).text("; {kg, startup propellant mass}").end_line();
    // Opens a Pascal comment that closes only with the "ullage gas}" two lines further on. The
    // three lines must stay together and in this order, or the brace is left open and swallows the
    // constants after it.
    f.text("  S3_Mp2   =  ")
        .real(r.S3_Mp2, 6, 0)
        .text("; {kg, mainstage propellant mass used, ")
        .real(r.S3_Mpt, 6, 0)
        .text(" kg total -")
        .end_line();
    f.text(cont)
        .rounded(v.m_startup, 3)
        .text(" kg startup - ")
        .real(r.S3_Mpr, 1, 0)
        .text(" kg reserve - ")
        .rounded(v.m_below_tank(), 1)
        .text(" kg below tank")
        .end_line();
    f.text(cont).text("- ").rounded(v.m_fuel_bias, 1).text(" kg fuel bias - ").real(r.S3_Mug, 1, 0).text(" kg ullage gas}").end_line();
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
    // Both branches define the same two constants, S4_Mp and S4_Ms, with the same figures; they
    // differ only in the comment text, which each spreads over two lines per constant and closes
    // on the second.
    if (plain_constants) {
        f.text("  S4_Mp    =    ")
            .real(s.record.S4_Mp, 4, 0)
            .text("; {kg, CPS propellant the insertion used of its ")
            .real(v.m_cps, 1, 0)
            .text(" kg load,")
            .end_line();
        f.text(cont).real(v.m_cps - s.record.S4_Mp, 1, 0).text(" kg left}").end_line();
        f.text("  S4_Ms    =       0").text("; {kg, CPS cutoff mass: not modelled, the CPS flies with the").end_line();
        f.text(cont).text("spacecraft}").end_line();
    } else {
        f.text("  S4_Mp    =    ")
            .real(s.record.S4_Mp, 4, 0)
            .text("; {kg, propellant mass used, 0 kg total - 0 kg reserve")
            .end_line();
        f.text(cont).text("- 0 kg RCS}").end_line();
        f.text("  S4_Ms    =       0").text("; {kg, cutoff mass, 0 kg RCS propellant + 0 kg dry +").end_line();
        f.text(cont).text("0 kg reserve}").end_line();
    }
    f.text("  SC_M     =  ").real(r.SC_M, 6, 0).text("; {kg, Spacecraft mass}").end_line();
    f.close();
}

void DialogueText::injection(const FlightState& s, double T_s) {
    // The apogee gets 8 characters where orbit gives it 5, room for far larger distances. The
    // travel time comes in seconds: 259200 s prints as 3.00 days.
    out->text("Perigee = ")
        .real(s.hp / 1000, 5, 1)
        .text(" km, ")
        .text("Apogee = ")
        .real(s.ha / 1000, 8, 1)
        .text(" km, ")
        .text("Travel Time = ")
        .real(T_s / day, 4, 2)
        .text(" days.")
        .end_line();
    // The mass is m0 with its sign turned, so a negative m0 prints as a positive amount of
    // propellant.
    out->text("TLI propellant mass = ").real(-s.m0, 5, 1).text(" kg").end_line();
}

void DialogueText::abandoned(const FlightState&, std::string_view text) { out->text(text).end_line(); }

void DialogueText::header() {
    out->end_line();
    out->text("   t      a     vi     h0       r0      alpha  beta  theta     Pq").text("     m0+Me").end_line();
    out->text("  sec    m/s")
        .text(signs.squared)
        .text("  m/s   metres   metres     deg    deg   deg      Pa")
        .text("       kg")
        .end_line();
    // 67 + 10 dashes match the 77 characters of a row. Dashes pass is_row's character test, but
    // the rule has no decimal points and so is not read back as a row.
    out->text(std::string(67, '-')).text(std::string(10, '-')).end_line();
}

void DialogueText::line(std::string_view text) { out->text(text).end_line(); }

}  // namespace ascent
