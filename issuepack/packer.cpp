#include "issuepack/packer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/bytes.h"
#include "issuepack/lzh_coder.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/workers.h"

namespace issuepack {

using namespace lzh;

// ---------------------------------------------------------------- model

void LzhModel::Init() {
  for (int s = 0; s < kSymbols; ++s) {
    freq[s] = 1;
    child[s] = static_cast<int16_t>(s + kNodes);
    parent[s + kNodes] = static_cast<int16_t>(s);
  }
  for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
    freq[j] = static_cast<uint16_t>(freq[i] + freq[i + 1]);
    child[j] = static_cast<int16_t>(i);
    parent[i] = parent[i + 1] = static_cast<int16_t>(j);
  }
  freq[kNodes] = 0xFFFF;
  parent[kRoot] = 0;
}

void LzhModel::Rebuild() {
  // The leaves, in node order, with their frequencies halved (rounded up).
  int j = 0;
  for (int i = 0; i < kNodes; ++i) {
    if (child[i] >= kNodes) {
      freq[j] = static_cast<uint16_t>((freq[i] + 1) / 2);
      child[j] = child[i];
      ++j;
    }
  }
  // Pairs in order, each sum placed behind the last node not above it.
  for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
    const unsigned f = freq[i] + freq[i + 1];
    int k = n - 1;
    while (f < freq[k]) --k;
    ++k;
    std::memmove(&freq[k + 1], &freq[k], (n - k) * sizeof freq[0]);
    std::memmove(&child[k + 1], &child[k], (n - k) * sizeof child[0]);
    freq[k] = static_cast<uint16_t>(f);
    child[k] = static_cast<int16_t>(i);
  }
  for (int i = 0; i < kNodes; ++i) {
    const int k = child[i];
    if (k >= kNodes) parent[k] = static_cast<int16_t>(i);
    else parent[k] = parent[k + 1] = static_cast<int16_t>(i);
  }
}

void LzhModel::Update(int symbol) {
  if (freq[kRoot] >= kMaxFreq) Rebuild();
  Climb(parent[symbol + kNodes]);
}

void LzhModel::Settle(const int16_t* path, int deepest) {
  if (deepest < 0) {
    ++freq[kRoot];
    return;
  }
  // The nodes from the one that moves up to the root have not counted yet.
  for (int i = 0; i <= deepest; ++i) --freq[path[i]];
  Climb(path[deepest]);
}

void LzhModel::Climb(int n) {
  do {
    const unsigned k = ++freq[n];
    int l = n + 1;
    if (k > freq[l]) {
      // The last node above n whose frequency is still below k; the sentinel
      // at 627 ends the scan.
      while (k > freq[l + 1]) ++l;
      freq[n] = freq[l];
      freq[l] = static_cast<uint16_t>(k);
      const int i = child[n];
      parent[i] = static_cast<int16_t>(l);
      if (i < kNodes) parent[i + 1] = static_cast<int16_t>(l);
      const int j = child[l];
      child[l] = static_cast<int16_t>(i);
      parent[j] = static_cast<int16_t>(n);
      if (j < kNodes) parent[j + 1] = static_cast<int16_t>(n);
      child[n] = static_cast<int16_t>(j);
      n = l;
    }
    n = parent[n];
  } while (n != 0);
}

uint64_t LzhModel::Code(int symbol, int& length) const {
  uint64_t code = 0;
  length = 0;
  for (int k = parent[symbol + kNodes]; k != kRoot; k = parent[k]) {
    code |= static_cast<uint64_t>(k & 1) << (length & 63);
    ++length;
  }
  return code;
}

uint64_t LzhModel::CodeAndCount(int symbol, int& length, uint8_t* bits) {
  // Going up from the leaf, each node counts the symbol until the first one
  // that will have to move; from that one the update climbs the general
  // way, once the rest of the code has been read off the unchanged tree.
  uint64_t code = 0;
  length = 0;
  int moves = -1;
  for (int k = parent[symbol + kNodes]; k != kRoot; k = parent[k]) {
    const unsigned bit = static_cast<unsigned>(k & 1);
    bits[length] = static_cast<uint8_t>(bit);
    code |= static_cast<uint64_t>(bit) << (length & 63);
    ++length;
    if (moves < 0) {
      if (freq[k] >= freq[k + 1]) moves = k;
      else ++freq[k];
    }
  }
  if (moves >= 0) Climb(moves);
  else ++freq[kRoot];
  return code;
}

// ---------------------------------------------------------------- coder

struct LzhCoder::State {
  // Positions 4096 to 4154 repeat 0 to 58; 8 bytes more let the match
  // search read 8 bytes anywhere in a string.
  std::array<uint8_t, kRingSize + kLookAhead - 1 + 8> ring{};
  // The search trees: the left child of node p at kids[2p], the right one at
  // kids[2p + 1]; nodes 4097 + b are the roots of the trees of first byte b
  // (only their right children are used). A string does not change while it
  // is in a tree: the ring byte the input overwrites belongs to the string
  // that has just left.
  std::array<uint16_t, 2 * (kRingSize + 257)> kids{};
  std::array<uint16_t, kRingSize + 1> dad{};
  LzhModel model;
  int s = 0;
  int r = kStart;
  int matchLength = 0;
  int matchPosition = 0;

