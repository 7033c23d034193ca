#pragma once
// The console dialogue: prompts on the console, answers from standard input.

#include <string>
#include <string_view>

#include "state/flight_state.hpp"

namespace ascent {

inline constexpr std::size_t max_answer = 255;  // characters kept of a text answer

// A finite decimal number: optional sign, digits with an optional fraction,
// optional exponent. Returns false for anything else, overflow included.
bool parse_real(std::string_view token, double& value);

// Writes the prompt to the console after flushing everything else, so the
// bytes come out in program order.
void prompt(FlightState& s, std::string_view text);

// Asks for one real; echoes prompt and value into the output file.
void ask_real(FlightState& s, std::string_view text, double& value);

// Asks for one line of text, of which at most 255 characters are kept; the
// end of the input gives an empty answer.
std::string ask_line(FlightState& s, std::string_view text);

}  // namespace ascent
