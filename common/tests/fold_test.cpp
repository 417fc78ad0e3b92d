// The search fold: every letter of the code page that has a plain form
// folds to it, case and all, and nothing else changes.
#include <gtest/gtest.h>

#include "common/codepage.h"
#include "common/fold.h"

namespace {

TEST(Fold, LettersLoseCaseAndDiacritics) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"Česká písmena", "ceska pismena"},
      {"ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY", "zlutoucky kun upel dabelske ody"},
      {"Ärger über Öl, Ĺ ľ Ŕ ŕ", "arger uber ol, l l r r"},
      {"0-9 $BEGIN ß ÷ ×", "0-9 $begin ß ÷ ×"},  // no plain letter: as it is
      {"\xFF\xC4 broken", "\xFF\xC4 broken"},    // bytes that are no UTF-8 stay
  };
  for (const auto& c : cases) EXPECT_EQ(fold::Text(c.In), c.Out) << c.In;
}

// Every character the code page shows folds to itself or to a plain small
// letter, so that a search typed without diacritics finds any of them.
TEST(Fold, CodePageLettersFoldToPlainLetters) {
  int folded = 0;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = cp::kKamenickyToUnicode[b];
    const char32_t f = fold::Letter(c);
    if (f == c) continue;
    EXPECT_TRUE(f >= 'a' && f <= 'z') << b;
    ++folded;
  }
  EXPECT_GE(folded, 26 + 30);  // A to Z and the Czech and Slovak letters at least
}

// The code page's bytes fold as their characters do, to ASCII letters.
TEST(Fold, CodePageBytesFoldAsTheirCharacters) {
  for (int b = 0; b < 256; ++b) {
    const char32_t c = cp::kKamenickyToUnicode[b];
    const unsigned char f = fold::Byte(static_cast<unsigned char>(b));
    EXPECT_EQ(f == b ? c : char32_t{f}, fold::Letter(c)) << b;
  }
  // "ČLÁNEK" and "článek" in the code page.
  EXPECT_EQ(fold::Bytes("\x80L\x8FNEK \x87l\xA0nek"), "clanek clanek");
}

}  // namespace
