// The text screen on the terminal: one terminal cell per screen cell, the
// code page as Unicode, the 16 colours (or 8 and bold), the pointer as its
// cell in inverted colours, and the hardware cursor. A terminal smaller than
// the screen shows a window over it that follows the pointer and the cursor;
// a terminal with a spare row below the screen shows the status line there.
#include <algorithm>
#include <cstdio>

#include <ncurses.h>

#include "common/codepage.h"
#include "platform/terminal_host.h"
#include "platform/terminal_host_internal.h"

namespace pc {

namespace {

// The longest of the notices that fits in `cols` columns; empty when none does.
std::string SmallTerminalNotice(int cols, int lines, int screenRows) {
  char text[5][128];
  std::snprintf(text[0], sizeof text[0],
                " Terminal %d x %d is smaller than the 80 x %d screen: move the mouse to an edge to see the rest ",
                cols, lines, screenRows);
  std::snprintf(text[1], sizeof text[1], " Screen 80 x %d: move the mouse to an edge to see the rest ", screenRows);
  std::snprintf(text[2], sizeof text[2], " Move the mouse to an edge to see more ");
  std::snprintf(text[3], sizeof text[3], " Mouse to an edge ");
  std::snprintf(text[4], sizeof text[4], " 80 x %d ", screenRows);
  for (const char* t : text)
    if (static_cast<int>(std::char_traits<char>::length(t)) <= cols) return t;
  return {};
}

}  // namespace

int TerminalHost::ColourPair(int fg, int bg) const {
  if (pairScheme_ == 16) return 1 + fg * 8 + bg;
  fg &= 7;
  if (fg == 7 && bg == 7) fg = 0;  // no pair left for it; the cell shows only its background
  return 1 + fg * 8 + bg;
}

// Moves the window: a step while the pointer rests on its edge on the
// terminal, and as far as needed to show the pointer or the cursor when the
// program has moved them.
void TerminalHost::FollowPointer(Machine& m, const TextLayout& lay) {
  const int maxTop = m.Rows - lay.Rows, maxLeft = kColumns - lay.Cols;
  if (!lay.Window) {
    winTop_ = winLeft_ = 0;
    return;
  }
  const uint64_t now = terminal::NowMs();
  if (termRow_ >= 0 && now - lastWindowStepMs_ >= static_cast<uint64_t>(opt_.WindowStepMs)) {
    int dy = 0, dx = 0;
    if (maxTop > 0 && termRow_ >= lay.Rows - 1 && winTop_ < maxTop) dy = 1;
    if (maxTop > 0 && termRow_ == 0 && winTop_ > 0) dy = -1;
    if (maxLeft > 0 && termCol_ >= lay.Cols - 1 && winLeft_ < maxLeft) dx = 1;
    if (maxLeft > 0 && termCol_ == 0 && winLeft_ > 0) dx = -1;
    if (dy != 0 || dx != 0) {
      winTop_ += dy;
      winLeft_ += dx;
      lastWindowStepMs_ = now;
      // The pointer stays on its terminal cell, so it is over another screen cell now.
      m.Deliver(Machine::Input::MouseAt(std::min(winLeft_ + termCol_, kColumns - 1) * 8,
                                        std::min(winTop_ + termRow_, m.Rows - 1) * 8, m.MouseButtonsHeld()));
    }
  }
  const int pointer = (m.MouseY() / 8) * 256 + m.MouseX() / 8;
  if (m.PointerVisible() && pointer != followedPointer_) {
    winTop_ = FollowInWindow(winTop_, lay.Rows, m.Rows, m.MouseY() / 8);
    winLeft_ = FollowInWindow(winLeft_, lay.Cols, kColumns, m.MouseX() / 8);
  }
  followedPointer_ = pointer;
  const int cursor = m.CursorY * 256 + m.CursorX;
  if (m.CursorVisible() && cursor != followedCursor_) {
    winTop_ = FollowInWindow(winTop_, lay.Rows, m.Rows, m.CursorY);
    winLeft_ = FollowInWindow(winLeft_, lay.Cols, kColumns, m.CursorX);
  }
  followedCursor_ = cursor;
  if (m.RevealCount() != followedReveal_) {
    followedReveal_ = m.RevealCount();
    winTop_ = FollowInWindow(winTop_, lay.Rows, m.Rows, std::clamp(m.RevealedRow(), 0, m.Rows - 1));
  }
  if (m.RevealColumnsCount() != followedRevealColumns_) {
    followedRevealColumns_ = m.RevealColumnsCount();
    // The last column first, then the first, so that the first wins when
    // the span is wider than the window.
    const auto [first, last] = m.RevealedColumns();
    winLeft_ = FollowInWindow(winLeft_, lay.Cols, kColumns, std::clamp(last, 0, kColumns - 1));
    winLeft_ = FollowInWindow(winLeft_, lay.Cols, kColumns, std::clamp(first, 0, kColumns - 1));
  }
  winTop_ = std::clamp(winTop_, 0, std::max(maxTop, 0));
  winLeft_ = std::clamp(winLeft_, 0, std::max(maxLeft, 0));
}

void TerminalHost::PresentText(Machine& m) {
  const int rows = m.Rows;
  const TextLayout lay = LayOutText(cols_, lines_, rows, opt_.StatusLine);
  FollowPointer(m, lay);
  int px = -1, py = -1;
  if (m.PointerVisible()) {
    px = std::clamp(m.MouseX() / 8, 0, kColumns - 1);
    py = std::clamp(m.MouseY() / 8, 0, rows - 1);
  }
  bool changed = false;

  // The notice over the terminal's last row stays until the first input.
  const bool noticeWanted = lay.Window && !noticeDone_ && lines_ > 0;
  if (noticeShown_ && !noticeWanted) {
    for (int c = 0; c < cols_; ++c) shadow_[static_cast<std::size_t>((lines_ - 1) * cols_ + c)] = Cell{};
    wmove(stdscr, lines_ - 1, 0);
    wclrtoeol(stdscr);
    noticeShown_ = false;
    changed = true;
  }
  const int drawRows = noticeWanted && lines_ - 1 < lay.Rows ? lay.Rows - 1 : lay.Rows;

  for (int r = 0; r < drawRows; ++r) {
    const int sr = winTop_ + r;
    const uint8_t* row = m.Text.data() + sr * kRowBytes;
    for (int c = 0; c < lay.Cols; ++c) {
      const int sc = winLeft_ + c;
      uint8_t ch = row[sc * 2];
      uint8_t at = row[sc * 2 + 1];
      if (sc == px && sr == py) at ^= 0x77;  // the driver's text pointer: colours inverted
      Cell want{static_cast<uint32_t>(ch << 8 | at), 0};
      Cell& have = shadow_[static_cast<std::size_t>(r * cols_ + c)];
      if (have == want) continue;
      have = want;
      changed = true;
      int fg = at & 15, bg = (at >> 4) & 7;
      attr_t attrs = (at & 0x80) ? A_BLINK : A_NORMAL;
      wchar_t wc[2] = {static_cast<wchar_t>(cp::kKamenickyToUnicode[ch]), 0};
      short pair = 0;
      if (colours_) {
        if (!brightColours_ && fg >= 8) attrs |= A_BOLD;
        if (!brightColours_ && (fg & 7) == 7 && bg == 7) wc[0] = L' ';
        pair = static_cast<short>(ColourPair(fg, bg));
      } else if (bg != 0) {
        attrs |= A_REVERSE;
      }
      cchar_t cc;
      setcchar(&cc, wc, attrs, pair, nullptr);
      mvwadd_wch(stdscr, r, c, &cc);
    }
  }
  if (noticeWanted && !noticeShown_) {
    const std::string notice = SmallTerminalNotice(cols_, lines_, rows);
    wattrset(stdscr, A_REVERSE);
    mvwaddnstr(stdscr, lines_ - 1, 0, notice.c_str(), cols_);
    wattrset(stdscr, A_NORMAL);
    wclrtoeol(stdscr);
    noticeShown_ = true;
    changed = true;
  }
  if (lay.StatusRow >= 0 && (!statusDrawn_ || statusShown_ != m.Status())) {
    statusShown_ = m.Status();
    statusDrawn_ = true;
    DrawStatus(lay.StatusRow);
    changed = true;
  }

  int want = -1;
  const int cx = m.CursorX - winLeft_, cy = m.CursorY - winTop_;
  if (m.CursorVisible() && cx >= 0 && cy >= 0 && cx < lay.Cols && cy < drawRows) want = cy * 256 + cx;
  if (want != lastCursor_) {
    curs_set(want >= 0 ? 1 : 0);
    lastCursor_ = want;
    changed = true;
  }
  if (!changed) return;  // an unchanged screen sends nothing
  leaveok(stdscr, want < 0 ? TRUE : FALSE);
  if (want >= 0) wmove(stdscr, want / 256, want % 256);
  wrefresh(stdscr);
}

// The status text in reverse video across the terminal, code page bytes as
// Unicode (control bytes as their glyphs), cut at the terminal's edge.
void TerminalHost::DrawStatus(int row) {
  std::wstring line;
  for (unsigned char b : statusShown_) line.push_back(static_cast<wchar_t>(cp::kKamenickyToUnicode[b]));
  if (static_cast<int>(line.size()) > cols_) line.resize(static_cast<std::size_t>(cols_));
  wattrset(stdscr, A_REVERSE);
  mvwaddnwstr(stdscr, row, 0, line.c_str(), cols_);
  wattrset(stdscr, A_NORMAL);
  if (static_cast<int>(line.size()) < cols_) wclrtoeol(stdscr);
}

}  // namespace pc