  uint16_t& Left(int p) { return kids[2 * p]; }
  uint16_t& Right(int p) { return kids[2 * p + 1]; }
};

LzhCoder::LzhCoder() : st_(std::make_unique<State>()) {
  State& t = *st_;
  t.model.Init();
  for (int i = kRingSize + 1; i <= kRingSize + 256; ++i) t.Right(i) = kNone;
  for (int i = 0; i <= kRingSize; ++i) t.dad[i] = kNone;
  // The rest of the ring stays 0 until input arrives: only bytes beyond
  // the end of a short input ever see it.
  std::fill(t.ring.begin(), t.ring.begin() + kStart, ' ');
}

LzhCoder::~LzhCoder() = default;

void LzhCoder::SetLookAhead(int i, uint8_t b) { st_->ring[kStart + i] = b; }

void LzhCoder::InsertFirst() {
  for (int i = 1; i <= kLookAhead; ++i) InsertNode(st_->r - i);
  InsertNode(st_->r);
}

namespace {

// 8 bytes as a big-endian number: comparing two such words compares the
// bytes in order, and the highest differing bit lies in the first
// differing byte.
inline uint64_t Word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}

// Both children of a node in one number: the left in the low 16 bits.
struct Kids {
  uint32_t both;
  int left() const { return static_cast<int>(both & 0xFFFF); }
  int right() const { return static_cast<int>(both >> 16); }
};
inline Kids KidsOf(const uint16_t* kids, int p) {
  Kids k;
  std::memcpy(&k.both, kids + 2 * p, 4);
  return k;
}

// a when `mask` is all ones, b when it is 0: choices that depend on the
// text would be mispredicted as branches.
template <class T>
inline T Pick(T mask, T a, T b) {
  return (mask & a) | (~mask & b);
}

// Bytes 9 to 59 of a key and a node whose bytes 1 to 8 are equal: the
// count of equal leading bytes (60 for all) and the direction.
inline int CompareRest(const uint8_t* key, const uint8_t* node, int& dir) {
  for (int at = 9; at < kLookAhead; at += 8) {
    const uint64_t a = Word(key + at), b = Word(node + at);
    if (a != b) {
      dir = a > b;
      return std::min(kLookAhead, at + (std::countl_zero(a ^ b) >> 3));
    }
  }
  return kLookAhead;
}

}  // namespace

// One walk down a tree to the place of a new string r, a level at a time,
// reading both children of the current node before it knows which one it
// takes (the ring and the none entry make every such read valid), so that
// the next node's bytes are on their way during the comparison. Two walks
// in different trees can go side by side.
struct LzhCoder::Walk {
  int r;
  uint64_t key1;  // key bytes 1 to 8
  int p;          // the node reached; r hangs below it on side dir
  int dir = 1;
  int q;          // the node to compare next
  uint64_t word;  // its bytes 1 to 8
  Kids qk;        // its children
};

[[gnu::always_inline]] inline bool LzhCoder::StartWalk(Walk& w, int r) {
  State& t = *st_;
  const uint8_t* const key = t.ring.data() + r;
  t.kids[2 * r] = t.kids[2 * r + 1] = kNone;
  w.r = r;
  w.key1 = Word(key + 1);
  w.p = kRingSize + 1 + key[0];  // the root: only its right child is used
  w.q = t.kids[2 * w.p + 1];
  if (w.q == kNone) return EndWalk(w);
  w.word = Word(t.ring.data() + w.q + 1);
  w.qk = KidsOf(t.kids.data(), w.q);
  return true;
}

[[gnu::always_inline]] inline bool LzhCoder::StepWalk(Walk& w) {
  State& t = *st_;
  const uint16_t* const kids = t.kids.data();
  const uint8_t* const ring = t.ring.data();
  const int left = w.qk.left(), right = w.qk.right();
  const uint64_t leftWord = Word(ring + left + 1);
  const uint64_t rightWord = Word(ring + right + 1);
  const Kids leftKids = KidsOf(kids, left);
  const Kids rightKids = KidsOf(kids, right);
  w.p = w.q;
  if (w.key1 != w.word) {
    w.dir = w.key1 > w.word;
  } else if (CompareRest(ring + w.r, ring + w.p, w.dir) == kLookAhead) {
    Replace(w.p, w.r);
    return false;
  }
  const int pick = -w.dir;
  w.q = Pick(pick, right, left);
  if (w.q == kNone) return EndWalk(w);
  w.word = Pick(0 - static_cast<uint64_t>(w.dir), rightWord, leftWord);
  w.qk.both = Pick(static_cast<uint32_t>(pick), rightKids.both, leftKids.both);
  return true;
}

[[gnu::always_inline]] inline bool LzhCoder::EndWalk(Walk& w) {
  State& t = *st_;
  t.kids[2 * w.p + w.dir] = static_cast<uint16_t>(w.r);
  t.dad[w.r] = static_cast<uint16_t>(w.p);
  return false;
}

void LzhCoder::PlaceNode(int r) {
  Walk w;
  if (StartWalk(w, r))
    while (StepWalk(w)) {}
}

