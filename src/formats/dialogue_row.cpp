// The table row and the data-file lines, in a file of their own: written
// in every step, their fields are inlined here with their constant widths
// and decimals, which the many lines of the dialogue's text would not leave room for.

#include "formats/dialogue_text.hpp"

namespace ascent {

void DialogueText::row(const FlightState& s, const RowFigures& f) {
    if (f.kind == StepKind::pad) {
        pad_row(s, f);
        return;
    }
    // The time field once for all five streams.
    FieldCopy t;
    out->real(s.t, 7, 2, t);
    out->real(f.a, 6, 1)
        .rounded(f.vi, 6)
        .rounded(s.h0, 8)
        .rounded(s.r0, 10)
        .real(degrees(f.alpha), 7, 2)
        .real(degrees(f.beta), 7, 2)
        .real(degrees(f.theta), 7, 2)
        .real(f.Pq, 9, 1)
        .real(s.Me + s.m0, 10, 1)
        .end_line();
    if (to_file) {
        auto time = [&](TextOut& file) -> TextOut& { return t.size != 0 ? file.text(t) : file.real(s.t, 7, 2); };
        time(*data[0]).real_apart(f.vi / 1000, 6, 3).end_line();
        time(*data[1]).real_apart(s.h0 / 1000, 9, 3).end_line();
        time(*data[2]).real_apart(f.a, 8, 3).end_line();
        time(*data[3]).real_apart(f.Pq / 1000, 9, 4).end_line();
    }
}

}  // namespace ascent
