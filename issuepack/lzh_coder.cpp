#include "issuepack/lzh_coder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace issuepack {

using namespace lzh;

// ---------------------------------------------------------------- model

void LzhModel::Init() {
  for (int s = 0; s < kSymbols; ++s) {
    Freq[s] = 1;
    Child[s] = static_cast<int16_t>(s + kNodes);
    Parent[s + kNodes] = static_cast<int16_t>(s);
  }
  for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
    Freq[j] = static_cast<uint16_t>(Freq[i] + Freq[i + 1]);
    Child[j] = static_cast<int16_t>(i);
    Parent[i] = Parent[i + 1] = static_cast<int16_t>(j);
  }
  Freq[kNodes] = 0xFFFF;
  std::fill(Freq.begin() + kNodes + 1, Freq.end(), 0);
  Parent[kRoot] = 0;
}

void LzhModel::Rebuild() {
  // The leaves, in node order, with their frequencies halved (rounded up).
  int j = 0;
  for (int i = 0; i < kNodes; ++i) {
    if (Child[i] >= kNodes) {
      Freq[j] = static_cast<uint16_t>((Freq[i] + 1) / 2);
      Child[j] = Child[i];
      ++j;
    }
  }
  // Pairs in order, each sum placed behind the last node not above it.
  for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
    const unsigned f = Freq[i] + Freq[i + 1];
    int k = n - 1;
    while (f < Freq[k]) --k;
    ++k;
    std::memmove(&Freq[k + 1], &Freq[k], (n - k) * sizeof Freq[0]);
    std::memmove(&Child[k + 1], &Child[k], (n - k) * sizeof Child[0]);
    Freq[k] = static_cast<uint16_t>(f);
    Child[k] = static_cast<int16_t>(i);
  }
  for (int i = 0; i < kNodes; ++i) {
    const int k = Child[i];
    if (k >= kNodes) Parent[k] = static_cast<int16_t>(i);
    else Parent[k] = Parent[k + 1] = static_cast<int16_t>(i);
  }
}

void LzhModel::Update(int symbol) {
  if (Freq[kRoot] >= kMaxFreq) Rebuild();
  Climb(Parent[symbol + kNodes]);
}

void LzhModel::Climb(int n) {
  do {
    const unsigned k = ++Freq[n];
    int l = n + 1;
    if (k > Freq[l]) {
      // The last node above n whose frequency is still below k; the sentinel
      // at 627 ends the scan.
      while (k > Freq[l + 1]) ++l;
      Freq[n] = Freq[l];
      Freq[l] = static_cast<uint16_t>(k);
      const int i = Child[n];
      Parent[i] = static_cast<int16_t>(l);
      if (i < kNodes) Parent[i + 1] = static_cast<int16_t>(l);
      const int j = Child[l];
      Child[l] = static_cast<int16_t>(i);
      Parent[j] = static_cast<int16_t>(n);
      if (j < kNodes) Parent[j + 1] = static_cast<int16_t>(n);
      Child[n] = static_cast<int16_t>(j);
      n = l;
    }
    n = Parent[n];
  } while (n != 0);
}

