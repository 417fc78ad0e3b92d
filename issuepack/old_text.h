// The compressed article text of the old issues 0 to 2: an LZ77 history of
// 21903 bytes whose literals, copy codes and end code are coded with an
// adaptive Huffman tree of 629 symbols, read 16-bit little-endian word by
// word, most significant bit first. Decoded, the text is appended unchanged
// to the converter's "$swap.tmp".
//
// Symbols: 0 to 255 literal bytes, 256 the end code, 257 to 628 copy codes:
// symbol - 257 = Range * 62 + (Length - 3), Range 0 to 5, Length 3 to 64.
// A copy code is followed by CopyBits[Range] bits, least significant first,
// giving the distance part; the copy starts part + Length + CopyMin[Range]
// bytes back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace issuepack {

namespace oldtext {
inline constexpr int kEndCode = 256;
inline constexpr int kFirstCopy = 257;
inline constexpr int kMaxSymbol = 628;
inline constexpr int kLeafBase = 629;  // the leaf of symbol s is node s + 629
inline constexpr int kInner = 628;     // nodes 1 to 628 are internal
inline constexpr int kNodes = 1257;    // nodes 1 to 1257
inline constexpr int kRoot = 1;
inline constexpr int kRanges = 6;
inline constexpr int kMinCopy = 3;
inline constexpr int kMaxCopy = 64;
inline constexpr int kLengths = kMaxCopy - kMinCopy + 1;  // 62 per range
inline constexpr std::array<int, kRanges> kCopyBits{4, 6, 8, 10, 12, 14};
inline constexpr std::array<int, kRanges> kCopyMin{0, 16, 80, 336, 1360, 5456};
inline constexpr int kMaxDistancePart = 21839;
inline constexpr int kRingSize = kMaxDistancePart + kMaxCopy;  // 21903
inline constexpr unsigned kMaxFreq = 2000;                     // root frequency that halves them all
inline constexpr std::size_t kInputBlock = 8192;
inline constexpr std::size_t kOutputBlock = 4096;
inline constexpr int kProgressColumn = 66;
inline constexpr int kProgressStep = 3;  // per output block
inline constexpr const char* kUnexpectedEnd = "UNEXPECTED END OF FILE";

// The stop for a stream whose input ends before its end code, told apart
// from the decoder's other stops by its type.
struct EndsEarly : rt::Halt {};
}  // namespace oldtext

// The adaptive code tree, the same in the decoder and in any encoder: they
// make the same changes in the same order. Arrays are indexed by node
// number; index 0 is unused.
struct CodeTree {
  std::array<uint16_t, oldtext::kNodes + 1> Parent;  // nodes 2 to 1257
  std::array<uint16_t, oldtext::kNodes + 1> Freq;    // nodes 1 to 1257
  std::array<uint16_t, oldtext::kInner + 1> Left;    // nodes 1 to 628
  std::array<uint16_t, oldtext::kInner + 1> Right;

  // InitTree: node i's children are 2i and 2i + 1, every frequency 1.
  void Init();
  // UpdateModel: counts `symbol` and moves frequent nodes towards the root.
  void Update(int symbol);
  // UpdateFreq: the sums from `a` (whose sibling is `b`) up to the root,
  // then the halving when the root has reached exactly 2000.
  void UpdateFreq(int a, int b);
  // The other child of node's parent.
  int Sibling(int node) const {
    const int up = Parent[node];
    return Left[up] == node ? Right[up] : Left[up];
  }
};

// Where DecodeArticles takes its input (up to `n` bytes, 0 at the end) and
// puts its output blocks.
using BlockReader = std::function<std::size_t(uint8_t* buffer, std::size_t n)>;
using BlockWriter = std::function<void(const uint8_t* buffer, std::size_t n)>;

// Decodes one stream up to its end code. Input is read in blocks of 8192
// bytes, output written in blocks of 4096; after each full output block
// `extractProgress`, when given, grows by 3 and is shown at column 66.
// Stops the program with "UNEXPECTED END OF FILE" (oldtext::EndsEarly, an
// rt::Halt with exit code 1) when the input ends before the end code, and with "Error allocating
// memory" when the history ring cannot be had.
void DecodeArticles(const BlockReader& read, const BlockWriter& write, uint16_t* extractProgress);
void DecodeArticles(rt::File& oldProgram, rt::File& swapFile, uint16_t& extractProgress);
// One full output block counted: the counter grows by 3 and is shown at
// column 66.
void CountExtractBlock(uint16_t& extractProgress);

// Opens the old issue program and positions it at `startOffset`. Either
// failing (an offset beyond the file's end counts as one) stops the program
// with "Error: opening input file " and the name, exit code 1.
rt::File OpenOldIssue(const std::string& programName, uint32_t startOffset);

// Decodes the stream at `startOffset` of the old program and appends the
// text to the open `swapFile`. `extractProgress` lives for the whole run.
void ExtractArticles(const std::string& programName, uint32_t startOffset, rt::File& swapFile,
                     uint16_t& extractProgress);

// A stream in memory to its text, no counter shown; failures as above.
std::vector<uint8_t> DecodeOldText(std::span<const uint8_t> stream);

}  // namespace issuepack
