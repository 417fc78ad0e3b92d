#include "pcxtext/palette_reduction.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace pcxtext {

void BuildCandidateTable(CandidateTable& table) {
  for (int s = 0; s < 4; ++s) {
    for (int c = 0; c < 128; ++c) {
      const Rgb& back = TextPalette[static_cast<std::size_t>(c / 16)];
      const Rgb& fore = TextPalette[static_cast<std::size_t>(c % 16)];
      Rgb& mix = table[static_cast<std::size_t>(128 * s + c)];
      for (std::size_t k = 0; k < 3; ++k) {
        int b = back[k], f = fore[k];
        switch (s) {
          case 0: mix[k] = static_cast<uint8_t>((2 * b + f) / 3); break;
          case 1: mix[k] = static_cast<uint8_t>((b + f) / 2); break;
          case 2: mix[k] = static_cast<uint8_t>((b + 2 * f) / 3); break;
          default: mix[k] = static_cast<uint8_t>(f); break;  // the full block hides the background
        }
      }
    }
  }
}

namespace {

// The candidate colours one component after the other, so that the search
// over all 512 is one straight loop that the compiler turns into vector code.
struct CandidateColumns {
  explicit CandidateColumns(const CandidateTable& table) {
    for (std::size_t n = 0; n < table.size(); ++n) {
      R[n] = table[n][0];
      G[n] = table[n][1];
      B[n] = table[n][2];
    }
  }
  std::array<int16_t, kCandidates> R, G, B;
};

uint16_t Closest(const CandidateColumns& cols, const Rgb& colour) {
  // Every candidate gets the key score * 512 + n, plus 2^20 when it is
  // refused: the lowest key is the accepted candidate of the lowest score,
  // and among equal scores the first. The full block in white (399) passes
  // for every colour, so the lowest key is always an accepted one.
  const int16_t r = colour[0], g = colour[1], b = colour[2];
  int32_t best = INT32_MAX;
  for (int n = 0; n < kCandidates; ++n) {
    const auto i = static_cast<std::size_t>(n);
    int16_t dr = static_cast<int16_t>(cols.R[i] - r);
    int16_t dg = static_cast<int16_t>(cols.G[i] - g);
    int16_t db = static_cast<int16_t>(cols.B[i] - b);
    int32_t score = std::abs(dr) + std::abs(dg) + std::abs(db);
    // No component may be darker than the colour's by more than 30; brighter is fine.
    int32_t refused = (dr < -30) | (dg < -30) | (db < -30);
    int32_t key = (refused << 20) + score * kCandidates + n;
    best = std::min(best, key);
  }
  return static_cast<uint16_t>(best % kCandidates);
}

}  // namespace

uint16_t ClosestCandidate(const CandidateTable& table, const Rgb& colour) {
  return Closest(CandidateColumns(table), colour);
}

void MapPalette(const CandidateTable& table, const PcxPalette& palette, CellMap& map) {
  ColourSet all;
  all.fill(true);
  MapPaletteEntries(table, palette, all, map);
}

void MapPaletteEntries(const CandidateTable& table, const PcxPalette& palette, const ColourSet& wanted, CellMap& map) {
  CandidateColumns cols(table);
  for (std::size_t i = 0; i < 256; ++i)
    if (wanted[i]) map[i] = Closest(cols, palette[i]);
}

void BuildCellMap(pc::Machine& m, const CandidateTable& table, const PcxPalette& palette, CellMap& map) {
  m.TextColor(9);
  m.GotoXY(1, 1);
  m.Write("Please wait while calculating the new palette!");
  m.TextColor(3);
  m.GotoXY(1, 2);
  m.Write(std::string(64, '\xF9'));
  m.TextColor(9);
  CandidateColumns cols(table);
  for (int i = 0; i < 256; ++i) {
    m.GotoXY(i / 4 + 1, 2);
    m.Write("\xFE");
    map[static_cast<std::size_t>(i)] = Closest(cols, palette[static_cast<std::size_t>(i)]);
  }
}

Cell CandidateCell(uint16_t candidate) {
  return Cell{kShadeCharacters[(candidate / 128) & 3], static_cast<uint8_t>(candidate % 128)};
}

}  // namespace pcxtext
