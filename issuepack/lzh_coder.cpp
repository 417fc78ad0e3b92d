#include "issuepack/lzh_coder.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
  std::fill(freq.begin() + kNodes + 1, freq.end(), 0);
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

}  // namespace issuepack