void LzhCoder::PlacePair(int r0, int r1) {
  Walk a, b;
  bool goA = StartWalk(a, r0);
  bool goB = StartWalk(b, r1);
  while (goA && goB) {
    goA = StepWalk(a);
    goB = StepWalk(b);
  }
  while (goA) goA = StepWalk(a);
  while (goB) goB = StepWalk(b);
}

// The match bookkeeping of a walk, before each level: the count of equal
// leading bytes of the key and the node about to be compared (60 for a full
// match), as one number above 4096 - (d + 1), so that the larger number is
// the longer match and, of equal ones, the nearer. The longest is kept; one
// of 2 bytes or fewer is coded as a literal.
[[gnu::always_inline]] inline void LzhCoder::Score(const Walk& w, unsigned& best) const {
  const uint8_t* const ring = st_->ring.data();
  const uint64_t diff = w.key1 ^ w.word;
  int unused;
  const int i = diff ? 1 + (std::countl_zero(diff) >> 3) : CompareRest(ring + w.r, ring + w.q, unused);
  best = std::max(best, static_cast<unsigned>(i) << 12 | (kRingSize - ((w.r - w.q) & (kRingSize - 1))));
}

LzhCoder::Match LzhCoder::Found(unsigned best) {
  return Match{static_cast<int>(best >> 12), static_cast<int>(kRingSize - 1 - (best & (kRingSize - 1)))};
}

void LzhCoder::InsertNode(int r) {
  State& t = *st_;
  unsigned best = 0;
  Walk w;
  bool go = StartWalk(w, r);
  while (go) {
    Score(w, best);
    go = StepWalk(w);  // replaces the node on a full match
  }
  const Match m = Found(best);
  t.matchLength = m.length;
  t.matchPosition = m.position;
}

void LzhCoder::PlaceAndInsert(int r0, int r1) {
  State& t = *st_;
  unsigned best = 0;
  Walk a, b;
  bool goA = StartWalk(a, r0);
  bool goB = StartWalk(b, r1);
  while (goA && goB) {
    goA = StepWalk(a);
    Score(b, best);
    goB = StepWalk(b);
  }
  while (goA) goA = StepWalk(a);
  while (goB) {
    Score(b, best);
    goB = StepWalk(b);
  }
  const Match m = Found(best);
  t.matchLength = m.length;
  t.matchPosition = m.position;
}

void LzhCoder::Replace(int p, int r) {
  // A full match: r takes p's place and p leaves the tree.
  State& t = *st_;
  t.dad[r] = t.dad[p];
  t.Left(r) = t.Left(p);
  t.Right(r) = t.Right(p);
  t.dad[t.Left(p)] = static_cast<uint16_t>(r);
  t.dad[t.Right(p)] = static_cast<uint16_t>(r);
  if (t.Right(t.dad[p]) == p) t.Right(t.dad[p]) = static_cast<uint16_t>(r);
  else t.Left(t.dad[p]) = static_cast<uint16_t>(r);
  t.dad[p] = kNone;
}

void LzhCoder::DeleteNode(int p) {
  State& t = *st_;
  if (t.dad[p] == kNone) return;
  const int left = t.Left(p), right = t.Right(p);
  int q;
  if ((left != kNone) & (right != kNone)) {
    // The rightmost node of the left subtree takes p's place.
    q = left;
    if (t.Right(q) != kNone) {
      do q = t.Right(q);
      while (t.Right(q) != kNone);
      t.Right(t.dad[q]) = t.Left(q);
      t.dad[t.Left(q)] = t.dad[q];
      t.Left(q) = static_cast<uint16_t>(left);
      t.dad[left] = static_cast<uint16_t>(q);
    }
    t.Right(q) = static_cast<uint16_t>(right);
    t.dad[right] = static_cast<uint16_t>(q);
  } else {
    q = Pick(-static_cast<int>(right == kNone), left, right);  // the one child, or none
  }
  const int up = t.dad[p];
  t.dad[q] = static_cast<uint16_t>(up);
  t.kids[2 * up + (t.Right(up) == p)] = static_cast<uint16_t>(q);
  t.dad[p] = kNone;
}

void LzhCoder::PutBits(uint64_t bits, int n) {
  acc_ |= bits << (64 - accBits_ - n);
  accBits_ += n;
  // The whole bytes go out at once: all eight bytes of the word are
  // written (out_ has room for them behind any step's bytes), and the
  // count moves past the whole ones.
  const int whole = accBits_ >> 3;
  uint64_t word = acc_;
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(out_.data() + outCount_, &word, 8);
  outCount_ += static_cast<std::size_t>(whole);
  acc_ = (acc_ << (4 * whole)) << (4 * whole);  // 8 whole bytes shift all out
  accBits_ &= 7;
}

void LzhCoder::EncodeChar(int symbol) {
  LzhModel& m = st_->model;
  int length = 0;
  std::array<uint8_t, kNodes> bits;  // the code's bits from the leaf up
  uint64_t code;
  if (m.RootFreq() >= kMaxFreq) {
    code = m.Code(symbol, length);
    for (int k = m.parent[symbol + kNodes], i = 0; k != kRoot; k = m.parent[k])
      bits[static_cast<std::size_t>(i++)] = k & 1;
    m.Update(symbol);  // rebuilds first
  } else {
    code = m.CodeAndCount(symbol, length, bits.data());
  }
  if (length <= 56) {
    PutBits(code, length);
  } else {
    // A path longer than any that frequencies below 2^15 allow; written in
    // full all the same, root first.
    for (int n = length; n > 0;) PutBits(bits[static_cast<std::size_t>(--n)], 1);
  }
}

