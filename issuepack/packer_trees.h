// The packer's pass over a text in memory: the code steps from matches
// found apart from the coder (StepWriter), the search trees of the whole
// text (TextTrees), and the one-thread pass over both (PackInMemory). The
// tree workers use the same pieces.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "issuepack/lzh_coder.h"

// The walks' conditional moves are written out for x86-64, where the
// compiler would otherwise make some of them branches; other processors,
// and a portable build (ZOXEL_PORTABLE), take the plain C++ beside them.
#if defined(__x86_64__) && !defined(ZOXEL_PORTABLE)
#define ZOXEL_PACKER_ASM 1
#endif

namespace issuepack::packing {

using namespace lzh;

// LzhEncode's steps from matches found apart from the coder, for a text of
// n bytes in memory: the same code bytes to `put`, and `readEnd` called for
// each read attempt the byte-at-a-time coder makes after the end of the text.
template <class Put, class ReadEnd>
class StepWriter {
 public:
  StepWriter(uint32_t n, Put& put, ReadEnd& readEnd)
      : n_(n), unread_(n - std::min<uint32_t>(n, kLookAhead)), put_(put), readEnd_(readEnd) {
    if (n < static_cast<uint32_t>(kLookAhead)) readEnd_();
  }
  // Codes the step at text position a from its match; the bytes it covers.
  uint32_t Code(uint32_t a, int length, int position, uint8_t literal) {
    const int len = static_cast<int>(std::min<uint32_t>(kLookAhead, n_ - a));
    const uint32_t step = static_cast<uint32_t>(coder_.CodeMatch(length, position, len, literal));
    Drain();
    if (unread_ < step) {
      readEnd_();
      unread_ = 0;
    } else {
      unread_ -= step;
    }
    return step;
  }
  void Finish() {
    coder_.Finish();
    Drain();
  }

 private:
  void Drain() {
    for (uint8_t b : coder_.Pending()) put_(b);
    coder_.ClearPending();
  }
  uint32_t n_, unread_;
  Put& put_;
  ReadEnd& readEnd_;
  LzhCoder coder_;  // its Huffman code and bit writer only
};

// The trees of LzhEncode for a text that is all in memory: the same ring
// and the same trees, changed in the same order within each tree, so every
// match is the one the byte-at-a-time coder finds. The walks are written
// for the processor: indexes without sign, both children of a node read as
// one word, the side chosen by conditional moves, two walks in different
// trees side by side, and a lone walk reading the next node's bytes and
// children before the comparison that chooses between them.
class TextTrees {
 public:
  struct Match {
    int Length, Position;
  };

  explicit TextTrees(std::span<const uint8_t> text) : text_(text) {
    std::fill(ring_.begin(), ring_.begin() + kStart, ' ');
    const std::size_t look = std::min<std::size_t>(text.size(), kLookAhead);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(look), ring_.begin() + kStart);
    for (uint32_t p = 0; p <= kNone; ++p) {
      kids_[p] = kBoth;
      dad_[p] = kNone;
    }
    for (uint32_t p = kNone + 1; p < kids_.size(); ++p) kids_[p] = kBoth;
  }

  // The 60 strings of spaces before the text, then the text's first string.
  Match InsertFirst() {
    InsertSpaces();
    return InsertAt(0);
  }

