#include "common/fold.h"

#include <gtest/gtest.h>

#include "common/codepage.h"

namespace {

// The code page's bytes of a UTF-8 word.
std::string CodePage(std::u32string_view word) {
  std::string out;
  for (char32_t c : word) out.push_back(static_cast<char>(cp::ByteOf(c)));
  return out;
}

TEST(FoldTest, WordsOfEveryCaseAndDiacriticFoldAlike) {
  const struct {
    std::u32string_view word;
    const char* folded;
  } cases[] = {
      {U"ČLÁNEK", "clanek"},
      {U"článek", "clanek"},
      {U"Žluťoučký kůň", "zlutoucky kun"},
      {U"ĎÁBELSKÉ ÓDY", "dabelske ody"},
      {U"ŘÍŠE ŇŮ", "rise nu"},
      {U"Ľubo Ĺ ŕ Ŕ", "lubo l r r"},
      {U"Ärger Öl Über", "arger ol uber"},
      {U"ô Ô ý Ý", "o o y y"},
      {U"Zóxel 6: 100%", "zoxel 6: 100%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fold::Bytes(CodePage(c.word)), c.folded);
    std::string viaCharacters;
    for (char32_t ch : c.word) viaCharacters.push_back(static_cast<char>(fold::Character(ch)));
    EXPECT_EQ(viaCharacters, c.folded);
  }
}

TEST(FoldTest, EveryLetterOfTheCodePageFoldsToAsciiAndNothingElseChanges) {
  for (int b = 0; b < 256; ++b) {
    const char32_t shown = cp::kKamenickyToUnicode[b];
    const uint8_t folded = fold::Byte(static_cast<uint8_t>(b));
    const bool latinLetter =
        (shown >= U'A' && shown <= U'Z') || (shown >= 0xC0 && shown <= 0x17F && shown != 0xD7 && shown != 0xF7);
    if (latinLetter && shown != U'ß') {
      EXPECT_TRUE(folded >= 'a' && folded <= 'z') << "byte " << b;
    } else if (!(shown >= U'a' && shown <= U'z')) {
      EXPECT_EQ(folded, b) << "byte " << b;
    }
  }
}

}  // namespace
