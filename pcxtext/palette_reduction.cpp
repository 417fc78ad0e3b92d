#include "pcxtext/palette_reduction.h"

#include <cstdlib>
#include <string>

namespace pcxtext {

void BuildCandidateTable(CandidateTable& table) {
  for (int s = 0; s < 4; ++s) {
    for (int c = 0; c < 128; ++c) {
      const Rgb& back = kTextPalette[static_cast<std::size_t>(c / 16)];
      const Rgb& fore = kTextPalette[static_cast<std::size_t>(c % 16)];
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

uint16_t ClosestCandidate(const CandidateTable& table, const Rgb& colour) {
  // The full block in white (399) passes for every colour, so one is always found.
  uint16_t best = 0;
  int bestScore = 256;
  for (int n = 0; n < kCandidates; ++n) {
    const Rgb& mix = table[static_cast<std::size_t>(n)];
    bool accepted = true;
    int score = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      int have = mix[k], want = colour[k];
      if (have < want - 30) accepted = false;
      score += std::abs(have - want);
    }
    if (accepted && score < bestScore) {  // strictly lower: ties keep the first
      best = static_cast<uint16_t>(n);
      bestScore = score;
    }
  }
  return best;
}

void MapPalette(const CandidateTable& table, const PcxPalette& palette, CellMap& map) {
  for (std::size_t i = 0; i < 256; ++i) map[i] = ClosestCandidate(table, palette[i]);
}

void BuildCellMap(pc::Machine& m, const CandidateTable& table, const PcxPalette& palette, CellMap& map) {
  m.TextColor(9);
  m.GotoXY(1, 1);
  m.Write("Please wait while calculating the new palette!");
  m.TextColor(3);
  m.GotoXY(1, 2);
  m.Write(std::string(64, '\xF9'));
  m.TextColor(9);
  for (int i = 0; i < 256; ++i) {
    m.GotoXY(i / 4 + 1, 2);
    m.Write("\xFE");
    map[static_cast<std::size_t>(i)] = ClosestCandidate(table, palette[static_cast<std::size_t>(i)]);
  }
}

Cell CandidateCell(uint16_t candidate) {
  return Cell{kShadeCharacters[(candidate / 128) & 3], static_cast<uint8_t>(candidate % 128)};
}

}  // namespace pcxtext
