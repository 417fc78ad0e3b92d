#include "zox2htm/viewer.h"

#include <algorithm>
#include <cstring>

#include "zox2htm/article.h"
#include "zox2htm/export.h"
#include "zox2htm/marks.h"
#include "zox2htm/picture_view.h"
#include "zox2htm/search.h"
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
  s.ShownTitle = entry.ShownTitle;
  if (backStep) m.MouseHide();
  ParseArticle(s, m, s.SourceName, s.CurrentId);
  if (backStep) m.Delay(100);
  s.Top = entry.Top;
  ShowView(s, m, s.Top);
  m.MouseShow();
  m.MouseSetPos(entry.PointerColumn * kCell, entry.PointerRow * kCell);
}

// Keeps the view on show in the history, one level deeper than before.
void Remember(State& s, int column, int row) {
  if (s.History.size() <= static_cast<std::size_t>(s.HistoryLevel))
    s.History.resize(static_cast<std::size_t>(s.HistoryLevel) + 1);
  s.History[static_cast<std::size_t>(s.HistoryLevel)] =
      HistoryEntry{s.Top, static_cast<uint16_t>(column), static_cast<uint16_t>(row), s.CurrentId, s.ShownTitle};
  ClearMarks(s);
  ++s.HistoryLevel;
}

void Follow(State& s, pc::Machine& m, const ButtonRecord& b, int column, int row) {
  Remember(s, column, row);
  m.MouseHide();
  s.CurrentId = "$" + b.Target;
  s.Title = b.Caption;
  s.ShownTitle = b.Caption;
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

// The window over a terminal smaller than the screen shows the screen's last
// row (or its first) once the view has reached the article's end (or top),
// as the keys that went there ask.
void ShowTop(State& s, pc::Machine& m, int top, bool down) {
  s.Top = static_cast<int16_t>(top);
  Redraw(s, m);
  if (down && s.Top >= s.MaxTop - 1) m.RevealRow(kViewRows - 1);
  if (!down && s.Top == 0) m.RevealRow(0);
}

// The words to search for, typed on the screen's last row after `prompt`:
// Enter takes them, Esc (or nothing typed) gives nothing.
std::string ReadWords(State& s, pc::Machine& m, char prompt) {
  uint8_t* line = m.Text.data() + (kViewRows - 1) * kRowBytes;
  std::string words;
  m.MouseHide();
  m.SetCursorShape(6, 7);
  for (;;) {
    for (int c = 0; c < kRowBytes / 2; ++c) {
      const int k = c - 1;
      line[c * 2] = c == 0                               ? static_cast<uint8_t>(prompt)
                    : k < static_cast<int>(words.size()) ? static_cast<uint8_t>(words[static_cast<std::size_t>(k)])
                                                         : ' ';
      line[c * 2 + 1] = 0x70;
    }
    m.GotoXY(std::min(static_cast<int>(words.size()) + 2, kRowBytes / 2), kViewRows);
    m.RevealRow(kViewRows - 1);
    uint8_t k = m.ReadKey();
    if (k == 0) {
      m.ReadKey();  // an extended key types nothing
      continue;
    }
    if (k == '\r' || k == '\n') break;
    if (k == kEsc) {
      words.clear();
      break;
    }
    if (k == 8 || k == 127) {
      if (!words.empty()) words.pop_back();
    } else if (k >= ' ' && words.size() < kRowBytes / 2 - 2) {
      words.push_back(static_cast<char>(k));
    }
  }
  m.SetCursorShape(0x20, 0);
  ShowView(s, m, s.Top);
  m.MouseShow();
  return words;
}

// Moves to the next hit of the words searched for (or the one before), in
// this article or another, which then opens as a button's would, with the
// way back to where the search began.
void GoToHit(State& s, pc::Machine& m, bool forward) {
  const std::optional<SearchHit> hit = FindWords(s, s.SearchText, s.Hit, forward);
  if (!hit) {
    s.Hit = SearchHit{};
    s.StatusNote = "not found: " + s.SearchText;
    Redraw(s, m);
    return;
  }
  // Back in the article of the last hit, on the other side of it: the
  // search has gone round the issue.
  auto place = [](const SearchHit& h) { return h.Row * kRowBytes + h.Column; };
  const bool wrapped = !s.Hit.ArticleId.empty() && hit->ArticleId == s.Hit.ArticleId &&
                       (forward ? place(*hit) <= place(s.Hit) : place(*hit) >= place(s.Hit));
  s.StatusNote = (wrapped ? "round the issue: " : "found: ") + s.SearchText;
  s.Hit = *hit;
  if (hit->ArticleId != s.CurrentId) {
    int px = 0, py = 0;
    uint8_t buttons = 0;
    m.MouseRead(px, py, buttons);
    Remember(s, px / kCell, py / kCell);
    s.CurrentId = hit->ArticleId;
    s.ShownTitle.clear();
    m.MouseHide();
    ParseArticle(s, m, s.SourceName, s.CurrentId);
    m.MouseShow();
  }
  const bool inView = hit->Row > s.Top && hit->Row <= s.Top + kViewRows;
  if (!inView) s.Top = static_cast<int16_t>(std::clamp(hit->Row - 3, 0, static_cast<int>(s.MaxTop)));
  Redraw(s, m);
  m.RevealRow(hit->Row - s.Top - 1);
  m.RevealColumns(hit->Column, hit->Column + std::max(hit->Length, 1) - 1);
}

// The keys of the reader's mode beside the viewer's scrolling keys: a page
// with Space, f and b, searching, and q to quit. Gives true when the key
// ends the reading.
bool ReaderKey(uint8_t& key) {
  auto take = [&key](uint8_t k) {
    if (key != k) return false;
    key = kNoKey;
    return true;
  };
  if (take(' ') || take('f')) key = pc::kScanPgDn;
  else if (take('b')) key = pc::kScanPgUp;
  return take('q');
}

}  // namespace

