#pragma once
// Sessions whose every output byte is pinned in tests/golden/sessions/NAME/.

#include <string>
#include <vector>

namespace ascent::testing {

struct GoldenSession {
    std::string name;
    std::string input;  // the dialogue's answers
    bool to_file;       // whether it names an output file (out.txt)
};

// Two runs with the angle fed back and the injection; an abandoned run and
// one after it; a console session with the injection.
const std::vector<GoldenSession>& golden_sessions();

// Compares the console, out.txt, the data files and const_n.pas in `dir`
// with the session's golden files; ASCENT_UPDATE_GOLDEN=1 writes them.
void expect_session_golden(const GoldenSession& g, const std::string& dir, const std::string& console);

}  // namespace ascent::testing
