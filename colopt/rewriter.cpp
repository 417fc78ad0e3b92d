#include "colopt/rewriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

namespace colopt {

using markup::Directive;

const Directive* FindDirective(const uint8_t* s, std::size_t n) {
  return markup::FindDirective(std::string_view(reinterpret_cast<const char*>(s), n));
}

namespace {

// How the renderer reads a line (the facts the rewrite must keep true):
//  - a line ends at LF (a CR in front of it belongs to the end), at a Ctrl-Z,
//    which also ends the text, or at the end of the text; only its first 255
//    characters are read;
//  - codes and characters are read from the left while the row has room, up
//    to column 80; a final "$" joins the next line to the same row;
//  - a "|" with two characters, or "||" with one, is a code only when they
//    read as a number; otherwise the bars are shown and the characters behind
//    them are read as text;
//  - a code sets one colour and recomputes the cell attribute from both; a
//    code that is not a number leaves 0 in its colour without recomputing;
//  - a button ~caption~x target] takes the cells of its caption, draws them
//    on magenta in the current foreground and recomputes the attribute;
//  - every rendering starts behind an id line with foreground 7 and
//    background 0, and ends at a directive line.
constexpr int kColumns = 80;
constexpr std::size_t kLineCut = 255;
// A line this long or shorter still has room for a carried foreground and
// background code (six bytes) within the part the renderer reads.
constexpr std::size_t kRoomForCarried = kLineCut - 6;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kFullBlock = 0xDB;
constexpr uint8_t kCtrlZ = 0x1A;
// The output goes out in pieces of at least this size.
constexpr std::size_t kOutputPiece = 65535;
// The most output held behind a change that may still be put back.
constexpr std::size_t kMostHeld = 8u << 20;

// A colour is held as the text of its code: a foreground code's two
// characters packed as (first << 8 | second), a background code's one
// character. Codes are compared as text ("7" and "07" differ).
constexpr int kUnknown = -1;  // not the same on every way to this point
constexpr int kStartFg = '0' << 8 | '7';
constexpr int kStartBg = '0';
constexpr int kAmbiguous = -1;  // start column that differs between renderings

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

int HexValue(uint8_t c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value (mod 256) of a foreground code's two characters as the renderer
// reads them: blanks in front, a sign, then decimal digits, or "$" and a
// hexadecimal digit. -1 when they are not a number.
int FgNumber(uint8_t a, uint8_t b) {
  if (IsDigit(b)) {
    if (IsDigit(a)) return (a - '0') * 10 + (b - '0');
    if (a == ' ' || a == '+') return b - '0';
    if (a == '-') return (256 - (b - '0')) & 0xFF;
  }
  if (a == '$') return HexValue(b);
  return -1;
}

// A foreground that is known and does not blink: under it a full block shows
// nothing of the background.
bool SteadyFg(int code) {
  if (code == kUnknown) return false;
  int v = FgNumber(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF));
  return v >= 0 && v < 16;
}

// Bytes that start a code or a button inside a line.
constexpr std::array<bool, 256> kMarkup = [] {
  std::array<bool, 256> t{};
  t['|'] = t['~'] = true;
  return t;
}();

// The first byte in s[i, stop) that starts a code or a button, or stop.
std::size_t FindMarkup(const uint8_t* s, std::size_t i, std::size_t stop) {
#if defined(__SSE2__)
  const __m128i bar = _mm_set1_epi8('|'), tilde = _mm_set1_epi8('~');
  auto hits = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, bar), _mm_cmpeq_epi8(v, tilde))));
  };
  for (; i + 16 <= stop; i += 16)
    if (const unsigned hit = hits(i)) return i + static_cast<std::size_t>(__builtin_ctz(hit));
  if (i < stop && stop >= 16) {
    // The last few bytes: the 16 that end at `stop`, of which those from i on count.
    const unsigned hit = hits(stop - 16) >> (16 - (stop - i));
    return hit ? i + static_cast<std::size_t>(__builtin_ctz(hit)) : stop;
  }
