/*
 * Checks the reduction of 6-bit palette colours to text cells: first the mixed colours of the
 * candidate table, then single colours worked out by hand, then the fast search against a slow one
 * written out here. The fixture builds the table before each of its tests, because each lookup
 * reads it. A candidate number is 128 times the shade, plus 16 times the background, plus the
 * foreground. The last test runs the whole mapping on a scripted machine and also reads the
 * progress row from text memory.
 */
#include "pcxtext/palette_reduction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/scripted_host.h"

namespace pcxtext {
namespace {

class ReductionTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildCandidateTable(table); }
  // A colour as the file holds it (8 bits), reduced as the loader does.
  uint16_t ForFileColour(int r, int g, int b) const {
    // The shift drops the low two bits, so 252 and 255 both become 63 and must land on the same
    // candidate.
    return ClosestCandidate(
        table, Rgb{static_cast<uint8_t>(r >> 2), static_cast<uint8_t>(g >> 2), static_cast<uint8_t>(b >> 2)});
  }
  CandidateTable table{};
};

TEST_F(ReductionTest, MixedColoursOfTheShades) {
  EXPECT_EQ(table[143], (Rgb{31, 31, 31}));                // medium shade, white on black
  // Candidate 68 is 16 * 4 + 4: with equal colours the shade makes no difference, and the lowest
  // shade comes first.
  EXPECT_EQ(table[68], (Rgb{42, 0, 0}));                   // light shade, red on red
  EXPECT_EQ(table[0 + 16 * 1 + 14], (Rgb{21, 21, 35}));    // light shade, yellow on blue: (2*T[b]+T[f])/3
  EXPECT_EQ(table[256 + 16 * 1 + 14], (Rgb{42, 42, 28}));  // dark shade: (T[b]+2*T[f])/3
  EXPECT_EQ(table[384 + 16 * 7 + 9], (Rgb{21, 21, 63}));   // full block: the background does not count
}

struct Edge {
  const char* Name;
  int R, G, B;  // file colour, 8 bits
  uint16_t Candidate;
  uint8_t Character, Attribute;
};

class EdgeTest : public ReductionTest, public ::testing::WithParamInterface<Edge> {};

TEST_P(EdgeTest, MapsToItsCell) {
  const Edge& e = GetParam();
  uint16_t n = ForFileColour(e.R, e.G, e.B);
  EXPECT_EQ(n, e.Candidate);
  Cell c = CandidateCell(n);
  EXPECT_EQ(c.Character, e.Character);
  EXPECT_EQ(c.Attribute, e.Attribute);
}

INSTANTIATE_TEST_SUITE_P(
    Palette, EdgeTest,
    ::testing::Values(Edge{"Black", 0, 0, 0, 0, 0xB0, 0x00}, Edge{"White", 255, 255, 255, 399, 0xDB, 0x0F},
                      Edge{"White252", 252, 252, 252, 399, 0xDB, 0x0F}, Edge{"MidGrey", 128, 128, 128, 143, 0xB1, 0x0F},
                      Edge{"PureRed", 255, 0, 0, 68, 0xB0, 0x44}, Edge{"PureYellow", 255, 255, 0, 398, 0xDB, 0x0E}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReductionTest, TextColoursMapToTheirFirstExactCell) {
  for (int k = 0; k < 16; ++k) {
    const Rgb& t = TextPalette[static_cast<std::size_t>(k)];
    // Colours below 8 are found as themselves on themselves, 16 * k + k. Dark grey (21, 21, 21) is
    // already met at 15, a light shade of white on black: 63 / 3 = 21. The other bright colours
    // cannot be backgrounds and need the full block.
    uint16_t want = k < 8 ? 17 * k : k == 8 ? 15 : 384 + k;
    EXPECT_EQ(ForFileColour(t[0] * 4, t[1] * 4, t[2] * 4), want) << "text colour " << k;
  }
}

// The rule in its plainest form: accept, score, keep the first lowest.
uint16_t PlainSearch(const CandidateTable& table, const Rgb& colour) {
  int best = -1, bestScore = 0;
  for (int n = 0; n < kCandidates; ++n) {
    const Rgb& mix = table[static_cast<std::size_t>(n)];
    bool accepted = true;
    int score = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Components promote to int, so a colour below 30 gives a negative bound that passes. A
      // component of 63 needs at least 33 in the mix.
      accepted = accepted && mix[k] >= colour[k] - 30;
      score += std::abs(mix[k] - colour[k]);
    }
    // The strict comparison leaves a tie with the lower number. White passes the bound for every
    // 6-bit colour, so best does not stay at -1.
    if (accepted && (best < 0 || score < bestScore)) {
      best = n;
      bestScore = score;
    }
  }
  return static_cast<uint16_t>(best);
}

TEST_F(ReductionTest, SameAsThePlainSearch) {
  // A grid over the whole colour cube and a spread of colours between its points.
  std::vector<Rgb> colours;
  for (int r = 0; r < 64; r += 3)
    for (int g = 0; g < 64; g += 3)
      for (int b = 0; b < 64; b += 3)
        colours.push_back(Rgb{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
  // The fixed seed repeats the same colours on each run.
  std::mt19937 rng(7);
  for (int i = 0; i < 6000; ++i)
    colours.push_back(
        Rgb{static_cast<uint8_t>(rng() & 63), static_cast<uint8_t>(rng() & 63), static_cast<uint8_t>(rng() & 63)});
  int mismatches = 0;
  for (std::size_t i = 0; i < colours.size(); i += 256) {
    PcxPalette palette{};
    // The 10648 grid points and 6000 random colours fill 65 palettes and 8 entries of another; its
    // other entries stay black and are compared too.
    for (std::size_t k = 0; k < 256 && i + k < colours.size(); ++k) palette[k] = colours[i + k];
    CellMap map{};
    MapPalette(table, palette, map);
    for (std::size_t k = 0; k < 256; ++k)
      if (map[k] != PlainSearch(table, palette[k]) && ++mismatches < 5)
        ADD_FAILURE() << int(palette[k][0]) << "," << int(palette[k][1]) << "," << int(palette[k][2]);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(CellMapTest, ProgressRowAndMap) {
  pc::ScriptedHost host{""};
  pc::Machine m{host};
  m.TextMode(50);
  CandidateTable table;
  BuildCandidateTable(table);
  PcxPalette palette{};
  palette[255] = Rgb{63, 63, 63};
  CellMap map{};
  // Entry 0 is expected to be 0, so a zeroed map would hide an entry that was never written.
  map.fill(0xFFFF);
  BuildCellMap(m, table, palette, map);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[255], 399);
  EXPECT_EQ(pc::ScreenText(m).substr(0, 47), "Please wait while calculating the new palette!\n");
  // The second row starts at byte 160, after 80 cells of character and attribute. The bar has 64
  // cells for 256 entries, and the cell after it must still be blank.
  for (int c = 0; c < 64; ++c) {
    EXPECT_EQ(m.Text[160 + 2 * c], 0xFE) << c;
    EXPECT_EQ(m.Text[160 + 2 * c + 1], 9) << c;
  }
  EXPECT_EQ(m.Text[160 + 2 * 64], ' ');
  EXPECT_EQ(m.Text[1], 9);
}

}  // namespace
}  // namespace pcxtext