void LzhCoder::EncodePosition(unsigned d) {
  const unsigned upper = d >> 6;
  const int len = kPosition.length[upper];
  PutBits((static_cast<uint64_t>(kPosition.code[upper] >> (8 - len)) << 6) | (d & 63), len + 6);
}

int LzhCoder::CodeStep(int len) {
  State& t = *st_;
  t.matchLength = CodeMatch(t.matchLength, t.matchPosition, len, t.ring[t.r]);
  return t.matchLength;
}

int LzhCoder::CodeMatch(int length, int position, int len, uint8_t literal) {
  if (length > len) length = len;
  if (length <= kThreshold) {
    EncodeChar(literal);
    return 1;
  }
  EncodeChar(255 - kThreshold + length);
  EncodePosition(static_cast<unsigned>(position));
  return length;
}

[[gnu::always_inline]] inline void LzhCoder::Store(uint8_t b) {
  State& t = *st_;
  DeleteNode(t.s);
  t.ring[t.s] = b;
  if (t.s < kLookAhead - 1) t.ring[t.s + kRingSize] = b;
  t.s = (t.s + 1) & (kRingSize - 1);
  t.r = (t.r + 1) & (kRingSize - 1);
}

void LzhCoder::Advance(uint8_t b, bool last) {
  Store(b);
  if (last) InsertNode(st_->r);
  else PlaceNode(st_->r);
}

// The second byte's removal and the two walks may go side by side when
// they touch different trees (a tree is that of a first byte); otherwise
// one after the other, as for single bytes.
bool LzhCoder::StoreSecond(uint8_t b1) {
  State& t = *st_;
  const int r0 = t.r;
  const uint8_t tree0 = t.ring[r0];
  const uint8_t tree1 = t.ring[(r0 + 1) & (kRingSize - 1)];
  if (tree0 == tree1 || (t.dad[t.s] != kNone && t.ring[t.s] == tree0)) return false;
  Store(b1);
  return true;
}

void LzhCoder::AdvancePair(uint8_t b0, uint8_t b1, bool last) {
  State& t = *st_;
  Store(b0);
  const int r0 = t.r;
  if (StoreSecond(b1)) {
    if (last) PlaceAndInsert(r0, t.r);
    else PlacePair(r0, t.r);
  } else {
    PlaceNode(r0);
    Store(b1);
    if (last) InsertNode(t.r);
    else PlaceNode(t.r);
  }
}

void LzhCoder::AdvanceEnd(int len, bool last) {
  State& t = *st_;
  DeleteNode(t.s);
  t.s = (t.s + 1) & (kRingSize - 1);
  t.r = (t.r + 1) & (kRingSize - 1);
  if (len == 0) return;
  if (last) InsertNode(t.r);
  else PlaceNode(t.r);
}

void LzhCoder::Finish() {
  if (accBits_ > 0) out_[outCount_++] = static_cast<uint8_t>(acc_ >> 56);
  acc_ = 0;
  accBits_ = 0;
}

// ---------------------------------------------------------------- PackFile

bool RefillSourceBlock(PackBuffers& pb) {
  pb.inputCount = static_cast<int>(pb.source.Read(pb.input.get(), kBlock));
  pb.readPos = 0;
  ++pb.progress;
  char text[8];
  std::snprintf(text, sizeof text, "%3u", static_cast<unsigned>(pb.progress));
  con::WriteAt(con::WhereX() - 3, text);
  return pb.inputCount > 0;
}

void FlushPackedBlock(PackBuffers& pb) {
  // A full disk is a run-time error here rather than a silently short file.
  if (pb.writePos > 0) pb.dest.WriteExact(pb.output.get(), static_cast<std::size_t>(pb.writePos));
  pb.writePos = 0;
}