#endif
  while (i < stop && !kMarkup[s[i]]) ++i;
  return i;
}

// The extent of the button whose "~" is at s[i], as the renderer reads it:
// the caption runs to the next "~", the character after that is skipped and
// the target runs to the first "]" behind it. False when the line ends first
// (the renderer then stops with its message).
bool ButtonExtent(const uint8_t* s, std::size_t len, std::size_t i, std::size_t& width, std::size_t& stop) {
  const void* t = std::memchr(s + i + 1, '~', len - i - 1);
  if (!t) return false;
  std::size_t k = static_cast<std::size_t>(static_cast<const uint8_t*>(t) - s);
  if (k + 2 >= len) return false;
  const void* r = std::memchr(s + k + 2, ']', len - k - 2);
  if (!r) return false;
  width = k - i - 1;
  stop = static_cast<std::size_t>(static_cast<const uint8_t*>(r) - s) + 1;
  return true;
}

}  // namespace

Rewriter::Rewriter(Writer write) {
  out_.resize(kOutputPiece + 64);
  Restart(std::move(write));
}

void Rewriter::Restart(Writer write) {
  write_ = std::move(write);
  line_.clear();
  mode_ = Mode::Lines;
  read_ = given_ = 0;
  o_ = out_.data();
  len_ = 0;
  Reset();
  originFg_ = originBg_ = 0;
  col_ = 1;
  operands_ = 0;
  lineOut_ = 0;
  lastKind_ = Kind::Fg;
  lastCode_ = 0;
  haveLast_ = false;
}

void Rewriter::Feed(const uint8_t* p, std::size_t n) {
  read_ += n;
  while (n > 0) {
    if (mode_ == Mode::Tail) {
      Put(p, n);
      break;
    }
    if (mode_ == Mode::LongLine) {
      // Up to and with the line end, or up to a Ctrl-Z, behind which
      // nothing is read.
      std::size_t k = EndOfLongLine(p, n);
      if (k == n) {
        Put(p, n);
        break;
      }
      if (p[k] == kCtrlZ) {
        EnterTail();
        Put(p, k);
      } else {
        mode_ = Mode::Lines;
        Put(p, k + 1);
        ++k;
      }
      p += k;
      n -= k;
      continue;
    }
    if (!line_.empty()) {
      // The line begun in an earlier piece: up to its line end, or as much
      // as shows whether it is longer than the renderer reads.
      const void* lf = std::memchr(p, '\n', std::min(n, kLineCut + 2));
      const std::size_t take =
          lf ? static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - p) + 1 : std::min(n, kLineCut + 2);
      line_.insert(line_.end(), p, p + take);
      p += take;
      n -= take;
      line_.erase(line_.begin(), line_.begin() + static_cast<std::ptrdiff_t>(Lines(line_.data(), line_.size(), false)));
      if (!line_.empty()) break;
      continue;
    }
    const std::size_t done = Lines(p, n, false);
    line_.assign(p + done, p + n);
    break;
  }
  GiveOut(false);
}

uint64_t Rewriter::Finish() {
  if (mode_ == Mode::Lines) Lines(line_.data(), line_.size(), true);
  GiveOut(true);
  return given_;
}

bool Rewriter::StartsAfresh(int operands) const {
  return mode_ == Mode::Lines && line_.empty() && operands_ - (operands_ > 0 ? 1 : 0) <= operands;
}

// The first LF or Ctrl-Z in p[0, n), or n.
std::size_t Rewriter::EndOfLongLine(const uint8_t* p, std::size_t n) {
  std::size_t k = 0;
  while (k < n && p[k] != '\n' && p[k] != kCtrlZ) ++k;
  return k;
}

// Behind a Ctrl-Z: nothing more is read, a change still pending is dropped.
void Rewriter::EnterTail() {
  mode_ = Mode::Tail;
  deferral_ = Deferral::None;
  wantedFg_ = writtenFg_;
  wantedBg_ = writtenBg_;
}

