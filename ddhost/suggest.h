// "Did you mean": the known names closest to a mistyped one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeb::ddhost {

// Up to three candidates near `word` (the same name in another case first,
// then by edit distance, at most a third of the word's length and at least
// two edits), closest first.
std::vector<std::string> closest(std::string_view word, const std::vector<std::string>& candidates);

// "; did you mean 'a' or 'b'?" for the closest candidates, or "".
std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace zeb::ddhost
