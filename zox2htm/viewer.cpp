#include "zox2htm/viewer.h"

#include <algorithm>
#include <cstring>

#include "zox2htm/article.h"
#include "zox2htm/export.h"
#include "zox2htm/marks.h"
#include "zox2htm/picture_view.h"
#include "zox2htm/status_line.h"

namespace zox2htm {

namespace {

constexpr uint8_t kEsc = 27;
constexpr int kCell = 8;  // the mouse driver's pixels per text cell
constexpr int kStartColumn = 40, kStartRow = 13;

void Redraw(const State& s, pc::Machine& m) {
  m.MouseHide();
  ShowView(s, m, s.Top);
  m.MouseShow();
}

// A held key must not run on after it is released.
void DiscardKeys(pc::Machine& m) {
  while (m.KeyPressed()) m.ReadKey();
}

// Shows the article left at the current HistoryLevel again, where it was
// left. A back step button hides the pointer here and waits after the parse;
// the right button has hidden it and waited already.
void GoBack(State& s, pc::Machine& m, bool backStep) {
  ClearMarks(s);
  s.StatusNote.clear();
  const HistoryEntry entry = s.History[static_cast<std::size_t>(s.HistoryLevel)];
  s.CurrentId = entry.ArticleId;
  if (backStep) m.MouseHide();
  ParseArticle(s, m, s.SourceName, s.CurrentId);
  if (backStep) m.Delay(100);
  s.Top = entry.Top;
  ShowView(s, m, s.Top);
  m.MouseShow();
  m.MouseSetPos(entry.PointerColumn * kCell, entry.PointerRow * kCell);
}

void Follow(State& s, pc::Machine& m, const ButtonRecord& b, int column, int row) {
  if (s.History.size() <= static_cast<std::size_t>(s.HistoryLevel))
    s.History.resize(static_cast<std::size_t>(s.HistoryLevel) + 1);
  s.History[static_cast<std::size_t>(s.HistoryLevel)] =
      HistoryEntry{s.Top, static_cast<uint16_t>(column), static_cast<uint16_t>(row), s.CurrentId};
  ClearMarks(s);
  ++s.HistoryLevel;
  m.MouseHide();
  s.CurrentId = "$" + b.Target;
  s.Title = b.Caption;
  s.Top = 0;
  m.MouseSetPos(kStartColumn * kCell, kStartRow * kCell);
  ParseArticle(s, m, s.SourceName, s.CurrentId);
  ShowView(s, m, 0);
  m.MouseShow();
  m.Delay(100);
}

enum class Click { None, Acted, Leave };

// The left button over a button's caption follows it or steps back.
Click PressButton(State& s, pc::Machine& m, int column, int row) {
  const std::size_t count = s.ButtonCount();
  for (std::size_t k = 0; k < count; ++k) {
    const ButtonRecord& b = s.ButtonTable[k];
    if (b.Row != s.Top + row + 1 || column < b.Column - 1 || column > b.Column + b.Width - 2) continue;
    if (!b.Target.empty() && b.Target[0] == '|') {
      // A back step of N levels; one that leads to no stored view (0, a
      // negative count, not a number) does nothing, one past the start
      // article ends the viewer as reaching level 0 does.
      std::optional<int32_t> n = ReadNumber(std::string_view(b.Target).substr(1));
      if (!n || *n <= 0) return Click::Acted;
      if (*n >= s.HistoryLevel) {
        s.HistoryLevel = 0;
        return Click::Leave;
      }
      s.HistoryLevel -= *n;
      GoBack(s, m, true);
    } else {
      const ButtonRecord followed = b;  // the table is replaced by the parse
      s.StatusNote.clear();
      // A picture is shown over the view, which stays; one that cannot be
      // shown leaves a note and the button is followed as before.
      if (!ShowPictureOf(s, m, followed.Target)) Follow(s, m, followed, column, row);
    }
    // The table now holds another article's buttons, and the pointer may be
    // over a row of them: the press acts once, however long it is held.
    m.MousePressUsed();
    return Click::Acted;
  }
  return Click::None;
}

void MarkAndShow(State& s, pc::Machine& m, int r) {
  MarkRow(s, r);
  Redraw(s, m);
}

void UnmarkAndShow(State& s, pc::Machine& m, int r) {
  UnmarkRow(s, r);
  Redraw(s, m);
}

}  // namespace

void ShowView(const State& s, pc::Machine& m, int top) {
  top = std::clamp(top, 0, kBufferRows - kViewRows);
  std::memcpy(m.text.data(), s.ScreenBuffer.data() + top * kRowBytes, kViewBytes);
}

void ViewerLoop(State& s, pc::Machine& m) {
  for (;;) {
    m.SetStatus(ViewerStatus(s));
    int px = 0, py = 0;
    uint8_t buttons = 0;
    m.MouseRead(px, py, buttons);
    const int column = px / kCell, row = py / kCell;
    const int r = s.Top + row + 1;  // the row under the pointer

    if (buttons & pc::kRight) {
      m.MousePressUsed();  // held on, it does not go back again
      m.MouseHide();
      m.Delay(100);
      if (--s.HistoryLevel <= 0) return;
      GoBack(s, m, false);
    }

    if ((buttons & pc::kMiddle) && s.IsMarked(r)) UnmarkAndShow(s, m, r);

    if (buttons & pc::kLeft) {
      Click click = PressButton(s, m, column, row);
      if (click == Click::Leave) return;
      const int under = s.Top + row + 1;
      if (click == Click::None && under >= 1 && under <= kBufferRows && !s.IsMarked(under)) MarkAndShow(s, m, under);
    }

    if (m.KeyPressed()) {
      uint8_t k = m.ReadKey();
      if (k == 0) k = m.ReadKey();  // an extended key: its scan code is the key
      s.LastKey = k;
    }
    // The scan codes of Home, End, Page Down, Page Up, Down and Up are the
    // characters G, O, Q, I, P and H, so those letters act the same.
    uint8_t& key = s.LastKey;
    auto take = [&key](uint8_t k) {
      if (key != k) return false;
      key = kNoKey;
      return true;
    };
    if (take(' ')) {
      s.ExportedPictures = -1;
      ExportArticle(s, m);
      ShowView(s, m, s.Top);
      if (s.ExportedPictures >= 0) s.StatusNote = ExportNote(s);
    }
    if (take(pc::kScanHome)) {
      s.Top = 0;
      Redraw(s, m);
    }
    if (take(pc::kScanEnd)) {
      s.Top = static_cast<int16_t>(std::max(s.MaxTop - 1, 0));
      Redraw(s, m);
    }
    if (take(pc::kScanPgDn)) {
      s.Top = static_cast<int16_t>(std::min(s.Top + kViewRows, static_cast<int>(s.MaxTop)));
      Redraw(s, m);
      DiscardKeys(m);
    }
    if (take(pc::kScanPgUp)) {
      s.Top = static_cast<int16_t>(std::max(s.Top - kViewRows, 0));
      Redraw(s, m);
      DiscardKeys(m);
    }
    if (take(pc::kScanDown) || row == kViewRows - 1) {
      if (s.Top < s.MaxTop - 1 && s.MaxTop != 0) {
        m.Delay(25);
        ++s.Top;
        Redraw(s, m);
        DiscardKeys(m);
      }
    }
    if (take(pc::kScanUp) || row == 0) {
      if (s.Top > 0) {
        m.Delay(25);
        --s.Top;
        Redraw(s, m);
        DiscardKeys(m);
      }
    }
    if (take(kEsc)) return;
  }
}

}  // namespace zox2htm
