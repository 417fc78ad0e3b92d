/*
 * Saves a row's cells in its mark entry before painting it, so that unmarking can copy them back.
 */
#include "zox2htm/marks.h"

#include <cstring>

namespace zox2htm {

void MarkRow(State& s, int r) {
  MarkEntry& e = s.MarkTable[static_cast<std::size_t>(r)];
  // A second save would overwrite the row's own cells with painted ones.
  if (e.Marked) return;
  uint8_t* cells = s.Row(r);
  std::memcpy(e.SavedRow.data(), cells, kRowBytes);
  e.Marked = 1;
  for (int c = 0; c < 80; ++c) cells[c * 2 + 1] = kMarkAttr;
}

void UnmarkRow(State& s, int r) {
  MarkEntry& e = s.MarkTable[static_cast<std::size_t>(r)];
  e.Marked = 0;
  std::memcpy(s.Row(r), e.SavedRow.data(), kRowBytes);
}

void ClearMarks(State& s) {
  for (MarkEntry& e : s.MarkTable) e.Marked = 0;
}

}  // namespace zox2htm
