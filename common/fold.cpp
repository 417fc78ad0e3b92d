/*
 * Folds text for searching, with Letter as the one rule behind both forms of text. UTF-8 is
 * decoded, folded and encoded again, while code page bytes go through a table built from Letter at
 * the first call.
 */
#include "common/fold.h"

#include <array>

#include "common/codepage.h"

namespace fold {

namespace {

// The plain letter of each character from U+00C0 to U+017F, "." where it is
// none (the signs among them, and letters such as the sharp s that have no
// plain form of one letter).
constexpr std::string_view kLatin =
    "aaaaaa.ceeeeiiii.nooooo..uuuuy..aaaaaa.ceeeeiiii.nooooo..uuuuy.y"
    "aaaaaaccccccccdd..eeeeeeeeeegggggggghh..iiiiiiiii...jjkk.llllll."
    "...nnnnnn...oooooo..rrrrrrsssssssstttt..uuuuuuuuuuuuwwyyyzzzzzz.";

}  // namespace

char32_t Letter(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  // U+010D has index 0x4D (77), where kLatin holds "c".
  if (c >= 0xC0 && c < 0xC0 + kLatin.size()) {
    const char plain = kLatin[c - 0xC0];
    if (plain != '.') return static_cast<char32_t>(plain);
  }
  return c;
}

std::string Text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A stray or cut-off lead byte is copied alone; the bound also keeps the loop below inside the
    // text.
    if (n == 0 || i + n > utf8.size()) {
      out += utf8[i++];
      continue;
    }
    // Keeps the lead byte's payload: for C4 8D, 0xC4 & 0x1F is 4, and 4 << 6 | 0x0D gives U+010D.
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(utf8[i + k]);
      ok = ok && (t >> 6) == 2;
      c = (c << 6) | (t & 0x3F);
    }
    if (!ok) {
      // Only one byte is passed over, since the next may start a valid character.
      out += utf8[i++];
      continue;
    }
    cp::AppendUtf8(out, Letter(c));
    i += n;
  }
  return out;
}

unsigned char Byte(unsigned char b) {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int k = 0; k < 256; ++k) {
      const char32_t shown = cp::kKamenickyToUnicode[k], plain = Letter(shown);
      // Testing for a change keeps 0x00, shown as a blank, from becoming 0x20.
      t[static_cast<std::size_t>(k)] = static_cast<unsigned char>(plain != shown && plain < 0x80 ? plain : k);
    }
    return t;
  }();
  return table[b];
}

std::string Bytes(std::string_view codePage) {
  // The length stays the same, so offsets in the result fit the original, which Text does not
  // promise.
  std::string out(codePage);
  for (char& c : out) c = static_cast<char>(Byte(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace fold
