// The renderer: one article of the source text becomes rows of text-mode
// cells, its button table and its scroll limit.
#pragma once

#include <string>
#include <string_view>

#include "zox2htm/markup.h"
#include "zox2htm/state.h"

namespace pc {
class Machine;
}

namespace zox2htm {

// Finds the line `articleId` in `fileName` and renders the article after it
// into s.ScreenBuffer, s.ButtonTable and s.MaxTop, replacing them. Every
// failure ends the program: a missing file, a missing article, a broken
// button line and an article without an end stop with their message and exit
// code 1 (rt::Halt); a bad number in "$EXPBIN" is run-time error 106.
void ParseArticle(State& s, const std::string& fileName, const std::string& articleId);

// The same, and clears the 4000 bytes of the text screen to zeros first, as
// the viewer's parse does.
void ParseArticle(State& s, pc::Machine& m, const std::string& fileName, const std::string& articleId);

// The messages of the renderer's failures, bytes of the code page (and
// BrokenButtonMessage of the markup's reading).
std::string MissingSourceMessage();
std::string MissingArticleMessage(std::string_view articleId);
std::string NoEndMessage();

}  // namespace zox2htm
