/*
 * Ranks known names by Levenshtein distance to a word, for hints in error messages; the close
 * variants also drop a winner that is too far off and then give an empty text.
 */
#include "formats/suggestion.hpp"

#include <algorithm>
#include <utility>

namespace ascent {

std::size_t edit_distance(const std::string& a, const std::string& b) {
    // Two rows stand for the whole table: prev holds the distances from the first i - 1 characters
    // of a to each prefix of b.
    std::vector<std::size_t> row(b.size() + 1), prev(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(row, prev);
    }
    return prev[b.size()];
}

std::string nearest_name(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    std::size_t best_d = static_cast<std::size_t>(-1);
    for (const std::string& c : candidates) {
        const std::size_t d = edit_distance(c, word);
        // Strict, so the earliest candidate wins a tie.
        if (d < best_d) {
            best_d = d;
            best = c;
        }
    }
    return best;
}

std::string close_name(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string best = nearest_name(word, candidates);
    // "--throttle" has 8 letters, so 8 / 3 = 2 edits pass; min turns the npos of a name without
    // letters into 0 letters.
    const std::size_t letters = best.size() - std::min(best.find_first_not_of('-'), best.size());
    return best.empty() || edit_distance(word, best) > std::max<std::size_t>(1, letters / 3) ? std::string() : best;
}

std::string did_you_mean(const std::string& word, const std::vector<std::string>& names) {
    return "; did you mean " + nearest_name(word, names) + "?";
}

std::string did_you_mean_close(const std::string& word, const std::vector<std::string>& names) {
    const std::string best = close_name(word, names);
    return best.empty() ? std::string() : "; did you mean " + best + "?";
}

}  // namespace ascent
