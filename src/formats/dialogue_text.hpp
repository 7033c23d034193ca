#pragma once
// The dialogue's text: the one subscriber that writes the table and the
// messages of a run, the four data files beside an output file and
// const_n.pas. The engine only reports; the forms are decided here.

#include <string_view>

#include "integrator/reports.hpp"
#include "io/charset.hpp"
#include "io/files.hpp"
#include "io/text_out.hpp"

namespace ascent {

class DialogueText : public MissionReports {
public:
    // Where the text goes; set before a run (Session::attach).
    TextOut* out = nullptr;  // the table and messages: the output file or the console
    // speed, height, accel, dynpres: with an output file only.
    TextOut* data[4] = {};
    Files* files = nullptr;  // where const_n.pas goes
    Signs signs;             // in the character set of `out`
    // With an output file: the data files, the answers echoed, the maxima lines.
    bool to_file = false;
    // A command's const_n.pas outside the dialogue's bytes: its CPS lines
    // say what their figures are.
    bool plain_constants = false;

    void answer(const FlightState& s, std::string_view prompt, double value) override;
    void row(const FlightState& s, const RowFigures& f) override;
    void event(const FlightState& s, EventKind e, double figure) override;
    void warning(const FlightState& s, std::string_view line) override;
    void orbit(const FlightState& s) override;
    void delta_v(const FlightState& s, double dV_mps, DeltaV form) override;
    void separation_orbit(const FlightState& s, double dV_mps) override;
    void in_orbit(const FlightState& s) override;
    void summary(const FlightState& s) override;
    void injection(const FlightState& s, double T_s) override;
    void abandoned(const FlightState& s, std::string_view line) override;

    // The column heads of the table.
    void header();
    // A line of the dialogue's own, outside any run.
    void line(std::string_view text);

private:
    // The two rows on the pad, before liftoff.
    void pad_row(const FlightState& s, const RowFigures& f);
    void constants_file(const FlightState& s);
};

}  // namespace ascent