uint64_t LzhModel::Code(int symbol, int& length) const {
  uint64_t code = 0;
  length = 0;
  for (int k = Parent[symbol + kNodes]; k != kRoot; k = Parent[k]) {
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
  for (int k = Parent[symbol + kNodes]; k != kRoot; k = Parent[k]) {
    const unsigned bit = static_cast<unsigned>(k & 1);
    bits[length] = static_cast<uint8_t>(bit);
    code |= static_cast<uint64_t>(bit) << (length & 63);
    ++length;
    if (moves < 0) {
      if (Freq[k] >= Freq[k + 1]) moves = k;
      else ++Freq[k];
    }
  }
  if (moves >= 0) Climb(moves);
  else ++Freq[kRoot];
  return code;
}

// ---------------------------------------------------------------- coder

struct LzhCoder::State {
  // Positions 4096 to 4154 repeat 0 to 58; 8 bytes more let the match
  // search read 8 bytes anywhere in a string.
  std::array<uint8_t, kRingSize + kLookAhead - 1 + 8> Ring{};
  // The search trees: the left child of node p at kids[2p], the right one at
  // kids[2p + 1]; nodes 4097 + b are the roots of the trees of first byte b
  // (only their right children are used). A string does not change while it
  // is in a tree: the ring byte the input overwrites belongs to the string
  // that has just left.
  std::array<uint16_t, 2 * (kRingSize + 257)> Kids{};
  std::array<uint16_t, kRingSize + 1> Dad{};
  LzhModel Model;
  int S = 0;
  int R = kStart;
  int MatchLength = 0;
  int MatchPosition = 0;

  uint16_t& Left(int p) { return Kids[2 * p]; }
  uint16_t& Right(int p) { return Kids[2 * p + 1]; }
};

LzhCoder::LzhCoder() : st_(std::make_unique<State>()) {
  State& t = *st_;
  t.Model.Init();
  for (int i = kRingSize + 1; i <= kRingSize + 256; ++i) t.Right(i) = kNone;
  for (int i = 0; i <= kRingSize; ++i) t.Dad[i] = kNone;
  // The rest of the ring stays 0 until input arrives: only bytes beyond
  // the end of a short input ever see it.
  std::fill(t.Ring.begin(), t.Ring.begin() + kStart, ' ');
}

LzhCoder::~LzhCoder() = default;

void LzhCoder::SetLookAhead(int i, uint8_t b) { st_->Ring[kStart + i] = b; }

void LzhCoder::InsertFirst() {
  for (int i = 1; i <= kLookAhead; ++i) InsertNode(st_->R - i);
  InsertNode(st_->R);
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
  uint32_t Both;
  int left() const { return static_cast<int>(Both & 0xFFFF); }
  int right() const { return static_cast<int>(Both >> 16); }
};
inline Kids KidsOf(const uint16_t* kids, int p) {
  Kids k;
  std::memcpy(&k.Both, kids + 2 * p, 4);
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
  int R;
  uint64_t Key1;  // key bytes 1 to 8
  int P;          // the node reached; r hangs below it on side dir
  int Dir = 1;
  int Q;          // the node to compare next
  uint64_t Word;  // its bytes 1 to 8
  Kids Qk;        // its children
};

[[gnu::always_inline]] inline bool LzhCoder::StartWalk(Walk& w, int r) {
  State& t = *st_;
  const uint8_t* const key = t.Ring.data() + r;
  t.Kids[2 * r] = t.Kids[2 * r + 1] = kNone;
  w.R = r;
  w.Key1 = Word(key + 1);
  w.P = kRingSize + 1 + key[0];  // the root: only its right child is used
  w.Q = t.Kids[2 * w.P + 1];
  if (w.Q == kNone) return EndWalk(w);
  w.Word = Word(t.Ring.data() + w.Q + 1);
  w.Qk = KidsOf(t.Kids.data(), w.Q);
  return true;
}

[[gnu::always_inline]] inline bool LzhCoder::StepWalk(Walk& w) {
  State& t = *st_;
  const uint16_t* const kids = t.Kids.data();
  const uint8_t* const ring = t.Ring.data();
  const int left = w.Qk.left(), right = w.Qk.right();
  const uint64_t leftWord = Word(ring + left + 1);
  const uint64_t rightWord = Word(ring + right + 1);
  const Kids leftKids = KidsOf(kids, left);
  const Kids rightKids = KidsOf(kids, right);
  w.P = w.Q;
  if (w.Key1 != w.Word) {
    w.Dir = w.Key1 > w.Word;
  } else if (CompareRest(ring + w.R, ring + w.P, w.Dir) == kLookAhead) {
    Replace(w.P, w.R);
    return false;
  }
  const int pick = -w.Dir;
  w.Q = Pick(pick, right, left);
  if (w.Q == kNone) return EndWalk(w);
  w.Word = Pick(0 - static_cast<uint64_t>(w.Dir), rightWord, leftWord);
  w.Qk.Both = Pick(static_cast<uint32_t>(pick), rightKids.Both, leftKids.Both);
  return true;
}

[[gnu::always_inline]] inline bool LzhCoder::EndWalk(Walk& w) {
  State& t = *st_;
  t.Kids[2 * w.P + w.Dir] = static_cast<uint16_t>(w.R);
  t.Dad[w.R] = static_cast<uint16_t>(w.P);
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
  const uint8_t* const ring = st_->Ring.data();
  const uint64_t diff = w.Key1 ^ w.Word;
  int unused;
  const int i = diff ? 1 + (std::countl_zero(diff) >> 3) : CompareRest(ring + w.R, ring + w.Q, unused);
  best = std::max(best, static_cast<unsigned>(i) << 12 | (kRingSize - ((w.R - w.Q) & (kRingSize - 1))));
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
  t.MatchLength = m.Length;
  t.MatchPosition = m.Position;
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
  t.MatchLength = m.Length;
  t.MatchPosition = m.Position;
}

void LzhCoder::Replace(int p, int r) {
  // A full match: r takes p's place and p leaves the tree.
  State& t = *st_;
  t.Dad[r] = t.Dad[p];
  t.Left(r) = t.Left(p);
  t.Right(r) = t.Right(p);
  t.Dad[t.Left(p)] = static_cast<uint16_t>(r);
  t.Dad[t.Right(p)] = static_cast<uint16_t>(r);
  if (t.Right(t.Dad[p]) == p) t.Right(t.Dad[p]) = static_cast<uint16_t>(r);
  else t.Left(t.Dad[p]) = static_cast<uint16_t>(r);
  t.Dad[p] = kNone;
}

void LzhCoder::DeleteNode(int p) {
  State& t = *st_;
  if (t.Dad[p] == kNone) return;
  const int left = t.Left(p), right = t.Right(p);
  int q;
  if ((left != kNone) & (right != kNone)) {
    // The rightmost node of the left subtree takes p's place.
    q = left;
    if (t.Right(q) != kNone) {
      do q = t.Right(q);
      while (t.Right(q) != kNone);
      t.Right(t.Dad[q]) = t.Left(q);
      t.Dad[t.Left(q)] = t.Dad[q];
      t.Left(q) = static_cast<uint16_t>(left);
      t.Dad[left] = static_cast<uint16_t>(q);
    }
    t.Right(q) = static_cast<uint16_t>(right);
    t.Dad[right] = static_cast<uint16_t>(q);
  } else {
    q = Pick(-static_cast<int>(right == kNone), left, right);  // the one child, or none
  }
  const int up = t.Dad[p];
  t.Dad[q] = static_cast<uint16_t>(up);
  t.Kids[2 * up + (t.Right(up) == p)] = static_cast<uint16_t>(q);
  t.Dad[p] = kNone;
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
  LzhModel& m = st_->Model;
  int length = 0;
  std::array<uint8_t, kNodes> bits;  // the code's bits from the leaf up
  uint64_t code;
  if (m.RootFreq() >= kMaxFreq) {
    code = m.Code(symbol, length);
    for (int k = m.Parent[symbol + kNodes], i = 0; k != kRoot; k = m.Parent[k])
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
  const int len = kPosition.Length[upper];
  PutBits((static_cast<uint64_t>(kPosition.Code[upper] >> (8 - len)) << 6) | (d & 63), len + 6);
}

int LzhCoder::CodeStep(int len) {
  State& t = *st_;
  t.MatchLength = CodeMatch(t.MatchLength, t.MatchPosition, len, t.Ring[t.R]);
  return t.MatchLength;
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
  DeleteNode(t.S);
  t.Ring[t.S] = b;
  if (t.S < kLookAhead - 1) t.Ring[t.S + kRingSize] = b;
  t.S = (t.S + 1) & (kRingSize - 1);
  t.R = (t.R + 1) & (kRingSize - 1);
}

void LzhCoder::Advance(uint8_t b, bool last) {
  Store(b);
  if (last) InsertNode(st_->R);
  else PlaceNode(st_->R);
}

// The second byte's removal and the two walks may go side by side when
// they touch different trees (a tree is that of a first byte); otherwise
// one after the other, as for single bytes.
bool LzhCoder::StoreSecond(uint8_t b1) {
  State& t = *st_;
  const int r0 = t.R;
  const uint8_t tree0 = t.Ring[r0];
  const uint8_t tree1 = t.Ring[(r0 + 1) & (kRingSize - 1)];
  if (tree0 == tree1 || (t.Dad[t.S] != kNone && t.Ring[t.S] == tree0)) return false;
  Store(b1);
  return true;
}

void LzhCoder::AdvancePair(uint8_t b0, uint8_t b1, bool last) {
  State& t = *st_;
  Store(b0);
  const int r0 = t.R;
  if (StoreSecond(b1)) {
    if (last) PlaceAndInsert(r0, t.R);
    else PlacePair(r0, t.R);
  } else {
    PlaceNode(r0);
    Store(b1);
    if (last) InsertNode(t.R);
    else PlaceNode(t.R);
  }
}

void LzhCoder::AdvanceEnd(int len, bool last) {
  State& t = *st_;
  DeleteNode(t.S);
  t.S = (t.S + 1) & (kRingSize - 1);
  t.R = (t.R + 1) & (kRingSize - 1);
  if (len == 0) return;
  if (last) InsertNode(t.R);
  else PlaceNode(t.R);
}

void LzhCoder::Finish() {
  if (accBits_ > 0) out_[outCount_++] = static_cast<uint8_t>(acc_ >> 56);
  acc_ = 0;
  accBits_ = 0;
}

}  // namespace issuepack
