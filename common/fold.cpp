#include "common/fold.h"

#include <array>

#include "common/codepage.h"

namespace fold {

namespace {

// The Latin letters with diacritics of the code page and of Central European
// text beside it, each with its base letter.
struct Base {
  char32_t letter;
  char base;
};
constexpr Base kBases[] = {
    {U'á', 'a'}, {U'ä', 'a'}, {U'à', 'a'}, {U'â', 'a'}, {U'ą', 'a'}, {U'č', 'c'}, {U'ć', 'c'}, {U'ç', 'c'}, {U'ď', 'd'},
    {U'đ', 'd'}, {U'é', 'e'}, {U'ě', 'e'}, {U'ë', 'e'}, {U'è', 'e'}, {U'ê', 'e'}, {U'ę', 'e'}, {U'í', 'i'}, {U'ï', 'i'},
    {U'ì', 'i'}, {U'î', 'i'}, {U'ĺ', 'l'}, {U'ľ', 'l'}, {U'ł', 'l'}, {U'ň', 'n'}, {U'ń', 'n'}, {U'ñ', 'n'}, {U'ó', 'o'},
    {U'ô', 'o'}, {U'ö', 'o'}, {U'ò', 'o'}, {U'ő', 'o'}, {U'ŕ', 'r'}, {U'ř', 'r'}, {U'š', 's'}, {U'ś', 's'}, {U'ş', 's'},
    {U'ť', 't'}, {U'ţ', 't'}, {U'ú', 'u'}, {U'ů', 'u'}, {U'ü', 'u'}, {U'ù', 'u'}, {U'û', 'u'}, {U'ű', 'u'}, {U'ý', 'y'},
    {U'ÿ', 'y'}, {U'ž', 'z'}, {U'ź', 'z'}, {U'ż', 'z'},
};

// The lower-case letter of an upper-case one of the table's ranges: Latin-1's
// À to Þ (but ×) lie 0x20 below their small letters, Latin Extended-A pairs
// them as even and odd, from Ā to ľ and from Ł to ž one place later.
char32_t Lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return c + 1;
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;
  if (c == 0x178) return U'ÿ';
  if (c >= 0x179 && c <= 0x17E && c % 2 == 1) return c + 1;
  return c;
}

std::array<uint8_t, 256> ByteTable() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const char32_t shown = cp::kKamenickyToUnicode[b];
    const char32_t folded = Character(shown);
    const int to = folded == shown ? b : cp::ByteOf(folded);
    t[static_cast<std::size_t>(b)] = static_cast<uint8_t>(to >= 0 ? to : b);
  }
  return t;
}

}  // namespace

char32_t Character(char32_t c) {
  c = Lower(c);
  for (const Base& b : kBases)
    if (b.letter == c) return static_cast<char32_t>(b.base);
  return c;
}

uint8_t Byte(uint8_t b) {
  static const std::array<uint8_t, 256> table = ByteTable();
  return table[b];
}

std::string Bytes(std::string_view codePageText) {
  std::string out(codePageText);
  for (char& c : out) c = static_cast<char>(Byte(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace fold