// Rewrites the complete lines in b[0, size); `atEnd`: the text ends
// behind them, so the rest is its last line. Returns the bytes taken.
std::size_t Rewriter::Lines(const uint8_t* b, std::size_t size, bool atEnd) {
  std::size_t end = size;   // a Ctrl-Z ends the text
  if (size == 0) return 0;  // an empty piece may come without a buffer
  if (const void* z = std::memchr(b, kCtrlZ, size)) end = static_cast<std::size_t>(static_cast<const uint8_t*>(z) - b);
  std::size_t pos = 0;
  while (pos < end) {
    if (const void* lf = std::memchr(b + pos, '\n', end - pos)) {
      std::size_t e = static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - b);
      const std::size_t next = e + 1;
      if (e > pos && b[e - 1] == '\r') --e;
      Line(b + pos, e - pos, next - e);
      pos = next;
      GiveOut(false);
      continue;
    }
    if (end < size) {
      Line(b + pos, end - pos, 0);  // the line the Ctrl-Z ends
      pos = end;
    } else if (atEnd) {
      // A CR at the very end of the text ends the line.
      std::size_t e = end;
      if (e > pos && b[e - 1] == '\r') --e;
      Line(b + pos, e - pos, end - e);
      pos = end;
    } else if (size - pos > kLineCut + 1) {
      // Longer than the renderer reads, whatever ends it: what it reads
      // is here, the rest follows.
      Line(b + pos, size - pos, 0);
      pos = size;
      mode_ = Mode::LongLine;
    }
    break;
  }
  if (end < size && pos == end) {
    // Nothing behind a Ctrl-Z is ever read; a change still pending is dropped.
    Put(b + end, size - end);
    pos = size;
    EnterTail();
  }
  return pos;
}

// One line: content s[0, len) and `ends` bytes of line end behind it (0
// for the last line of the text, 1 for LF or a final CR, 2 for CR LF).
void Rewriter::Line(const uint8_t* s, std::size_t len, std::size_t ends) {
  const std::size_t cut = std::min(len, kLineCut);
  const bool continued = cut > 0 && s[cut - 1] == '$';
  const bool operand = operands_ > 0;
  if (operand) --operands_;

  if (cut > 0 && s[0] == '$') {
    if (const Directive* d = FindDirective(s, cut)) {
      // Every rendering that reads this line as a directive ends here, so a
      // pending change is dropped; one that starts here (the directive taken
      // as an id) reads its operand lines with the start colours.
      Reset();
      col_ = 1;
      operands_ = std::max(operands_, d->Operands);
      Put(s, len + ends);
      return;
    }
    // An id line: a rendering starts behind it with the start colours,
    // and one already under way may read it as a body line.
    Sync();
    Put(s, len + ends);
    Follow(s, cut, continued);
    MergeWithStart();
    if (continued) col_ = kAmbiguous;
    return;
  }
  if (operand || col_ == kAmbiguous || len > kLineCut || (len > 0 && s[0] == '#')) {
    // Kept as it is: operand lines, "#" lines, lines read from an uncertain
    // column and lines longer than the renderer reads.
    Sync();
    Put(s, len + ends);
    Follow(s, cut, continued);
    return;
  }
  if (len > kRoomForCarried) Sync();
  Rewrite(s, len, continued, ends == 0, ends == 2);
  Put(s + len, ends);
}

