#include "zoxtext/convert.h"

#include <gtest/gtest.h>

#include <string>

namespace zoxtext {
namespace {

std::string Back(const std::string& cp, FromUtf8Options options = {}) {
  auto r = FromUtf8(ToUtf8(cp).Text, options);
  EXPECT_TRUE(r) << r.Why();
  return r ? r->Bytes : std::string();
}

TEST(ConvertTest, EveryByteComesBackButThePairsThatShowOneCharacter) {
  for (int b = 0; b < 256; ++b) {
    if (b == 0x1A) continue;  // the end mark: see the Ctrl-Z test
    const std::string cp = std::string("a") + static_cast<char>(b) + "z\r\n";
    std::string want = cp;
    if (b == 0x15) want[1] = '\xAD';     // both show "§": the code page's own letter comes back
    if (b == '\n') want = "a\r\nz\r\n";  // a lone LF comes back as the CR LF line end
    EXPECT_EQ(Back(cp), want) << "byte " << b;
  }
  // All of them in one text, the end mark behind it.
  std::string all;
  for (int b = 0; b < 256; ++b)
    if (b != 0x1A) all.push_back(static_cast<char>(b));
  std::string want = all;
  want[0x15] = '\xAD';
  want.replace(0x0A, 1, "\r\n");
  EXPECT_EQ(Back(all + "\x1A", {.CtrlZ = true}), want + "\x1A");
}

TEST(ConvertTest, BytesBecomeTheCharactersTheScreenShows) {
  const struct {
    std::string Cp, Utf8;
  } cases[] = {
      {"\x01\x03\x0F", "☺♥☼"},                         // glyphs of the control bytes
      {"\xDB\xB0\xC4\xC9", "█░─╔"},                    // blocks and boxes
      {"\x80\x9F\xA9", "Čťř"},                         // letters
      {std::string("\0 ", 2), std::string("\0 ", 2)},  // 0x00 kept, not made a blank
      {"\x09\x1B\x7F\xFF", "○←⌂\u00A0"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(c.Cp).Text, c.Utf8) << c.Utf8;
}

TEST(ConvertTest, LineEnds) {
  EXPECT_EQ(ToUtf8("a\r\nb\rc\nd\r").Text, "a\nb\rc\nd\r");
  auto r = FromUtf8("a\nb\r\nc\rd\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Bytes, "a\r\nb\r\nc\rd\r\n");
}

TEST(ConvertTest, CtrlZEndsTheTextAndIsWrittenOnlyWhenAsked) {
  ToUtf8Result r = ToUtf8("ab\r\ncd\x1Azz\x1A");
  EXPECT_EQ(r.Text, "ab\ncd");
  ASSERT_TRUE(r.CtrlZ);
  EXPECT_EQ(r.CtrlZ->Line, 2u);
  EXPECT_EQ(r.CtrlZ->Column, 3u);
  EXPECT_EQ(r.BytesBehind, 3u);
  EXPECT_FALSE(ToUtf8("ab").CtrlZ);
  EXPECT_EQ(ToUtf8("ab\x1A").BytesBehind, 0u);

  EXPECT_EQ(FromUtf8("ab\n")->Bytes, "ab\r\n");
  EXPECT_EQ(FromUtf8("ab\n", {.CtrlZ = true})->Bytes, "ab\r\n\x1A");
}

TEST(ConvertTest, RefusalNamesLineAndColumn) {
  const struct {
    std::string Text, Why;
  } cases[] = {
      {"Vítejte\nv čísle €5", "line 2, column 9: the code page has no \"€\" (U+20AC)"},
      {"ab\r\ncd\xC3", "line 2, column 3: byte 0xC3 is no UTF-8"},
      {"\x82\x9F", "line 1, column 1: byte 0x82 is no UTF-8"},
      // The glyphs of the line ends and of Ctrl-Z: those bytes would cut the text.
      {"a → b", "line 1, column 3: the code page has no \"→\" (U+2192), its byte would end"},
      {"♪", "line 1, column 1: the code page has no \"♪\" (U+266A), its byte would end"},
      {"x\x1A", "line 1, column 2: the code page has no (U+001A), its byte would end"},
  };
  for (const auto& c : cases) {
    auto r = FromUtf8(c.Text);
    ASSERT_FALSE(r) << c.Text;
    EXPECT_EQ(r.Why().rfind(c.Why, 0), 0u) << r.Why();
  }
}

TEST(ConvertTest, ReplaceWritesAQuestionMarkAndCounts) {
  auto r = FromUtf8("€ a → ♪ Ž", {.Replace = true});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Bytes, "? a ? ? \x92");
  EXPECT_EQ(r->Replaced, 3u);
  EXPECT_FALSE(FromUtf8("a\xFF", {.Replace = true}));  // no UTF-8 stays refused
}

TEST(ConvertTest, ByteOrderMarkAtTheStartIsLeftOut) {
  EXPECT_EQ(FromUtf8("\xEF\xBB\xBF"
                     "ab")
                ->Bytes,
            "ab");
  EXPECT_FALSE(FromUtf8("a\xEF\xBB\xBF"));  // elsewhere it is a character the code page lacks
}

}  // namespace
}  // namespace zoxtext
