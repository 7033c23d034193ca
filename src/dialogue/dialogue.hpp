#pragma once
// The console dialogue: prompts on the console, answers from standard input.

#include <string>
#include <string_view>

#include "formats/dialogue_text.hpp"
#include "io/text_in.hpp"
#include "io/text_out.hpp"
#include "phases/pilot.hpp"
#include "state/flight_state.hpp"

namespace ascent {

inline constexpr std::size_t max_answer = 255;  // characters kept of a text answer
// No real number needs more; a longer numeric answer is refused unread.
inline constexpr std::size_t max_number = 4096;  // characters of a numeric answer

class Dialogue : public Pilot {
public:
    // `text`: the dialogue's text, whose streams are flushed before a prompt.
    Dialogue(TextIn& in, TextOut& con, const DialogueText* text = nullptr) : in_(in), con_(con), text_(text) {}

    // Writes the prompt to the console after flushing everything else, so
    // the bytes come out in program order.
    void prompt(std::string_view text);
    // Asks for one real. Throws IoError for anything that is not a number
    // of at most `max_number` characters.
    double ask_real(std::string_view text);
    // Asks for one line of text, of which at most 255 characters are kept;
    // the end of the input gives an empty answer.
    std::string ask_line(std::string_view text);

    double maxa(FlightState&) override { return ask_real(maxa_prompt); }
    bool go_for_tli(FlightState&) override {
        const std::string answer = ask_line(tli_prompt);
        return answer == "y" || answer == "Y";
    }
    MaxaSearch* maxa_search() override { return &search_; }
    // A new turn time starts the search anew.
    void restart_search() { search_ = {}; }

private:
    TextIn& in_;
    TextOut& con_;
    const DialogueText* text_;
    MaxaSearch search_;  // across the runs of one turn time
};

}  // namespace ascent