// Copies a line that stays as it is and follows what it does to the colours.
void Rewriter::Follow(const uint8_t* s, std::size_t n, bool continued) {
  if (col_ == kAmbiguous) {
    // Which of its codes are read depends on the rendering.
    if (std::memchr(s, '|', n)) LoseTrack();
    col_ = continued ? kAmbiguous : 1;
    return;
  }
  int x = col_;
  std::size_t i = 0;
  while (i < n && x <= kColumns) {
    const uint8_t c = s[i];
    if (c == '|') {
      if (i + 1 < n && s[i + 1] == '|') {
        if (i + 2 < n && IsDigit(s[i + 2])) {
          wantedBg_ = writtenBg_ = s[i + 2];
          stale_ = false;
          i += 3;
        } else {
          LoseTrack();
          x += 2;
          i += 2;
        }
      } else if (i + 2 < n && FgNumber(s[i + 1], s[i + 2]) >= 0) {
        wantedFg_ = writtenFg_ = s[i + 1] << 8 | s[i + 2];
        stale_ = false;
        i += 3;
      } else {
        LoseTrack();
        x += 1;
        i += 1;
      }
    } else if (c == '~') {
      if (i + 1 < n && s[i + 1] == '~') {
        x += 1;
        i += 2;
      } else {
        std::size_t width = 0, stop = 0;
        if (!ButtonExtent(s, n, i, width, stop)) {
          LoseTrack();
          break;
        }
        x += static_cast<int>(width);
        i = stop;
        stale_ = false;
      }
    } else if (c == '$' && i + 1 == n) {
      ++i;
    } else {
      ++x;
      ++i;
    }
  }
  col_ = continued ? x : 1;
}

// Rewrites a body line of at most 255 characters.
void Rewriter::Rewrite(const uint8_t* s, std::size_t len, bool continued, bool last, bool crlf) {
  lineOut_ = len_;
  haveLast_ = false;
  const std::size_t textEnd = continued ? len - 1 : len;
  int x = col_;
  std::size_t i = 0;
  while (i < textEnd && x <= kColumns) {
    const uint8_t c = s[i];
    if (c == '|') {
      if (i + 1 < len && s[i + 1] == '|') {
        if (i + 2 < len && IsDigit(s[i + 2])) {
          TakeBg(s[i + 2], s, len, i);
          i += 3;
        } else {
          ShowBars(s + i, 2);
          x += 2;
          i += 2;
        }
      } else if (i + 2 < len && FgNumber(s[i + 1], s[i + 2]) >= 0) {
        TakeFg(s[i + 1] << 8 | s[i + 2], s, len, i);
        i += 3;
      } else {
        ShowBars(s + i, 1);
        x += 1;
        i += 1;
      }
    } else if (c == '~') {
      WritePending('~');
      if (i + 1 < len && s[i + 1] == '~') {
        Put(s + i, 2);
        x += 1;
        i += 2;
        continue;
      }
      std::size_t width = 0, stop = 0;
      if (!ButtonExtent(s, len, i, width, stop)) {
        // The renderer stops at this line; keep the rest of it as it is.
        Put(s + i, len - i);
        i = len;
        LoseTrack();
        break;
      }
      Put(s + i, stop - i);
      x += static_cast<int>(width);
      i = stop;
      stale_ = false;
    } else if (Settled()) {
      // Nothing is pending: the plain characters up to the next code,
      // button or the end of the row go out as they are.
      std::size_t j = i + 1;
      const std::size_t stop = std::min(textEnd, i + static_cast<std::size_t>(kColumns + 1 - x));
      j = FindMarkup(s, j, stop);
      if (c == '$' && len_ == lineOut_) Protect();
      Put(s + i, j - i);
      x += static_cast<int>(j - i);
      i = j;
    } else {
      if (c == '$' && len_ == lineOut_) Protect();
      WritePending(c);
      Put(c);
      ++x;
      ++i;
    }
  }
  // The rest is not read (past column 80) or is the final "$".
  if (i < len && s[i] == '$' && len_ == lineOut_) Protect();
  Put(s + i, len - i);
  // Nor may a line come to end in "$", which would join the next line to
  // its row, or in a CR, which would become part of a line end that is a
  // bare LF or the end of the text: the codes behind it stay.
  const uint8_t end = len_ > lineOut_ ? o_[len_ - 1] : 0;
  if (len > 0 && end != s[len - 1] && (end == '$' || (end == '\r' && !crlf))) {
    WritePending(end);
    if (o_[len_ - 1] == end && haveLast_) PutCode(lastKind_, lastCode_);
  }
  // The last line of the text must not vanish: the line in front of it
  // would become the last one, and an id line there is not found.
  if (last && len > 0 && len_ == lineOut_ && haveLast_) PutCode(lastKind_, lastCode_);
  col_ = continued ? x : 1;
}

