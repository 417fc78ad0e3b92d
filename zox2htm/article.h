// The magazine's article markup and its renderer: one article of the source
// text becomes rows of text-mode cells, its button table and its scroll limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zox2htm/state.h"

namespace pc {
class Machine;
}

namespace zox2htm {

// The directive lines that end an article, each followed by its operand
// lines, and what an id line followed by one of them makes of its section.
struct Directive {
  std::string_view line;
  int operands;
  SectionKind section;  // "$END" right after an id line: an empty article
};
// The directive `line` is, or nullptr.
const Directive* FindDirective(std::string_view line);

// Reads a code's text as a signed whole number, the way the markup's codes
// are read: leading blanks, an optional sign, then decimal digits or "$" and
// hexadecimal digits, and nothing else. Empty when the text is not a number
// (or does not fit in 32 bits).
std::optional<int32_t> ReadNumber(std::string_view text);

// Finds the line `articleId` in `fileName` and renders the article after it
// into s.ScreenBuffer, s.ButtonTable and s.MaxTop, replacing them. Every
// failure ends the program: a missing file, a missing article, a broken
// button line and an article without an end stop with their message and exit
// code 1 (rt::Halt); a bad number in "$EXPBIN" is run-time error 106.
void ParseArticle(State& s, const std::string& fileName, const std::string& articleId);

// The same, and clears the 4000 bytes of the text screen to zeros first, as
// the viewer's parse does.
void ParseArticle(State& s, pc::Machine& m, const std::string& fileName, const std::string& articleId);

// The messages of the renderer's failures, bytes of the code page.
std::string MissingSourceMessage();
std::string MissingArticleMessage(std::string_view articleId);
std::string BrokenButtonMessage(int lineNumber);
std::string NoEndMessage();

}  // namespace zox2htm