namespace {

// ---------------------------------------------------------------- one pass over a text in memory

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
    int length, position;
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
    uint32_t r, q, qk;
    uint64_t key, word;
  };

  [[gnu::always_inline]] bool Start(Walk& w, uint32_t r) {
    w.r = r;
    w.key = WordAt(r);
    kids_[r] = kBoth;
    const uint32_t root = kNone + 1 + ring_[r];
    w.q = kids_[root] >> 16;
    w.word = WordAt(w.q);
    w.qk = kids_[w.q];
    if (w.q == kNone) return Hang(w.r, root, 1);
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
#if defined(__x86_64__)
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
#if defined(__x86_64__)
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
    uint32_t next = w.qk & 0xFFFF;
    const uint32_t right = w.qk >> 16;
    uint64_t nextWord = 0, rightWord = 0;
    uint32_t nextKids = 0, rightKids = 0;
    if constexpr (kAhead) {
      nextWord = WordAt(next);
      rightWord = WordAt(right);
      nextKids = kids_[next];
      rightKids = kids_[right];
    }
    uint64_t x = w.key, y = w.word;
    const uint32_t near = (w.q - w.r) & kMask;
    if constexpr (kScore) {
      // For words that differ; equal ones are scored below.
      best = std::max(best, (static_cast<unsigned>(std::countl_zero(x ^ y)) & 0x38) << 9 | near);
    }
    if (x == y) [[unlikely]] {
      const int equal = Rest(w.r, w.q, x, y);
      if constexpr (kScore) best = std::max(best, static_cast<unsigned>(equal - 1) << 12 | near);
      if (equal == kLookAhead) {
        Replace(w.q, w.r);
        return false;
      }
    }
    if constexpr (kAhead) PickSide(x, y, next, right, nextWord, rightWord, nextKids, rightKids);
    else next = PickChild(x, y, next, right);
    if (next == kNone) return Hang(w.r, w.q, x > y);
    w.q = next;
    if constexpr (kAhead) {
      w.word = nextWord;
      w.qk = nextKids;
    } else {
      w.word = WordAt(next);
      w.qk = kids_[next];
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
#if defined(__x86_64__)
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
    const uint32_t step = writer.Code(a, m.length, m.position, text[a]);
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

std::vector<uint8_t> PackTextAlone(std::span<const uint8_t> text) {
  std::vector<uint8_t> out(4);
  out.reserve(text.size() / 2 + 64);
  le::Put32(out.data(), static_cast<uint32_t>(text.size()));
  if (!text.empty())
    PackInMemory(
        text, [&](uint8_t b) { out.push_back(b); }, [] {});
  return out;
}
}  // namespace

// ---------------------------------------------------------------- trees on threads

namespace {

// Each worker's match results for the coding thread, by text position
// modulo the window (length | position << 8); a worker waits when it is a
// window ahead of the coding thread, which keeps up easily. Each worker has
// a window of its own, so that no two threads write one cache line, and its
// memory is first touched by the worker itself, on its own processor.
constexpr uint32_t kWindow = 1u << 16;
// Positions between two progress reports of a worker.
constexpr uint32_t kChunk = 1024;
// Positions the coding thread lets the workers get ahead when it waits.
constexpr uint32_t kStretch = 8 * kChunk;
// Below this the threads cost more than they save.
constexpr std::size_t kSmallText = 32 * 1024;

struct TreeWork {
  std::span<const uint8_t> text;
  std::atomic<uint32_t> consumed{0};  // the coding thread needs no result below this
  std::atomic<bool> stop{false};
};

// One worker: the trees of the first bytes it owns, along the whole text.
struct TreeWorker {
  explicit TreeWorker(std::span<const uint8_t> text)
      : trees(std::make_unique<TextTrees>(text)), results(new uint32_t[kWindow]), own(new uint32_t[kOwnRing]) {}
  // Made by the coding thread, so that a failed allocation is its error.
  std::unique_ptr<TextTrees> trees;
  std::unique_ptr<uint32_t[]> results;  // the window, written before it is read
  // The worker's strings from the oldest still in its trees to the newest
  // of the stretch: at most a ring's worth and a stretch.
  static constexpr uint32_t kOwnRing = 8192;
  std::unique_ptr<uint32_t[]> own;
  std::array<bool, 256> owned{};
  alignas(64) std::atomic<uint32_t> progress{0};  // every result below this is in place
  // The progress the coding thread sleeps for, so that it is woken once for
  // many reports (UINT32_MAX: it does not sleep).
  std::atomic<uint32_t> wanted{UINT32_MAX};

  void Report(uint32_t t) {
    progress.store(t);
    if (t >= wanted.load()) progress.notify_all();
  }

  // The coding thread: until every result below `a + 1` is in place. When
  // it has to sleep, it sleeps until a stretch of results is.
  void AwaitBeyond(uint32_t a, uint32_t end) {
    if (progress.load(std::memory_order_acquire) > a) return;
    const uint32_t target = std::min(a + 1 + kStretch, end);
    wanted.store(target);
    for (uint32_t p; (p = progress.load()) < target;) progress.wait(p);
    wanted.store(UINT32_MAX);
  }

  void Run(TreeWork& w) {
    const std::span<const uint8_t> text = w.text;
    const uint32_t n = static_cast<uint32_t>(text.size());
    uint32_t* const matches = results.get();
    constexpr uint32_t mask = kWindow - 1;
    TextTrees& c = *trees;
    // The worker's own strings in text order, as position + 60 (the 60
    // strings of spaces before the text first, as positions -60 to -1):
    // those from `gone` on are still in its trees, those from `done` on
    // are still to join them. The others' positions are passed over
    // without a look, so that the worker's time goes with its own share.
    uint32_t* const mine = own.get();
    constexpr uint32_t mineMask = kOwnRing - 1;
    uint32_t gone = 0, done = 0, end = 0;
    // As InsertFirst: the 60 strings of spaces, then the first string.
    if (owned[' ']) {
      c.InsertSpaces();
      for (uint32_t v = 0; v < kLookAhead; ++v) mine[end++] = v;
    }
    if (owned[text[0]]) {
      matches[0] = Pack(c.InsertAt(0));
      mine[end++] = kLookAhead;
    }
    done = end;
    Report(1);
    // An insertion waits for the next one of another tree, so that the two
    // walks go side by side; it is made alone first when a string of its
    // tree is about to leave, when the next one is of the same tree, and
    // before progress is reported.
    uint32_t waiting = 0;  // its position, 0 for none
    uint8_t waitingTree = 0;
    auto insertWaiting = [&] {
      matches[waiting & mask] = Pack(c.InsertAt(waiting));
      waiting = 0;
    };
    uint32_t filled = 0;  // the ring has the bytes of every move up to this one
    auto fill = [&](uint32_t t) {
      if (t > filled) c.Fill(filled, t);
      filled = std::max(filled, t);
    };
    // The moves up to t: the worker's strings that leave on the way.
    auto leaveUpTo = [&](uint32_t t) {
      for (; gone != done; ++gone) {
        const uint32_t v = mine[gone & mineMask];
        const uint32_t at = v + TextTrees::kLeavesAfter;
        if (at > t) return;
        const uint32_t s = TextTrees::SlotOf(v);
        if (waiting != 0 && c.HoldsAt(waitingTree, s)) {
          fill(at - 1);
          insertWaiting();
        }
        c.Remove(s);
      }
    };
    for (uint32_t c0 = 1; c0 <= n;) {
      const uint32_t c1 = std::min((c0 / kChunk + 1) * kChunk, n + 1);  // this stretch: moves c0 to c1 - 1
      for (uint32_t t = c0, last = std::min(c1, n); t < last; ++t) {
        mine[end & mineMask] = t + kLookAhead;
        end += owned[text[t]];
      }
      for (; done != end; ++done) {
        const uint32_t t = mine[done & mineMask] - kLookAhead;
        leaveUpTo(t);
        fill(t);
        const uint8_t tree = text[t];
        if (waiting != 0 && tree == waitingTree) insertWaiting();
        if (waiting == 0) {
          waiting = t;
          waitingTree = tree;
          continue;
        }
        const auto [m0, m1] = c.InsertTwoAt(waiting, t);
        matches[waiting & mask] = Pack(m0);
        matches[t & mask] = Pack(m1);
        waiting = 0;
      }
      leaveUpTo(c1 - 1);
      fill(c1 - 1);
      c0 = c1;
      if (c1 % kChunk == 0 && c1 <= n) {
        if (waiting != 0) insertWaiting();
        Report(c1);
        for (uint32_t k0; c1 >= (k0 = w.consumed.load(std::memory_order_acquire)) + kWindow - kChunk;) {
          if (w.stop.load()) return;
          w.consumed.wait(k0);
        }
      }
    }
    if (waiting != 0) insertWaiting();
    Report(n + 1);
  }

  static uint32_t Pack(TextTrees::Match m) {
    return static_cast<uint32_t>(m.length) | static_cast<uint32_t>(m.position) << 8;
  }
};

// The 256 trees in `workers` shares of about the same number of strings
// (the text's bytes, and the 60 strings of spaces in front of it), the
// largest first into the share that has least so far.
void ShareTrees(std::span<const uint8_t> text, std::vector<std::unique_ptr<TreeWorker>>& workers) {
  std::array<uint64_t, 256> count{};
  for (uint8_t b : text) ++count[b];
  count[' '] += kLookAhead;
  std::array<int, 256> order;
  for (int b = 0; b < 256; ++b) order[static_cast<std::size_t>(b)] = b;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[a] > count[b]; });
  std::vector<uint64_t> load(workers.size());
  for (int b : order) {
    const std::size_t least = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    workers[least]->owned[static_cast<std::size_t>(b)] = true;
    load[least] += count[static_cast<std::size_t>(b)];
  }
}