  // For a tree worker, which keeps the trees of some first bytes while
  // other workers keep the others; its strings alone join its trees, and
  // the removal of a string that is not in them does nothing. The trees of
  // a first byte then grow as in one coder that keeps them all, since no
  // tree ever looks into another.
  //
  // The 60 strings of spaces before the text.
  void InsertSpaces() {
    for (uint32_t back = 1; back <= kLookAhead; ++back) Insert<false>(kStart - back);
  }
  // The string at text position t (the ring at t or beyond) joins the
  // trees; its match.
  Match InsertAt(uint32_t t) { return Found(Insert<true>(RingOf(t))); }
  // Two strings of different trees, side by side.
  std::pair<Match, Match> InsertTwoAt(uint32_t t0, uint32_t t1) {
    const auto [best0, best1] = InsertTwo<true, true>(RingOf(t0), RingOf(t1));
    return {Found(best0), Found(best1)};
  }
  // A worker's ring moves on without looking at every position: Fill
  // stores the bytes that the moves to text positions from + 1 to `to`
  // bring in, and the worker takes its own strings out itself, each as the
  // ring moves past it (Remove), before the bytes of that move come in.
  void Fill(uint32_t from, uint32_t to) {
    for (uint32_t t = from + 1; t <= to; ++t) {
      const uint32_t s = (t - 1) & kMask;
      const std::size_t in = std::size_t{t} + kLookAhead - 1;
      if (in >= text_.size()) return;
      ring_[s] = text_[in];
      if (s < kLookAhead - 1) ring_[s + kRingSize] = text_[in];
    }
  }
  // The string at ring position s leaves its tree (nothing when it is in
  // none); whether it is in the tree of first byte `tree`.
  void Remove(uint32_t s) { Delete(s); }
  bool HoldsAt(uint8_t tree, uint32_t s) const { return Holds(tree, s); }
  // The ring position of the string at text position v - kLookAhead (v
  // from 0: the 60 strings of spaces are positions -60 to -1); it leaves as
  // the ring moves to text position v + kLeavesAfter.
  static uint32_t SlotOf(uint32_t v) { return (v + kStart - kLookAhead) & kMask; }
  static constexpr uint32_t kLeavesAfter = kStart + 1 - kLookAhead;

  // The ring moves to text position t (1 to the text's size): the oldest
  // string leaves, the text byte 59 ahead enters, the string at t joins the
  // trees (while t is in the text); its match when `score`.
  template <bool kScore>
  Match Advance(uint32_t t) {
    Store(t);
    if (t >= text_.size()) return {};
    return Found(Insert<kScore>(RingOf(t)));
  }

  // Advance(t) and Advance(t + 1), t + 1 in the text; the second's match
  // when `score`. The two walks go side by side when they are in different
  // trees and the string that leaves at t + 1 is not in the first one's.
  template <bool kScore>
  Match AdvancePair(uint32_t t) {
    Store(t);
    const uint32_t r0 = RingOf(t), r1 = RingOf(t + 1), s1 = t & kMask;
    const uint8_t tree0 = ring_[r0];
    if (ring_[r1] == tree0 || Holds(tree0, s1)) {
      Insert<false>(r0);
      return Advance<kScore>(t + 1);
    }
    Store(t + 1);
    return Found(InsertTwo<false, kScore>(r0, r1).second);
  }

 private:
  static constexpr uint32_t kMask = kRingSize - 1;
  static constexpr uint32_t kBoth = kNone | kNone << 16;  // no children

  static uint32_t RingOf(uint32_t t) { return (kStart + t) & kMask; }

  // Whether the string at ring position s is in the tree of first byte `tree`.
  bool Holds(uint8_t tree, uint32_t s) const { return dad_[s] != kNone && ring_[s] == tree; }

  // The best of a walk, as LzhCoder keeps it: (equal bytes - 1) << 12 | nearness.
  static Match Found(unsigned best) {
    return Match{static_cast<int>(best >> 12) + 1, static_cast<int>(kMask - (best & kMask))};
  }

  // The ring moves to text position t: the string at s leaves, and the text
  // byte 59 ahead of t (while there is one) takes its place.
  [[gnu::always_inline]] void Store(uint32_t t) {
    const uint32_t s = (t - 1) & kMask;
    Delete(s);
    const std::size_t in = std::size_t{t} + kLookAhead - 1;
    if (in < text_.size()) {
      ring_[s] = text_[in];
      if (s < kLookAhead - 1) ring_[s + kRingSize] = text_[in];
    }
  }

