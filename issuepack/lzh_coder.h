// The packer's working parts, for the packer and its tests: the stream's
// constants and position code, the adaptive Huffman model that the coder
// and the reader share, the coder (ring, search trees, bit writer; in
// lzh_coder.cpp), the byte-at-a-time LzhEncode over it, and PackFile's
// block buffers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/runtime.h"

namespace issuepack {

namespace lzh {
inline constexpr int kRingSize = 4096;                          // N
inline constexpr int kLookAhead = 60;                           // F, the longest copy
inline constexpr int kThreshold = 2;                            // a copy is longer than this
inline constexpr int kNone = kRingSize;                         // no tree node
inline constexpr int kSymbols = 256 - kThreshold + kLookAhead;  // 314: 256 literals, 58 lengths
inline constexpr int kNodes = 2 * kSymbols - 1;                 // 627; a child of 627 + s is leaf s
inline constexpr int kRoot = kNodes - 1;                        // 626
inline constexpr unsigned kMaxFreq = 0x8000;                    // root frequency that forces a rebuild
inline constexpr int kStart = kRingSize - kLookAhead;           // 4036: first coded ring position
inline constexpr int kBlock = 4096;                             // PackFile's block size
inline constexpr int kMaxStepBytes = 64;                        // code bytes one step can finish

// The position code: code length and code of each upper-6-bit value (the
// code in the top bits of a byte), and the reading tables indexed by the
// next 8 bits of the stream.
struct PositionTables {
  std::array<uint8_t, 64> Length{};
  std::array<uint8_t, 64> Code{};
  std::array<uint8_t, 256> UpperOf{};   // upper 6 bits
  std::array<uint8_t, 256> LengthOf{};  // code length, 3 to 8
};
constexpr PositionTables MakePositionTables() {
  // Canonical prefix codes in increasing order: 1 value of 3 bits, 3 of 4,
  // 8 of 5, 12 of 6, 24 of 7 and 16 of 8.
  constexpr int kCount[6] = {1, 3, 8, 12, 24, 16};
  PositionTables t;
  int upper = 0;
  unsigned code = 0;  // as an 8-bit left-aligned value
  for (int g = 0; g < 6; ++g) {
    int len = g + 3;
    for (int k = 0; k < kCount[g]; ++k, ++upper) {
      t.Length[upper] = static_cast<uint8_t>(len);
      t.Code[upper] = static_cast<uint8_t>(code);
      for (unsigned v = 0; v < (1u << (8 - len)); ++v) {
        t.UpperOf[code + v] = static_cast<uint8_t>(upper);
        t.LengthOf[code + v] = static_cast<uint8_t>(len);
      }
      code += 1u << (8 - len);
    }
  }
  return t;
}
inline constexpr PositionTables kPosition = MakePositionTables();
}  // namespace lzh

// The adaptive Huffman model, the same in the coder and the reader. Nodes
// 0 to 626 are kept in order of non-decreasing frequency; the children of
// node j are child[j] and child[j] + 1 (a child of 627 or more is the leaf
// of symbol child - 627); parent[627 + s] is the node holding leaf s.
struct LzhModel {
  // freq[627]: sentinel 0xFFFF. Past it, counts that belong to no node:
  // places a step can add 0 to, side by side with the real ones.
  static constexpr int kSpareCounts = 16;
  std::array<uint16_t, lzh::kNodes + 1 + kSpareCounts> Freq;
  std::array<int16_t, lzh::kNodes> Child;
  std::array<int16_t, lzh::kNodes + lzh::kSymbols> Parent;

  void Init();
  // Rebuilds first when the root frequency has reached 0x8000.
  void Update(int symbol);
  void Rebuild();
  uint16_t RootFreq() const { return Freq[lzh::kRoot]; }
  // From node n up to the root: each node's frequency goes up by one, a
  // node that then exceeds the next one changes places with it.
  void Climb(int n);
  // The code of `symbol` now: its bits in the low `length` bits of the
  // result, the root's bit highest. Valid for paths of up to 64 nodes.
  uint64_t Code(int symbol, int& length) const;
  // Code and Update in one walk up the tree, below a root whose frequency
  // is under the limit; also gives the code's bits one a byte in `bits`,
  // the leaf's first (for a code longer than the result holds).
  uint64_t CodeAndCount(int symbol, int& length, uint8_t* bits);
};

// The coder state of one LzhEncode call: ring, search trees, model and bit
// writer, allocated once. LzhEncode drives it; its steps follow the packer's
// rules and give their code bytes in Pending.
class LzhCoder {
 public:
  LzhCoder();
  ~LzhCoder();
  LzhCoder(const LzhCoder&) = delete;
  LzhCoder& operator=(const LzhCoder&) = delete;

  // Ring position kStart + i takes the look-ahead byte i (i below 60).
  void SetLookAhead(int i, uint8_t b);
  // The 60 strings before kStart (all spaces), then the one at kStart.
  void InsertFirst();
  // Codes one step for `len` bytes of look-ahead: a literal or a copy.
  // Returns the number of bytes the step covers.
  int CodeStep(int len);
  // The input gave `b`: the oldest string leaves, `b` enters the ring, the
  // new string at r joins the trees. `last`: the step's last byte, whose
  // match the next step codes (the others' matches are not looked for).
  void Advance(uint8_t b, bool last);
  // Two bytes, as Advance(b0, false) then Advance(b1, last).
  void AdvancePair(uint8_t b0, uint8_t b1, bool last);
  // The input has ended: the ring moves on without a byte; `len` is the
  // look-ahead left, and the string at r joins the trees while it is not 0.
  void AdvanceEnd(int len, bool last);
  // The bits still in the writer, padded with 0 bits to a byte.
  void Finish();

