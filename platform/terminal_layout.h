// Where the machine's screen lies on a terminal of a given size. The drawing
// and the reading of the pointer both ask here, so that a cell on the
// terminal and a place on the screen always mean each other.
#pragma once

namespace pc {

// A picture drawn in half blocks: each terminal cell shows two pixels, one
// above the other, so a half cell is about square.
struct PictureFit {
  int Cols = 0;      // terminal columns the picture takes, from the left edge
  int HalfRows = 0;  // half cells it takes, from the top edge
  int Lines() const { return (HalfRows + 1) / 2; }
};

// The whole picture as large as a terminal of `termCols` x `termLines` holds,
// keeping the shape `aspectW` : `aspectH`.
PictureFit FitPicture(int termCols, int termLines, int aspectW, int aspectH);

// Mode 13h: 320 x 200 pixels shown with the 4:3 shape of the monitor.
PictureFit FitMode13(int termCols, int termLines);

// The mouse driver's pixel (0..639 across, 0..199 down, as in mode 13h) under
// terminal cell `col`, `row` of a picture drawn with `fit`.
void Mode13Pointer(const PictureFit& fit, int col, int row, int& x, int& y);

// The part of a text screen of `screenRows` x 80 that the terminal shows:
// all of it when it fits, else a window that moves over it. Below a screen
// that fits, one spare row holds the status line when it is wanted.
struct TextLayout {
  int Rows = 0, Cols = 0;  // window size in cells (at most the screen's)
  bool Window = false;     // the terminal is smaller than the screen
  int StatusRow = -1;      // terminal row of the status line; -1 none
};
TextLayout LayOutText(int termCols, int termLines, int screenRows, bool status);

// Moves a window origin `origin` over a length `length` of which `visible`
// show, so that position `pos` is inside it.
int FollowInWindow(int origin, int visible, int length, int pos);

}  // namespace pc