// A foreground code at s[i].
void Rewriter::TakeFg(int code, const uint8_t* s, std::size_t len, std::size_t i) {
  wantedFg_ = code;
  originFg_ = len_;
  NoteLast(Kind::Fg, code);
  if (deferral_ == Deferral::Fg) deferredFg_ = code;
  // In front of a blank (or of a background code and a blank) the change
  // is held back: a blank shows only its background.
  if (!stale_ && wantedFg_ != writtenFg_ &&
      (At(s, len, i + 3) == kBlank ||
       (At(s, len, i + 3) == '|' && At(s, len, i + 4) == '|' && At(s, len, i + 6) == kBlank))) {
    if (deferral_ == Deferral::Bg) wantedBg_ = deferredBg_;
    deferredFg_ = wantedFg_;
    wantedFg_ = writtenFg_;
    deferral_ = Deferral::Fg;
  }
}

// A background code at s[i].
void Rewriter::TakeBg(int code, const uint8_t* s, std::size_t len, std::size_t i) {
  wantedBg_ = code;
  originBg_ = len_;
  NoteLast(Kind::Bg, code);
  if (deferral_ == Deferral::Bg) deferredBg_ = code;
  // In front of a full block (or of a foreground code and a full block) the
  // change is held back: a full block that does not blink shows only its
  // foreground.
  if (!stale_ && (At(s, len, i + 3) == kFullBlock || (At(s, len, i + 3) == '|' && At(s, len, i + 4) != '|' &&
                                                      wantedBg_ != writtenBg_ && At(s, len, i + 6) == kFullBlock))) {
    if (deferral_ == Deferral::Fg) wantedFg_ = deferredFg_;
    deferral_ = Deferral::Bg;
    deferredBg_ = wantedBg_;
    wantedBg_ = writtenBg_;
  }
}

// In front of every character that shows: ends a deferral that the
// character would show and writes the codes the text needs.
void Rewriter::WritePending(uint8_t c) {
  if (deferral_ == Deferral::Fg && c != kBlank) {
    deferral_ = Deferral::None;
    if (wantedFg_ == writtenFg_) wantedFg_ = deferredFg_;
  }
  if (deferral_ == Deferral::Bg && !(c == kFullBlock && SteadyFg(wantedFg_))) {
    deferral_ = Deferral::None;
    if (wantedBg_ == writtenBg_) wantedBg_ = deferredBg_;
  }
  if (wantedFg_ != writtenFg_) {
    PutCode(Kind::Fg, wantedFg_);
    writtenFg_ = wantedFg_;
    stale_ = false;
  }
  if (wantedBg_ != writtenBg_) {
    PutCode(Kind::Bg, wantedBg_);
    writtenBg_ = wantedBg_;
    stale_ = false;
  }
}

// A "|" or "||" that is not a number is shown; the colour it leaves behind
// is 0 and the attribute is not recomputed, so nothing is known after it.
void Rewriter::ShowBars(const uint8_t* p, std::size_t n) {
  WritePending('|');
  Put(p, n);
  LoseTrack();
}

// Before the line can go on, every change the input has made so far must be
// in the output: a pending change is put back where its code stood.
void Rewriter::Sync() {
  const int fg = deferral_ == Deferral::Fg ? deferredFg_ : wantedFg_;
  const int bg = deferral_ == Deferral::Bg ? deferredBg_ : wantedBg_;
  const bool f = fg != writtenFg_, g = bg != writtenBg_;
  if (f && g) {
    // The later place first, so that the earlier one stays where it is.
    if (originBg_ >= originFg_) {
      InsertCode(originBg_, Kind::Bg, bg);
      InsertCode(originFg_, Kind::Fg, fg);
    } else {
      InsertCode(originFg_, Kind::Fg, fg);
      InsertCode(originBg_, Kind::Bg, bg);
    }
  } else if (f) {
    InsertCode(originFg_, Kind::Fg, fg);
  } else if (g) {
    InsertCode(originBg_, Kind::Bg, bg);
  }
  wantedFg_ = writtenFg_ = fg;
  wantedBg_ = writtenBg_ = bg;
  deferral_ = Deferral::None;
  if (f || g) stale_ = false;
}