// The coding side of LzhEncode over the matches of tree workers on the
// crew's threads, one worker for each: the same steps, the same bytes to
// `put`, and `readEnd` called for each read attempt the byte-at-a-time
// coder makes after the end of the text. The crew has at least one thread.
template <class Put, class ReadEnd>
void EncodeWithWorkers(std::span<const uint8_t> text, rt::Crew& crew, Put&& put, ReadEnd&& readEnd) {
  TreeWork work;
  work.text = text;
  std::vector<std::unique_ptr<TreeWorker>> workers;
  for (unsigned i = 0; i < crew.Size(); ++i) workers.push_back(std::make_unique<TreeWorker>(text));
  ShareTrees(text, workers);
  std::array<TreeWorker*, 256> owner{};  // the worker that keeps the tree of each first byte
  for (auto& w : workers)
    for (std::size_t b = 0; b < owner.size(); ++b)
      if (w->owned[b]) owner[b] = w.get();
  // At the end, or when the coding side fails, the workers run on to the
  // end of the text or give up waiting, and the crew waits for them.
  struct Joiner {
    TreeWork& work;
    rt::Crew& crew;
    ~Joiner() {
      work.stop.store(true);
      work.consumed.store(UINT32_MAX / 2);
      work.consumed.notify_all();
      crew.Stop();  // a worker not started yet keeps no tree the coding side waited for
      try {
        crew.Wait();
      } catch (...) {}  // a worker throws nothing
    }
  } joiner{work, crew};
  crew.Start(workers.size(), [&](std::size_t i) { workers[i]->Run(work); });

  const uint32_t n = static_cast<uint32_t>(text.size());
  StepWriter writer(n, put, readEnd);
  uint32_t published = 0;
  for (uint32_t a = 0; a < n;) {
    TreeWorker& w = *owner[text[a]];  // the step's match is in the tree of its first byte
    w.AwaitBeyond(a, n + 1);
    const uint32_t m = w.results[a & (kWindow - 1)];
    a += writer.Code(a, static_cast<int>(m & 0xFF), static_cast<int>(m >> 8), text[a]);
    if (a - published >= kChunk) {
      published = a;
      work.consumed.store(a, std::memory_order_release);
      work.consumed.notify_all();
    }
  }
  writer.Finish();
}

