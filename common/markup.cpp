/*
 * Matches whole directive lines against a small table and turns a code's text into a 32-bit
 * number, reporting a miss in the return value.
 */
#include "common/markup.h"

namespace markup {

namespace {

constexpr Directive kDirectives[] = {
    {"$END", 0, SectionKind::Article},       {"$PIC", 1, SectionKind::Picture},
    {"$FLI", 1, SectionKind::Animation},     {"$EXPORT", 1, SectionKind::FileExport},
    {"$EXPBIN", 3, SectionKind::FileExport},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const Directive* FindDirective(std::string_view line) {
  // The comparison is exact: "$pic" or "$PIC " with a trailing blank gives nullptr.
  for (const Directive& d : kDirectives)
    if (line == d.Line) return &d;
  return nullptr;
}

std::optional<int32_t> ReadNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    int d = HexDigit(text[i]);
    // HexDigit accepts A to F in either base, so the second test is what refuses "1F" without a
    // "$".
    if (d < 0 || d >= base) return std::nullopt;
    value = value * base + d;
    // Tested after each digit, so value stays below 2^37 and cannot overflow 64 bits, however long
    // the text.
    if (value > (int64_t{1} << 32)) return std::nullopt;
  }
  if (negative) value = -value;
  // Hexadecimal reads as the 32-bit pattern it spells ($FFFFFFFF is -1).
  if (base == 16 && value > INT32_MAX && value <= UINT32_MAX) value -= int64_t{1} << 32;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace markup
