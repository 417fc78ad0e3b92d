// The interactive article viewer: 25 rows of the rendered article on the text
// screen, scrolling, buttons followed with the mouse, the history of the way
// back, searching for words, rows marked as headings, and the export on the
// space bar. In the reader's mode (s.Reading) no key writes a file and no
// click marks a row: Space, f and b page, q quits.
#pragma once

#include "platform/pc.h"
#include "zox2htm/state.h"

namespace zox2htm {

// Copies the 4000 bytes of rows top + 1 to top + 25 of s.ScreenBuffer to the
// start of the text screen, the words of a search's hit marked.
void ShowView(const State& s, pc::Machine& m, int top);

// Runs the viewer until the reader leaves it (Esc, the right button at depth
// 1, or a back step past the start article).
void ViewerLoop(State& s, pc::Machine& m);

}  // namespace zox2htm