// Tree workers worth starting: up to four, one for each processor the run
// may use, when it may use three or more (the coding thread waits for the
// slowest worker, so a worker that has to share its processor holds up the
// whole; the coding thread itself mostly sleeps, and shares one). Other
// work on the machine does not count: the bytes are the same either way,
// and fewer workers than processors only make the run slower.
int WorkersFor(std::size_t textSize) {
  if (textSize < kSmallText) return 0;
  const int cpus = static_cast<int>(rt::UsableProcessors());
  return cpus >= 3 ? std::min(cpus, 4) : 0;
}

}  // namespace

std::vector<uint8_t> PackText(std::span<const uint8_t> text) { return PackTextWith(text, WorkersFor(text.size())); }

std::vector<uint8_t> PackTextWith(std::span<const uint8_t> text, int workers) {
  if (workers <= 0 || text.empty()) return PackTextAlone(text);
  rt::Crew crew(static_cast<unsigned>(workers));
  if (crew.Size() == 0) return PackTextAlone(text);  // no thread could be had
  std::vector<uint8_t> out(4);
  out.reserve(text.size() / 2 + 64);
  le::Put32(out.data(), static_cast<uint32_t>(text.size()));
  EncodeWithWorkers(
      text, crew, [&](uint8_t b) { out.push_back(b); }, [] {});
  return out;
}

void PackFile(const std::string& sourceName, const std::string& destName) {
  PackBuffers pb;
  pb.source.Open(sourceName);
  pb.dest.Create(destName);
  pb.input = std::make_unique<uint8_t[]>(kBlock);
  pb.output = std::make_unique<uint8_t[]>(kBlock);
  uint8_t field[4];
  const uint64_t size = pb.source.Size();
  le::Put32(field, static_cast<uint32_t>(size));
  pb.dest.WriteExact(field, sizeof field);
  auto put = [&pb](const uint8_t* b, uint16_t n, uint16_t& written) { WritePackedBlock(pb, b, n, written); };
  // The text is read first, block by block with the counter as the coder
  // would read it; the coder's further attempts after the end are counted
  // as it makes them.
  std::vector<uint8_t> text;
  text.reserve(size);
  while (RefillSourceBlock(pb)) text.insert(text.end(), pb.input.get(), pb.input.get() + pb.inputCount);
  bool first = true;  // the attempt that found the end is counted already
  auto readEnd = [&] {
    if (!first) RefillSourceBlock(pb);
    first = false;
  };
  auto putByte = [&](uint8_t b) {
    uint16_t written = 0;
    put(&b, 1, written);
  };
  std::optional<rt::Crew> crew;
  if (const int workers = WorkersFor(text.size()); workers > 0) crew.emplace(static_cast<unsigned>(workers));
  if (crew && crew->Size() > 0) EncodeWithWorkers(text, *crew, putByte, readEnd);
  else if (!text.empty()) PackInMemory(text, putByte, readEnd);
  uint16_t written = 0;
  WritePackedBlock(pb, nullptr, 0, written);
  pb.input.reset();
  pb.output.reset();
  pb.source.Close();
  pb.dest.Close();
}

// ---------------------------------------------------------------- reader

namespace {

// Bits of the code, most significant first; never reads past its span.
// The bits not yet taken are kept left-aligned in a 64-bit word, refilled
// eight bytes at a time while the code has that many left.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> code) : p_(code.data()), end_(code.data() + code.size()) {}
  // At least `n` (up to 56) bits ready; false when the code has fewer left.
  bool Have(int n) {
    if (n_ < n) Refill();
    return n_ >= n;
  }
  // Tops the word up to at least 56 bits, or to what the code has left.
  void Refill() {
    if (end_ - p_ >= 8) {
      uint64_t w;
      std::memcpy(&w, p_, 8);
      if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
      acc_ |= w >> n_;
      p_ += (63 - n_) >> 3;
      n_ |= 56;
      return;
    }
    while (n_ <= 56 && p_ != end_) {
      acc_ |= static_cast<uint64_t>(*p_++) << (56 - n_);
      n_ += 8;
    }
  }
  int Count() const { return n_; }
  // The next `n` bits (up to 32, at most Count()), without taking them.
  unsigned Peek(int n) const { return static_cast<unsigned>(acc_ >> (64 - n)); }
  unsigned Bit() {
    const unsigned b = static_cast<unsigned>(acc_ >> 63);
    acc_ <<= 1;
    --n_;
    return b;
  }
  unsigned Take(int n) {
    const unsigned v = static_cast<unsigned>(acc_ >> (64 - n));
    acc_ <<= n;
    n_ -= n;
    return v;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  uint64_t acc_ = 0;
  int n_ = 0;
};

[[noreturn]] void CodeEnded(std::size_t done, uint32_t textSize) {
  throw PackedStreamError("zapakovany text konci predcasne: rozbaleno " + std::to_string(done) + " z " +
                          std::to_string(textSize) + " bajtu");
}

// The byte that output position q holds for a copy that reaches back
// before the first output byte: the ring as it starts, spaces below
// position 4036 and zeros from there.
inline uint8_t StartRingByte(int64_t q) { return q >= -kStart ? ' ' : 0; }

}  // namespace