// The line would begin with "$", which would make it an id line: the codes
// in front of it stay (the pending ones, or else the last one, which
// changes nothing).
void Rewriter::Protect() {
  WritePending('$');
  if (len_ == lineOut_ && haveLast_) PutCode(lastKind_, lastCode_);
}

void Rewriter::Reset() {
  wantedFg_ = writtenFg_ = deferredFg_ = kStartFg;
  wantedBg_ = writtenBg_ = deferredBg_ = kStartBg;
  deferral_ = Deferral::None;
  stale_ = false;
}

void Rewriter::LoseTrack() {
  wantedFg_ = writtenFg_ = kUnknown;
  wantedBg_ = writtenBg_ = kUnknown;
  deferral_ = Deferral::None;
  stale_ = true;
}

// Behind an id line the colours are the start colours for a rendering that
// starts there and whatever they were for one that runs through it.
void Rewriter::MergeWithStart() {
  if (writtenFg_ != kStartFg) wantedFg_ = writtenFg_ = kUnknown;
  if (writtenBg_ != kStartBg) wantedBg_ = writtenBg_ = kUnknown;
}

void Rewriter::NoteLast(Kind k, int code) {
  lastKind_ = k;
  lastCode_ = code;
  haveLast_ = true;
}

std::size_t Rewriter::CodeBytes(Kind k, int code, uint8_t* b) {
  if (k == Kind::Fg) {
    b[0] = '|';
    b[1] = static_cast<uint8_t>(code >> 8);
    b[2] = static_cast<uint8_t>(code & 0xFF);
  } else {
    b[0] = b[1] = '|';
    b[2] = static_cast<uint8_t>(code);
  }
  return 3;
}

void Rewriter::PutCode(Kind k, int code) {
  uint8_t b[3];
  Put(b, CodeBytes(k, code, b));
}

void Rewriter::InsertCode(std::size_t at, Kind k, int code) {
  uint8_t b[3];
  const std::size_t n = CodeBytes(k, code, b);
  Room(n);
  std::memmove(o_ + at + n, o_ + at, len_ - at);
  std::memcpy(o_ + at, b, n);
  len_ += n;
}

void Rewriter::Room(std::size_t n) {
  if (len_ + n <= out_.size()) return;
  out_.resize(std::max(out_.size() * 2, len_ + n));
  o_ = out_.data();
}

// The output that no pending change can reach any more goes out, once
// there is a piece of it (or all of it, at the end). A change held back
// for longer than kMostHeld bytes of output is put back where its code
// stood, so that the held output stays bounded.
void Rewriter::GiveOut(bool all) {
  if (!all && len_ < kOutputPiece) return;  // not a piece yet, nor held too long
  std::size_t keep = len_;
  if (!all) {
    if ((deferral_ == Deferral::Fg ? deferredFg_ : wantedFg_) != writtenFg_) keep = std::min(keep, originFg_);
    if ((deferral_ == Deferral::Bg ? deferredBg_ : wantedBg_) != writtenBg_) keep = std::min(keep, originBg_);
    if (len_ - keep > kMostHeld) {
      Sync();
      keep = len_;
    }
    if (keep < kOutputPiece) return;
  }
  if (keep == 0) return;
  write_(o_, keep);
  given_ += keep;
  std::memmove(o_, o_ + keep, len_ - keep);
  len_ -= keep;
  originFg_ = originFg_ > keep ? originFg_ - keep : 0;
  originBg_ = originBg_ > keep ? originBg_ - keep : 0;
  lineOut_ = lineOut_ > keep ? lineOut_ - keep : 0;
}

void Rewriter::Put(uint8_t c) {
  Room(1);
  o_[len_++] = c;
}

void Rewriter::Put(const uint8_t* p, std::size_t n) {
  if (n == 0) return;
  Room(n);
  std::memcpy(o_ + len_, p, n);
  len_ += n;
}

}  // namespace colopt
