#include "common/utf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/codepage.h"

namespace {

std::string Sample() {
  std::ifstream in(ZOXEL_SOURCE_DIR "/samples/zoxel6.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ToUtf8(const std::string& cp) {
  std::string out;
  for (unsigned char b : cp) cp::AppendUtf8(out, b == '\r' || b == '\n' ? b : cp::kKamenickyToUnicode[b]);
  return out;
}

TEST(Utf8SourceTest, TheRuleOnTexts) {
  const struct {
    const char* Name;
    std::string Text;
    bool Utf8;
  } cases[] = {
      {"the sample", Sample(), false},
      {"its UTF-8 conversion", ToUtf8(Sample()), true},
      {"ASCII only", "$BEGIN\r\n||0|07 Zoxel\r\n", false},
      // Code page letters that happen to pair up into UTF-8 ("┬á" is C2 A0),
      // beside a letter that does not ("é" alone is 0x82).
      {"pairs and a code page letter", "\xC2\xA0 a \xC3\xA1 \x82", false},
      {"only pairs: taken for UTF-8", "\xC2\xA0 a \xC3\xA1", true},
      {"a C1 control in UTF-8", "\xC2\x85 \xC3\xA1", false},
      {"cut off at the end", "\xC3\xA1 \xC5", false},
      {"an overlong form", "\xC3\xA1 \xC0\x80", false},
      {"behind the Ctrl-Z nothing counts", "\xC3\xA1\x1A\x82\x82", true},
      {"before it the code page decides", "\x82\x1A\xC3\xA1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::LooksLikeUtf8(c.Text), c.Utf8) << c.Name;
    // Fed a byte at a time, the same answer.
    utf8::SourceCheck check;
    for (char b : c.Text) check.Feed(std::string_view(&b, 1));
    EXPECT_EQ(check.LooksLikeUtf8(), c.Utf8) << c.Name << ", a byte at a time";
  }
}

TEST(CodePageTest, ByteOfInvertsTheTable) {
  for (int b = 1; b < 256; ++b) {
    const int want = b == 0x15 ? 0xAD : b;  // "§" twice: the letter of the upper half
    const char32_t c = b < 0x80 && b != 0x7F && b >= 0x20 ? static_cast<char32_t>(b) : cp::kKamenickyToUnicode[b];
    EXPECT_EQ(cp::ByteOf(c), want) << b;
  }
  EXPECT_EQ(cp::ByteOf(U'\0'), 0);
  EXPECT_EQ(cp::ByteOf(U' '), 0x20);
  EXPECT_EQ(cp::ByteOf(U'\t'), 0x09);
  EXPECT_EQ(cp::ByteOf(U'€'), -1);
}

}  // namespace