void LzhDecode(std::span<const uint8_t> code, uint32_t textSize, std::vector<uint8_t>& out) {
  LzhModel model;
  model.Init();
  // Every symbol takes at least one bit and gives at most 60 bytes. The
  // text is decoded straight into `out`, which then serves as the ring:
  // the byte d + 1 back is at out[p - d - 1]. 64 bytes of room behind the
  // text let a copy move 64 bytes at once.
  constexpr std::size_t kSlack = 64;
  const std::size_t base = out.size();
  const uint64_t most = std::min<uint64_t>(textSize, code.size() * 8 * kLookAhead);
  out.resize(base + most + kSlack);
  uint8_t* const text = out.data() + base;
  BitReader bits(code);
  const auto& child = model.child;
  auto& freq = model.freq;
  std::array<int16_t, kNodes> path;  // the nodes of a code from the root down
  uint32_t done = 0;
  auto fail = [&]() {
    out.resize(base + done);
    CodeEnded(done, textSize);
  };
  while (done < textSize) {
    bits.Refill();
    int n = child[kRoot];
    int symbol;
    if (model.RootFreq() >= kMaxFreq) {
      // The model is rebuilt before this symbol's update.
      while (n < kNodes) {
        if (bits.Count() == 0 && !bits.Have(1)) fail();
        n = child[n + bits.Bit()];
      }
      symbol = n - kNodes;
      model.Update(symbol);
    } else {
      // The update on the way down: each node of the code counts the
      // symbol at once, and the deepest node that will have to move is
      // noted; from there the update goes the general way (Settle).
      // A node counts once the node below it has been compared, so that
      // every comparison sees the counts from before the symbol (the node
      // after a node in frequency order may be the one above it).
      int depth = 0, deepest = -1, above = -1;
      do {
        if (bits.Count() == 0 && !bits.Have(1)) fail();
        n += static_cast<int>(bits.Bit());
        deepest = freq[n] >= freq[n + 1] ? depth : deepest;
        if (above >= 0) ++freq[above];
        path[depth++] = static_cast<int16_t>(n);
        above = n;
        n = child[n];
      } while (n < kNodes);
      ++freq[above];
      symbol = n - kNodes;
      model.Settle(path.data(), deepest);
    }
    if (symbol < 256) {
      text[done++] = static_cast<uint8_t>(symbol);
      continue;
    }
    unsigned d;
    if (bits.Count() >= 14) {
      // The longest position code, 8 + 6 bits, is there: read at once.
      const unsigned v = bits.Peek(14);
      const int length = kPosition.lengthOf[v >> 6];
      d = static_cast<unsigned>(kPosition.upperOf[v >> 6]) << 6 | ((v >> (8 - length)) & 63);
      bits.Take(length + 6);
    } else {
      if (!bits.Have(8)) fail();
      unsigned v = bits.Take(8);
      const unsigned upper = kPosition.upperOf[v];
      const int more = kPosition.lengthOf[v] - 2;
      if (!bits.Have(more)) fail();
      v = (v << more) | bits.Take(more);
      d = (upper << 6) | (v & 63);
    }
    const int64_t back = static_cast<int64_t>(d) + 1;  // the copy starts d + 1 bytes back
    const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(symbol - 253), textSize - done);
    uint8_t* const to = text + done;
    const int64_t from = static_cast<int64_t>(done) - back;
    if (from < 0) {
      for (uint32_t k = 0; k < length; ++k) {
        const int64_t q = from + k;
        to[k] = q < 0 ? StartRingByte(q) : text[q];
      }
    } else if (back >= static_cast<int64_t>(kSlack)) {
      std::memcpy(to, text + from, kSlack);  // apart by 64 or more; what lies past the copy is written again
    } else if (back >= length) {
      std::memcpy(to, text + from, length);
    } else {
      for (uint32_t k = 0; k < length; ++k) to[k] = text[from + k];  // the copy repeats its own bytes
    }
    done += length;
  }
  out.resize(base + done);
}

namespace {
void CheckLengthField(std::span<const uint8_t> packed) {
  if (packed.size() < 4)
    throw PackedStreamError("zapakovany text je kratsi nez jeho delka (" + std::to_string(packed.size()) + " bajtu)");
}
}  // namespace

std::vector<uint8_t> UnpackText(std::span<const uint8_t> packed) {
  CheckLengthField(packed);
  std::vector<uint8_t> out;
  LzhDecode(packed.subspan(4), le::Get32(packed.data()), out);
  return out;
}

}  // namespace issuepack
