// Searching the issue for words: the articles in the order of the source
// text, each as the screen shows it, row by row, letters compared without
// case and diacritics.
#pragma once

#include <optional>
#include <string_view>

#include "zox2htm/state.h"

namespace zox2htm {

// The next place after `from` (or before it, going back) where the rows of
// an article hold `words` (code page bytes), going round the issue to the
// article it started in. `from` with an empty article starts at the top of
// s.CurrentId. Articles that cannot be shown are passed over. Nothing when no
// article holds the words.
std::optional<SearchHit> FindWords(const State& s, std::string_view words, const SearchHit& from, bool forward);

// Where in one rendered row of 80 cells `words` begins at or after column
// `from` (before column `from`, going back); -1 when not there.
int FindInRow(const uint8_t* row, std::string_view foldedWords, int from, bool forward);

}  // namespace zox2htm