void ShowView(const State& s, pc::Machine& m, int top) {
  top = std::clamp(top, 0, kBufferRows - kViewRows);
  std::memcpy(m.Text.data(), s.ScreenBuffer.data() + top * kRowBytes, kViewBytes);
  // The words a search found, in the colours turned round.
  const SearchHit& h = s.Hit;
  if (h.ArticleId != s.CurrentId || h.Row <= top || h.Row > top + kViewRows) return;
  uint8_t* row = m.Text.data() + (h.Row - top - 1) * kRowBytes;
  for (int c = h.Column; c < h.Column + h.Length && c < kRowBytes / 2; ++c) {
    const uint8_t at = row[c * 2 + 1];
    const uint8_t turned = static_cast<uint8_t>((at & 0x07) << 4 | (at >> 4 & 0x07));
    row[c * 2 + 1] = (turned >> 4) == (turned & 0x0F) ? 0x70 : turned;
  }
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

    if (!s.Reading && (buttons & pc::kMiddle) && s.IsMarked(r)) UnmarkAndShow(s, m, r);

    if (buttons & pc::kLeft) {
      Click click = PressButton(s, m, column, row);
      if (click == Click::Leave) return;
      const int under = s.Top + row + 1;
      if (!s.Reading && click == Click::None && under >= 1 && under <= kBufferRows && !s.IsMarked(under))
        MarkAndShow(s, m, under);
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
    if (s.Reading && ReaderKey(key)) return;
    if (take('/')) {
      const std::string words = ReadWords(s, m, '/');
      if (!words.empty()) {
        s.SearchText = words;
        s.Hit = SearchHit{};
        GoToHit(s, m, true);
      }
    }
    if (!s.SearchText.empty() && take('n')) GoToHit(s, m, true);
    if (!s.SearchText.empty() && take('N')) GoToHit(s, m, false);
    if (take(' ')) {
      s.ExportedPictures = -1;
      ExportArticle(s, m);
      ShowView(s, m, s.Top);
      if (s.ExportedPictures >= 0) s.StatusNote = ExportNote(s);
    }
    if (take(pc::kScanHome)) ShowTop(s, m, 0, false);
    if (take(pc::kScanEnd)) ShowTop(s, m, std::max(s.MaxTop - 1, 0), true);
    if (take(pc::kScanPgDn)) {
      ShowTop(s, m, std::min(s.Top + kViewRows, static_cast<int>(s.MaxTop)), true);
      DiscardKeys(m);
    }
    if (take(pc::kScanPgUp)) {
      ShowTop(s, m, std::max(s.Top - kViewRows, 0), false);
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