  // Codes one step from a match found elsewhere (by the trees of a text in
  // memory, in this thread or in tree workers) for `len` bytes of
  // look-ahead, `literal` the byte at r; returns the bytes it covers.
  int CodeMatch(int length, int position, int len, uint8_t literal);

  struct Match {  // the longest match, of equal ones the nearest
    int Length, Position;
  };

  std::span<const uint8_t> Pending() const { return {out_.data(), outCount_}; }
  void ClearPending() { outCount_ = 0; }

 private:
  struct State;
  // A walk goes down the tree of a new string's first byte to its place;
  // walks in different trees may go side by side.
  struct Walk;
  bool StartWalk(Walk& w, int r);
  bool StepWalk(Walk& w);
  bool EndWalk(Walk& w);
  void Score(const Walk& w, unsigned& best) const;
  static Match Found(unsigned best);
  void InsertNode(int r);               // joins the trees and finds the longest match
  void PlaceNode(int r);                // joins the trees only
  void PlacePair(int r0, int r1);       // two PlaceNode side by side
  void PlaceAndInsert(int r0, int r1);  // PlaceNode(r0) and InsertNode(r1) side by side
  void Replace(int p, int r);           // a full match: r takes p's place
  void DeleteNode(int p);
  void Store(uint8_t b);               // the oldest string leaves, b takes its ring place
  bool StoreSecond(uint8_t b1);        // Store, when the pair's walks may go side by side
  void PutBits(uint64_t bits, int n);  // n up to 57
  void EncodeChar(int symbol);
  void EncodePosition(unsigned d);

  std::unique_ptr<State> st_;
  std::array<uint8_t, lzh::kMaxStepBytes + 8> out_{};
  std::size_t outCount_ = 0;
  uint64_t acc_ = 0;  // bits not yet written, left-aligned
  int accBits_ = 0;
};

// Codes everything that `readProc` delivers; `textSize` gets the number of
// bytes read. The length field is not written. ReadProc(buffer, count, got)
// and WriteProc(buffer, count, written) take uint8_t*, uint16_t, uint16_t&;
// the coder always asks for and passes exactly one byte.
template <class ReadProc, class WriteProc>
void LzhEncode(uint32_t& textSize, ReadProc&& readProc, WriteProc&& writeProc) {
  LzhCoder coder;
  auto next = [&](uint8_t& b) {
    uint16_t got = 0;
    readProc(&b, uint16_t{1}, got);
    return got != 0;
  };
  auto drain = [&] {
    for (uint8_t b : coder.Pending()) {
      uint16_t written = 0;
      writeProc(&b, uint16_t{1}, written);
    }
    coder.ClearPending();
  };
  int len = 0;
  uint8_t b = 0;
  while (len < lzh::kLookAhead && next(b)) coder.SetLookAhead(len++, b);
  textSize = static_cast<uint32_t>(len);
  if (len == 0) return;  // an empty source codes nothing
  coder.InsertFirst();
  do {
    const int last = coder.CodeStep(len);
    drain();
    int i = 0;
    bool more = true;
    while (i + 1 < last) {  // pairs of bytes, the step's last in the last pair
      uint8_t b1;
      if (!next(b)) {
        more = false;
        break;
      }
      if (!next(b1)) {
        coder.Advance(b, false);
        ++i;
        more = false;
        break;
      }
      coder.AdvancePair(b, b1, i + 2 == last);
      i += 2;
    }
    while (more && i < last && next(b)) {
      coder.Advance(b, i + 1 == last);
      ++i;
    }
    textSize += static_cast<uint32_t>(i);
    for (; i < last; ++i) coder.AdvanceEnd(--len, i + 1 == last);
  } while (len > 0);
  coder.Finish();
  drain();
}

// PackText with `workers` threads that keep the trees while the calling
// thread codes (0: one thread does all, as LzhEncode); the same stream.
std::vector<uint8_t> PackTextWith(std::span<const uint8_t> text, int workers);

// PackFile's files, block buffers, positions and counter (positions 0-based
// here: the next byte to take, the bytes in the buffer, the bytes buffered).
struct PackBuffers {
  rt::File Source;
  rt::File Dest;
  std::unique_ptr<uint8_t[]> Input;   // 4096 bytes
  std::unique_ptr<uint8_t[]> Output;  // 4096 bytes
  int ReadPos = 0;
  int InputCount = 0;
  int WritePos = 0;
  uint8_t Progress = 0;  // wraps from 255 to 0
};

// Reads the next block, counts the attempt and shows the counter; false when
// no byte came.
bool RefillSourceBlock(PackBuffers& pb);
// Writes the buffered bytes to the destination (a short write is run-time
// error 101).
void FlushPackedBlock(PackBuffers& pb);

// PackFile's WriteProc; with `count` 0 it writes out what the buffer holds.
inline void WritePackedBlock(PackBuffers& pb, const uint8_t* buffer, uint16_t count, uint16_t& written) {
  written = 0;
  if (count == 0) {
    FlushPackedBlock(pb);
    return;
  }
  if (pb.WritePos + count > lzh::kBlock) FlushPackedBlock(pb);
  for (; written < count; ++written) {
    if (pb.WritePos == lzh::kBlock) FlushPackedBlock(pb);  // a call of more than 4096 bytes
    pb.Output[pb.WritePos++] = buffer[written];
  }
}

}  // namespace issuepack
