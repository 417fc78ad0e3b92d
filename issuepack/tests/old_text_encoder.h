// Test support: an encoder of the old issues' compressed article text, the
// counterpart of DecodeArticles. It makes the tree changes of the decoder in
// the same order, so that every stream it writes reads back; it is used by
// the tests, the benchmarks and the fuzz targets to make streams, and is
// never part of the converter.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "issuepack/old_text.h"

namespace issuepack::testing {

// Writes a stream one code at a time.
class OldTextWriter {
 public:
  OldTextWriter();

  void Literal(uint8_t b);
  // A copy of `length` bytes (3 to 64) from `distance` bytes back; its range
  // follows from the distance part, distance - length (0 to 21839).
  void Copy(int distance, int length);
  // The copy code of `range` and `length`, then `extra` (the distance part
  // less CopyMin[range]) in CopyBits[range] bits, least significant first.
  void CopyCode(int range, int length, unsigned extra);
  void End();
  // `n` raw bits of `value`, most significant first (for damaged streams).
  void Bits(unsigned value, int n);
  // The stream so far, the last word padded with 0 bits.
  std::vector<uint8_t> Finish();

  const CodeTree& tree() const { return tree_; }
  std::size_t bitCount() const { return 8 * out_.size() + static_cast<std::size_t>(bits_); }

 private:
  void Symbol(int symbol);
  void Bit(unsigned bit);

  CodeTree tree_;
  std::vector<uint8_t> out_;
  uint16_t word_ = 0;
  int bits_ = 0;  // bits in word_, from the top
};

struct OldTextEncodeOptions {
  bool Copies = true;                 // false: literals only
  int MaxChain = 64;                  // earlier places tried for each copy
  int MaxLength = oldtext::kMaxCopy;  // longest copy made, 3 to 64
};

// A whole text and the end code. Copies are found greedily over the last
// 21903 bytes.
std::vector<uint8_t> EncodeOldText(std::span<const uint8_t> text, const OldTextEncodeOptions& options = {});

}  // namespace issuepack::testing