  // Bytes p + 1 to p + 8 as a big-endian number: comparing two such words
  // compares the bytes in order.
  uint64_t WordAt(uint32_t p) const {
    uint64_t w;
    std::memcpy(&w, ring_.data() + 1 + std::size_t{p}, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
  }

  // Child `side` (0 left, 1 right) of p becomes c.
  void SetChild(uint32_t p, uint32_t side, uint32_t c) {
    if constexpr (std::endian::native == std::endian::little) {
      const uint16_t half = static_cast<uint16_t>(c);
      std::memcpy(reinterpret_cast<uint8_t*>(kids_.data() + p) + 2 * side, &half, 2);
    } else {
      const uint32_t shift = side * 16;
      kids_[p] = (kids_[p] & ~(0xFFFFu << shift)) | c << shift;
    }
  }

  // One walk of the new string r: q is the node to compare next, with its
  // bytes 1 to 8 and its children.
  struct Walk {
    uint32_t R, Q, Qk;
    uint64_t Key, Word;
  };

  [[gnu::always_inline]] bool Start(Walk& w, uint32_t r) {
    w.R = r;
    w.Key = WordAt(r);
    kids_[r] = kBoth;
    const uint32_t root = kNone + 1 + ring_[r];
    w.Q = kids_[root] >> 16;
    w.Word = WordAt(w.Q);
    w.Qk = kids_[w.Q];
    if (w.Q == kNone) return Hang(w.R, root, 1);
    return true;
  }

  // r becomes the child of p on side `right` (1) or left (0).
  bool Hang(uint32_t r, uint32_t p, uint32_t right) {
    SetChild(p, right, r);
    dad_[r] = static_cast<uint16_t>(p);
    return false;
  }

  // Bytes 9 to 59 of the strings at a and b, whose first 9 are equal: the
  // count of equal leading bytes (60 for all); x and y become their first
  // words that differ, so that they order the strings.
  int Rest(uint32_t a, uint32_t b, uint64_t& x, uint64_t& y) const {
    for (uint32_t at = 9; at < kLookAhead; at += 8) {
      x = WordAt(a + at - 1);
      y = WordAt(b + at - 1);
      if (x != y) return std::min<int>(kLookAhead, static_cast<int>(at) + (std::countl_zero(x ^ y) >> 3));
    }
    return kLookAhead;
  }

  // The children of a node, their first words and their children: those on
  // the right side when x > y, else those on the left. Conditional moves,
  // for the text decides the side and a branch would be mispredicted half
  // the time.
  [[gnu::always_inline]] static void PickSide(uint64_t x, uint64_t y, uint32_t& left, uint32_t right,
                                              uint64_t& leftWord, uint64_t rightWord, uint32_t& leftKids,
                                              uint32_t rightKids) {
#if defined(ZOXEL_PACKER_ASM)
    asm("cmp %[y], %[x]\n\t"
        "cmova %[right], %[left]\n\t"
        "cmova %[rightWord], %[leftWord]\n\t"
        "cmova %[rightKids], %[leftKids]"
        : [left] "+r"(left), [leftWord] "+r"(leftWord), [leftKids] "+r"(leftKids)
        : [x] "r"(x), [y] "r"(y), [right] "r"(right), [rightWord] "r"(rightWord), [rightKids] "r"(rightKids)
        : "cc");
#else
    const bool r = x > y;
    left = r ? right : left;
    leftWord = r ? rightWord : leftWord;
    leftKids = r ? rightKids : leftKids;
#endif
  }

  // PickSide for the child alone.
  [[gnu::always_inline]] static uint32_t PickChild(uint64_t x, uint64_t y, uint32_t left, uint32_t right) {
#if defined(ZOXEL_PACKER_ASM)
    asm("cmp %[y], %[x]\n\tcmova %[right], %[left]"
        : [left] "+r"(left)
        : [x] "r"(x), [y] "r"(y), [right] "r"(right)
        : "cc");
    return left;
#else
    return x > y ? right : left;
#endif
  }

  // One level: compares the key with q and goes on to the child of q on
  // that side. False when the walk has ended (r hung or in q's place).
  // kAhead: both children of q and their children are read before the
  // comparison, so that a lone walk need not wait for the reads after it;
  // two walks side by side keep the processor busy without.
  template <bool kScore, bool kAhead>
  [[gnu::always_inline]] bool Step(Walk& w, unsigned& best) {
    uint32_t next = w.Qk & 0xFFFF;
    const uint32_t right = w.Qk >> 16;
    uint64_t nextWord = 0, rightWord = 0;
    uint32_t nextKids = 0, rightKids = 0;
    if constexpr (kAhead) {
      nextWord = WordAt(next);
      rightWord = WordAt(right);
      nextKids = kids_[next];
      rightKids = kids_[right];
    }
    uint64_t x = w.Key, y = w.Word;
    const uint32_t near = (w.Q - w.R) & kMask;
    if constexpr (kScore) {
      // For words that differ; equal ones are scored below.
      best = std::max(best, (static_cast<unsigned>(std::countl_zero(x ^ y)) & 0x38) << 9 | near);
    }
    if (x == y) [[unlikely]] {
      const int equal = Rest(w.R, w.Q, x, y);
      if constexpr (kScore) best = std::max(best, static_cast<unsigned>(equal - 1) << 12 | near);
      if (equal == kLookAhead) {
        Replace(w.Q, w.R);
        return false;
      }
    }
    if constexpr (kAhead) PickSide(x, y, next, right, nextWord, rightWord, nextKids, rightKids);
    else next = PickChild(x, y, next, right);
    if (next == kNone) return Hang(w.R, w.Q, x > y);
    w.Q = next;
    if constexpr (kAhead) {
      w.Word = nextWord;
      w.Qk = nextKids;
    } else {
      w.Word = WordAt(next);
      w.Qk = kids_[next];
    }
    return true;
  }

  template <bool kScore>
  unsigned Insert(uint32_t r) {
    unsigned best = 0;
    Walk w;
    if (Start(w, r))
      while (Step<kScore, true>(w, best)) {}
    return best;
  }

  // Walks a and b side by side to their ends, each keeping its match in
  // its best when it scores.
  template <bool kScoreA, bool kScoreB>
  void Pair(Walk& a, Walk& b, unsigned& bestA, unsigned& bestB) {
    for (;;) {
      if (!Step<kScoreA, false>(a, bestA)) {
        while (Step<kScoreB, true>(b, bestB)) {}
        return;
      }
      if (!Step<kScoreB, false>(b, bestB)) {
        while (Step<kScoreA, true>(a, bestA)) {}
        return;
      }
    }
  }

  // Inserts r0 and r1 (of different trees) side by side; their bests.
  template <bool kScoreA, bool kScoreB>
  std::pair<unsigned, unsigned> InsertTwo(uint32_t r0, uint32_t r1) {
    unsigned bestA = 0, bestB = 0;
    Walk a, b;
    const bool goA = Start(a, r0);
    const bool goB = Start(b, r1);
    if (goA && goB) Pair<kScoreA, kScoreB>(a, b, bestA, bestB);
    else if (goA)
      while (Step<kScoreA, true>(a, bestA)) {}
    else if (goB)
      while (Step<kScoreB, true>(b, bestB)) {}
    return {bestA, bestB};
  }

  // A full match: r takes p's place and p leaves the tree.
  void Replace(uint32_t p, uint32_t r) {
    const uint32_t up = dad_[p], k = kids_[p];
    kids_[r] = k;
    dad_[r] = static_cast<uint16_t>(up);
    dad_[k & 0xFFFF] = static_cast<uint16_t>(r);
    dad_[k >> 16] = static_cast<uint16_t>(r);
    SetChild(up, (kids_[up] >> 16) == p, r);
    dad_[p] = kNone;
  }

  // a when c, else b: a conditional move where the text decides c.
  [[gnu::always_inline]] static uint32_t Select(bool c, uint32_t a, uint32_t b) {
#if defined(ZOXEL_PACKER_ASM)
    asm("test %[c], %[c]\n\tcmovnz %[a], %[b]" : [b] "+r"(b) : [c] "r"(static_cast<uint32_t>(c)), [a] "r"(a) : "cc");
    return b;
#else
    return c ? a : b;
#endif
  }

  // The right child of c when it has one, else c.
  [[gnu::always_inline]] uint32_t RightOrSelf(uint32_t c) const {
    const uint32_t right = kids_[c] >> 16;
    return Select(right != kNone, right, c);
  }

  // The string at p leaves its tree (nothing when it is in none).
  void Delete(uint32_t p) {
    const uint32_t up = dad_[p];
    if (up == kNone) return;
    const uint32_t k = kids_[p], left = k & 0xFFFF, right = k >> 16;
    uint32_t q;
    if (left != kNone && right != kNone) {
      // The rightmost node of the left subtree takes p's place; its first
      // two steps down without branches, as the number of steps varies.
      q = RightOrSelf(RightOrSelf(left));
      for (uint32_t c; (c = kids_[q] >> 16) != kNone;) q = c;
      // Below p's left child, q's left child takes q's place and q takes
      // p's left subtree; when q is p's left child, it keeps its own (the
      // first write then goes to p, which is leaving).
      const uint32_t qUp = dad_[q], qLeft = kids_[q] & 0xFFFF;
      const bool below = q != left;
      SetChild(qUp, 1, qLeft);
      dad_[qLeft] = static_cast<uint16_t>(Select(below, qUp, q));
      kids_[q] = Select(below, left, qLeft) | right << 16;
      dad_[left] = static_cast<uint16_t>(q);  // q's own, put right below, when q is the left child
      dad_[right] = static_cast<uint16_t>(q);
    } else {
      q = Select(right == kNone, left, right);  // the one child, or none
    }
    dad_[q] = static_cast<uint16_t>(up);
    SetChild(up, (kids_[up] >> 16) == p, q);
    dad_[p] = kNone;
  }

  std::span<const uint8_t> text_;
  // As LzhCoder's ring: positions 4096 to 4154 repeat 0 to 58, 8 bytes more
  // for word reads anywhere in a string.
  std::array<uint8_t, kRingSize + kLookAhead - 1 + 8> ring_{};
  // Node p's children: left in the low 16 bits, right in the high; nodes
  // 4097 + b are the roots (right child only); node 4096 (none) has none,
  // so that reading the children of a child that is none is harmless.
  std::array<uint32_t, kRingSize + 257> kids_;
  std::array<uint16_t, kRingSize + 1> dad_;
};

// LzhEncode's code for a text in memory (not empty), a byte at a time to
// `put`; `readEnd` is called for each read attempt the byte-at-a-time coder
// makes after the end of the text.
template <class Put, class ReadEnd>
void PackInMemory(std::span<const uint8_t> text, Put&& put, ReadEnd&& readEnd) {
  auto trees = std::make_unique<TextTrees>(text);
  StepWriter writer(static_cast<uint32_t>(text.size()), put, readEnd);
  const uint32_t n = static_cast<uint32_t>(text.size());
  TextTrees::Match m = trees->InsertFirst();
  for (uint32_t a = 0; a < n;) {
    const uint32_t step = writer.Code(a, m.Length, m.Position, text[a]);
    // The step's bytes move the ring on, two at a time; the match of the
    // last one is the next step's.
    const uint32_t last = a + step;
    uint32_t t = a + 1;
    for (; t + 1 < last; t += 2) trees->AdvancePair<false>(t);
    if (t + 1 == last && last < n) {
      m = trees->AdvancePair<true>(t);
    } else {
      if (t < last) trees->Advance<false>(t++);
      m = trees->Advance<true>(t);
    }
    a = last;
  }
  writer.Finish();
}

}  // namespace issuepack::packing
