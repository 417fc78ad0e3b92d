// Rows marked as headings: a marked row keeps its own cells for the way back
// and shows white on grey until it is unmarked or another article opens.
#pragma once

#include <cstdint>

#include "zox2htm/state.h"

namespace zox2htm {

constexpr uint8_t kMarkAttr = 0x7F;  // white on grey

// Keeps the cells of row r (1 to 200) and paints it; a marked row stays as it is.
void MarkRow(State& s, int r);
// Gives row r its own cells back.
void UnmarkRow(State& s, int r);
// Forgets every mark (the rows keep what they show).
void ClearMarks(State& s);

}  // namespace zox2htm
