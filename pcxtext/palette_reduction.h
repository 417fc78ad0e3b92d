// Which text cell stands for each colour of the picture: the 512 colours a
// cell shows from a distance (shade character, foreground over background),
// and the closest of them for every palette entry.
#pragma once

#include <array>
#include <cstdint>

#include "pcxtext/pcx_reader.h"
#include "pcxtext/text_palette.h"
#include "platform/pc.h"

namespace pcxtext {

constexpr int kCandidates = 512;

// Candidate n = 128 * shade + 16 * background + foreground; entry n holds the
// colour that cell mixes to.
using CandidateTable = std::array<Rgb, kCandidates>;
// One candidate index per palette index.
using CellMap = std::array<uint16_t, 256>;

struct Cell {
  uint8_t Character;
  uint8_t Attribute;
};

// The shade characters: light, medium, dark shade, full block.
inline constexpr std::array<uint8_t, 4> kShadeCharacters = {0xB0, 0xB1, 0xB2, 0xDB};

void BuildCandidateTable(CandidateTable& table);

// The candidate closest to `colour`: among those no darker than 30 below it
// in any component, the lowest sum of absolute differences; on a tie the
// lowest index.
uint16_t ClosestCandidate(const CandidateTable& table, const Rgb& colour);

// Fills the map for the whole palette, with no screen output.
void MapPalette(const CandidateTable& table, const PcxPalette& palette, CellMap& map);
// The same for the palette entries marked in `wanted` only (those a view
// shows); the others keep what they held.
using ColourSet = std::array<bool, 256>;
void MapPaletteEntries(const CandidateTable& table, const PcxPalette& palette, const ColourSet& wanted, CellMap& map);

// MapPalette under the progress row on the text screen (80 x 50 mode).
void BuildCellMap(pc::Machine& m, const CandidateTable& table, const PcxPalette& palette, CellMap& map);

Cell CandidateCell(uint16_t candidate);
inline Cell CellFor(const CellMap& map, uint8_t index) { return CandidateCell(map[index]); }

}  // namespace pcxtext
