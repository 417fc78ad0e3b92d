// The two text fonts: the rows the heading pictures rely on, and line
// characters whose strokes meet their neighbours' in both fonts.
#include "common/font.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(HeadingFont, TellingRowsAreExact) {
  struct Glyph {
    uint8_t Ch;
    std::array<uint8_t, 16> Rows;
  };
  const Glyph telling[] = {
      {0x20, {}},
      {0x41, {0x00, 0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00}},
      {0x87, {0x00, 0x00, 0x00, 0x44, 0x38, 0x00, 0x7C, 0xC6, 0xC2, 0xC0, 0xC0, 0xC0, 0xC6, 0x7C, 0x00, 0x00}},
      {0xB0, {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44}},
      {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0xFE, {0x00, 0x00, 0x00, 0x00, 0x00, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Glyph& g : telling)
    for (int r = 0; r < 16; ++r) EXPECT_EQ(font::GlyphRow(g.Ch, r), g.Rows[r]) << std::hex << int(g.Ch) << " row " << r;
}

// The first and the last row a glyph sets.
std::pair<int, int> InkRows(uint8_t ch) {
  int first = -1, last = -1;
  for (int r = 0; r < 16; ++r)
    if (font::GlyphRow(ch, r)) {
      if (first < 0) first = r;
      last = r;
    }
  return {first, last};
}

// The letters and digits share the telling rows' proportions, so that "A"
// and "č" sit among them: capitals and digits from row 3, small letters from
// row 6, all standing on row 13, descenders below it.
TEST(HeadingFont, LettersStandWhereTheTellingRowsStand) {
  const std::string x = "acegmnopqrsuvwxyz";
  const std::string descending = "Qgjpqy";
  std::string all = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (char c : all) {
    const auto [first, last] = InkRows(static_cast<uint8_t>(c));
    EXPECT_EQ(first, x.find(c) != std::string::npos ? 6 : 3) << c;
    EXPECT_EQ(last, descending.find(c) != std::string::npos ? 15 : 13) << c;
  }
}

// Where a glyph touches the edges of its cell: the rows set in the left and
// the right column, the columns set in the top and the bottom row.
struct Edges {
  std::set<int> Left, Right, Top, Bottom;
};

Edges EdgesOf(const font::Font& f, uint8_t ch) {
  Edges e;
  for (int r = 0; r < f.Height; ++r) {
    if (f.Row(ch, r) & 0x80) e.Left.insert(r);
    if (f.Row(ch, r) & 0x01) e.Right.insert(r);
  }
  for (int c = 0; c < 8; ++c) {
    if (f.Row(ch, 0) & (0x80 >> c)) e.Top.insert(c);
    if (f.Row(ch, f.Height - 1) & (0x80 >> c)) e.Bottom.insert(c);
  }
  return e;
}

// Every line character 0xB3 to 0xDA leaves its cell only where a single line
// (as in 0xC4 and 0xB3) or a double line (as in 0xCD and 0xBA) does, so
// that it meets the characters beside it. At least one of each kind of join
// appears, so a font whose doubles came out single fails.
TEST(Fonts, LineCharactersMeetTheirNeighbours) {
  for (const font::Font& f : {font::kFont8x16, font::kFont8x8}) {
    SCOPED_TRACE(f.Height);
    const Edges single = EdgesOf(f, 0xC4), vsingle = EdgesOf(f, 0xB3);
    const Edges dbl = EdgesOf(f, 0xCD), vdbl = EdgesOf(f, 0xBA);
    ASSERT_EQ(single.Left.size(), 1u);
    ASSERT_EQ(dbl.Left.size(), 2u);
    ASSERT_EQ(vsingle.Top.size(), 2u);  // one stroke two pixels wide
    ASSERT_EQ(vdbl.Top.size(), 4u);
    std::set<std::vector<int>> seen;
    auto check = [&](const std::set<int>& got, const std::set<int>& one, const std::set<int>& two, int ch) {
      EXPECT_TRUE(got.empty() || got == one || got == two) << std::hex << ch;
      seen.insert(std::vector<int>(got.begin(), got.end()));
    };
    for (int ch = 0xB3; ch <= 0xDA; ++ch) {
      const Edges e = EdgesOf(f, static_cast<uint8_t>(ch));
      check(e.Left, single.Left, dbl.Left, ch);
      check(e.Right, single.Left, dbl.Left, ch);
      check(e.Top, vsingle.Top, vdbl.Top, ch);
      check(e.Bottom, vsingle.Top, vdbl.Top, ch);
    }
    EXPECT_EQ(seen.size(), 5u);  // nothing, and the four line kinds
  }
}

}  // namespace
