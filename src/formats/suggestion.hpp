#pragma once
// "Did you mean" for a name that the program does not know: the nearest of
// the names it does know, by edit distance.

#include <cstddef>
#include <string>
#include <vector>

namespace ascent {

// The least number of characters put in, taken out or changed to make one
// text the other.
std::size_t edit_distance(const std::string& a, const std::string& b);
// The nearest of `candidates` to `word` by edit distance.
std::string nearest_name(const std::string& word, const std::vector<std::string>& candidates);
// The nearest of `candidates` when it is within a third of its length of
// `word` (one edit for a short one; leading dashes are no letters), or "".
std::string close_name(const std::string& word, const std::vector<std::string>& candidates);

// "; did you mean X?" for the nearest of `names`.
std::string did_you_mean(const std::string& word, const std::vector<std::string>& names);
// The same for a close one only (close_name), or "".
std::string did_you_mean_close(const std::string& word, const std::vector<std::string>& names);

}  // namespace ascent
