// The rewrite of one text of article source, as its lines arrive: the
// colour codes that change nothing on the screen go, the rest stay. The
// optimizer (optimizer.h) runs one Rewriter on the text, or several on its
// groups of articles at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/markup.h"

namespace colopt {

// The directive that the line s[0, n) is, or nullptr.
const markup::Directive* FindDirective(const uint8_t* s, std::size_t n);

// The rewrite of one text, line by line as the lines arrive. A line is
// rewritten once it is complete; of a line longer than the renderer reads,
// only the part it reads is held, the rest is copied through as it comes.
// The output is held from the earliest place a pending change may still be
// put back (Sync) and given out from there in pieces.
class Rewriter {
 public:
  using Writer = std::function<void(const uint8_t*, std::size_t)>;
  explicit Rewriter(Writer write);
  // Back to the start of a text, with the buffers kept.
  void Restart(Writer write);

  void Feed(const uint8_t* p, std::size_t n);

  uint64_t Finish();

  uint64_t Read() const { return read_; }
  uint64_t Given() const { return given_; }
  // Behind a Ctrl-Z: the rest is copied as it is.
  bool Copying() const { return mode_ == Mode::Tail; }

  // True when a directive line with `operands` operand lines, coming next,
  // is rewritten as it would be by a rewrite that starts with it: the
  // lines so far are complete, no Ctrl-Z was met, and the directive line
  // leaves no more operand lines to come than its own.
  bool StartsAfresh(int operands) const;
  // Gives out all it holds: the directive line next drops any change still
  // pending, so nothing held can change any more.
  void Drain() { GiveOut(true); }
  void SetWriter(Writer write) { write_ = std::move(write); }

 private:
  enum class Deferral : uint8_t { None, Fg, Bg };
  enum class Kind : uint8_t { Fg, Bg };
  // Lines: lines are gathered and rewritten; LongLine: the rest of a line
  // longer than the renderer reads goes through as it is; Tail: everything
  // behind a Ctrl-Z goes through as it is.
  enum class Mode : uint8_t { Lines, LongLine, Tail };

  // ---------------------------------------------------------------- input

  static std::size_t EndOfLongLine(const uint8_t* p, std::size_t n);

  void EnterTail();

  std::size_t Lines(const uint8_t* b, std::size_t size, bool atEnd);

  // ---------------------------------------------------------------- lines

  void Line(const uint8_t* s, std::size_t len, std::size_t ends);

  void Follow(const uint8_t* s, std::size_t n, bool continued);

  void Rewrite(const uint8_t* s, std::size_t len, bool continued, bool last, bool crlf);

  // ---------------------------------------------------------------- codes

  int At(const uint8_t* s, std::size_t len, std::size_t k) const { return k < len ? s[k] : -1; }

  void TakeFg(int code, const uint8_t* s, std::size_t len, std::size_t i);

  void TakeBg(int code, const uint8_t* s, std::size_t len, std::size_t i);

  void WritePending(uint8_t c);

  void ShowBars(const uint8_t* p, std::size_t n);

  void Sync();

  void Protect();

  bool Settled() const { return deferral_ == Deferral::None && wantedFg_ == writtenFg_ && wantedBg_ == writtenBg_; }

  void Reset();

  void LoseTrack();

  void MergeWithStart();

  void NoteLast(Kind k, int code);

  // ---------------------------------------------------------------- output

  static std::size_t CodeBytes(Kind k, int code, uint8_t* b);

  void PutCode(Kind k, int code);

  void InsertCode(std::size_t at, Kind k, int code);

  void Room(std::size_t n);

  void GiveOut(bool all);

  void Put(uint8_t c);

  void Put(const uint8_t* p, std::size_t n);

  Writer write_;
  std::vector<uint8_t> line_;  // input bytes of lines not yet complete
  Mode mode_ = Mode::Lines;
  uint64_t read_ = 0;         // bytes fed
  uint64_t given_ = 0;        // bytes given out
  std::vector<uint8_t> out_;  // the output held, from offset given_ on
  uint8_t* o_ = nullptr;
  std::size_t len_ = 0;

  // Colour state: what the text wants, what the output has, what is held back.
  int wantedFg_, writtenFg_, deferredFg_;
  int wantedBg_, writtenBg_, deferredBg_;
  Deferral deferral_ = Deferral::None;
  bool stale_ = false;                       // the attribute may not follow the colours (after a bad code)
  std::size_t originFg_ = 0, originBg_ = 0;  // output offsets of the codes behind a pending change

  int col_ = 1;              // column where the next line starts reading
  int operands_ = 0;         // operand lines still to come
  std::size_t lineOut_ = 0;  // output offset of the line being rewritten
  Kind lastKind_ = Kind::Fg;
  int lastCode_ = 0;
  bool haveLast_ = false;  // a code was read in the line being rewritten
};

}  // namespace colopt
