// The words of the article source text's markup, which every tool that reads
// it shares (zox2htm shows and exports it, colopt rewrites it): the directive
// lines that end an article, the numbers of its codes, and the kinds of
// section an id line opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace markup {

// What the first line after an id line makes of its section.
enum class SectionKind : uint8_t {
  Article,     // text to show (anything but the directives below)
  Picture,     // "$PIC": a picture section
  Animation,   // "$FLI"
  FileExport,  // "$EXPORT" or "$EXPBIN"
};

// The directive lines that end an article, each followed by its operand
// lines, and what an id line followed by one of them makes of its section.
struct Directive {
  std::string_view Line;
  int Operands;
  SectionKind Section;  // "$END" right after an id line: an empty article
};
// The directive `line` is, or nullptr.
const Directive* FindDirective(std::string_view line);

// Reads a code's text as a signed whole number, the way the markup's codes
// are read: leading blanks, an optional sign, then decimal digits or "$" and
// hexadecimal digits, and nothing else. Empty when the text is not a number
// (or does not fit in 32 bits).
std::optional<int32_t> ReadNumber(std::string_view text);

}  // namespace markup
