#include "platform/terminal_layout.h"

#include <algorithm>

#include "platform/pc.h"

namespace pc {

PictureFit FitPicture(int termCols, int termLines, int aspectW, int aspectH) {
  PictureFit f;
  if (termCols <= 0 || termLines <= 0 || aspectW <= 0 || aspectH <= 0) return f;
  f.Cols = termCols;
  f.HalfRows = std::max(1, (f.Cols * aspectH + aspectW / 2) / aspectW);
  if (f.HalfRows > 2 * termLines) {
    f.HalfRows = 2 * termLines;
    f.Cols = std::clamp((f.HalfRows * aspectW + aspectH / 2) / aspectH, 1, termCols);
  }
  return f;
}

PictureFit FitMode13(int termCols, int termLines) {
  // No more columns than pixels across: a wider terminal shows it at full width.
  return FitPicture(std::min(termCols, kGfxWidth), termLines, 4, 3);
}

void Mode13Pointer(const PictureFit& fit, int col, int row, int& x, int& y) {
  const int w = std::max(fit.Cols, 1), h = std::max(fit.HalfRows, 1);
  // The middle of the cell, so that the picture's last column reaches the right edge.
  x = std::clamp((2 * col + 1) * 640 / (2 * w), 0, 639);
  y = std::clamp((4 * row + 2) * kGfxHeight / (2 * h), 0, kGfxHeight - 1);
}

TextLayout LayOutText(int termCols, int termLines, int screenRows, bool status) {
  TextLayout l;
  l.Rows = std::clamp(termLines, 0, screenRows);
  l.Cols = std::clamp(termCols, 0, kColumns);
  l.Window = termLines < screenRows || termCols < kColumns;
  if (status && termLines > screenRows && termCols > 0) l.StatusRow = screenRows;
  return l;
}

int FollowInWindow(int origin, int visible, int length, int pos) {
  if (visible <= 0 || visible >= length) return 0;
  if (pos < origin) origin = pos;
  if (pos >= origin + visible) origin = pos - visible + 1;
  return std::clamp(origin, 0, length - visible);
}

}  // namespace pc
