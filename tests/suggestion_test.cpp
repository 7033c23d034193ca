// "Did you mean": how near a name must be to be offered, and which one is.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/suggestion.hpp"

namespace ascent {

TEST(Suggestion, CloseNameOffersOnlyNamesWithinAThirdOfTheirLetters) {
    struct Case {
        std::string word;
        std::vector<std::string> names;
        std::string close;
    };
    const std::vector<Case> cases = {
        {"fli", {"fly", "plot", "size"}, "fly"},              // a short name: one edit
        {"fxx", {"fly", "plot"}, ""},                         // two are too many
        {"--turn-tme", {"--maxa", "--turn-time"}, "--turn-time"},
        {"--abcxy", {"--abcde"}, ""},                         // the dashes are no letters: 5 / 3 allows one
        {"--abcdx", {"--abcde"}, "--abcde"},
        {"ab", {"ax", "ay"}, "ax"},                           // of equals, the first
        {"anything", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(close_name(c.word, c.names), c.close) << c.word;
}

TEST(Suggestion, DidYouMeanNamesTheNearestOrTheCloseOne) {
    EXPECT_EQ(did_you_mean("cor", {"upper", "core"}), "; did you mean core?");
    EXPECT_EQ(did_you_mean("zzzz", {"upper", "core"}), "; did you mean core?");
    EXPECT_EQ(did_you_mean_close("cor", {"upper", "core"}), "; did you mean core?");
    EXPECT_EQ(did_you_mean_close("zzzz", {"upper", "core"}), "");
}

}  // namespace ascent
