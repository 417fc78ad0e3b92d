/*
 * Codes a text as literals and back copies. EncodeOldText finds each copy greedily through hash
 * chains of earlier places and hands it to Copy, which splits the distance into a range and extra
 * bits. Copies, literals and the end code all pass through Symbol, which writes a leaf's path and
 * then changes the tree. End must come before Finish, or a reader finds no end code.
 */
#include "issuepack/tests/old_text_encoder.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace issuepack::testing {

using namespace oldtext;

OldTextWriter::OldTextWriter() { tree_.Init(); }

void OldTextWriter::Bit(unsigned bit) {
  word_ = static_cast<uint16_t>(word_ | (bit & 1) << (15 - bits_));
  if (++bits_ == 16) {
    out_.push_back(static_cast<uint8_t>(word_));
    out_.push_back(static_cast<uint8_t>(word_ >> 8));
    word_ = 0;
    bits_ = 0;
  }
}

void OldTextWriter::Bits(unsigned value, int n) {
  for (int i = n - 1; i >= 0; --i) Bit(value >> i);
}

void OldTextWriter::Symbol(int symbol) {
  // The path from the leaf up, then written from the root down.
  std::array<uint8_t, kInner + 1> path{};
  int depth = 0;
  for (int node = symbol + kLeafBase; node != kRoot; node = tree_.Parent[node])
    path[depth++] = tree_.Right[tree_.Parent[node]] == node;
  while (depth > 0) Bit(path[--depth]);
  // Only after the code is out: a decoder learns the symbol, and can make the same change, once it
  // has read the whole code under the old tree.
  tree_.Update(symbol);
}

void OldTextWriter::Literal(uint8_t b) { Symbol(b); }

void OldTextWriter::End() { Symbol(kEndCode); }

void OldTextWriter::CopyCode(int range, int length, unsigned extra) {
  if (range < 0 || range >= kRanges || length < kMinCopy || length > kMaxCopy || extra >= (1u << kCopyBits[range]))
    throw std::invalid_argument("copy code out of range");
  Symbol(kFirstCopy + range * kLengths + (length - kMinCopy));
  for (int i = 0; i < kCopyBits[range]; ++i) Bit(extra >> i);
}

void OldTextWriter::Copy(int distance, int length) {
  const int part = distance - length;
  if (part < 0 || part > kMaxDistancePart) throw std::invalid_argument("copy distance out of range");
  // Distance 100 with length 10 has part 90: range 0 ends below 16 and range 1 below 80, so range
  // 2 takes it with extra 10. The check above keeps the loop inside the table.
  int range = 0;
  while (part >= kCopyMin[range] + (1 << kCopyBits[range])) ++range;
  CopyCode(range, length, static_cast<unsigned>(part - kCopyMin[range]));
}

std::vector<uint8_t> OldTextWriter::Finish() {
  std::vector<uint8_t> bytes = out_;
  if (bits_ > 0) {
    bytes.push_back(static_cast<uint8_t>(word_));
    bytes.push_back(static_cast<uint8_t>(word_ >> 8));
  }
  return bytes;
}

std::vector<uint8_t> EncodeOldText(std::span<const uint8_t> text, const OldTextEncodeOptions& options) {
  OldTextWriter w;
  const std::size_t n = text.size();
  const int maxLength = std::clamp(options.MaxLength, kMinCopy, kMaxCopy);
  std::vector<int32_t> head(1 << 16, -1);
  std::vector<int32_t> prev(n, -1);
  auto hash = [&](std::size_t p) {
    return static_cast<unsigned>((text[p] << 8 ^ text[p + 1] << 4 ^ text[p + 2] * 0x9E5u) & 0xFFFF);
  };
  auto insert = [&](std::size_t p) {
    if (p + kMinCopy > n) return;
    const unsigned h = hash(p);
    prev[p] = head[h];
    head[h] = static_cast<int32_t>(p);
  };
  std::size_t pos = 0;
  while (pos < n) {
    int best = 0;
    int bestDistance = 0;
    if (options.Copies && pos + kMinCopy <= n) {
      int chain = 0;
      for (int32_t cand = head[hash(pos)]; cand >= 0 && chain < options.MaxChain; cand = prev[cand], ++chain) {
        const int distance = static_cast<int>(pos - static_cast<std::size_t>(cand));
        if (distance > kRingSize) break;  // the chain runs from near to far
        // No copy is longer than its distance, since distance less length is coded and cannot be
        // negative. With the default options a long run of one byte takes three literals, then
        // copies of 3, 6, 12, 24, 48 and 64.
        const int limit = static_cast<int>(
            std::min<std::size_t>({static_cast<std::size_t>(maxLength), static_cast<std::size_t>(distance), n - pos}));
        int len = 0;
        while (len < limit && text[cand + len] == text[pos + len]) ++len;
        // A short match at the far end is refused: 21903 back needs length 64 to bring the part
        // down to 21839. Of equal lengths the nearest wins.
        if (len >= kMinCopy && len > best && distance - len <= kMaxDistancePart) {
          best = len;
          bestDistance = distance;
        }
      }
    }
    if (best >= kMinCopy) {
      w.Copy(bestDistance, best);
      // Every covered position goes in, in rising order, so that later copies can start inside
      // this one and the chains stay near to far.
      for (int i = 0; i < best; ++i) insert(pos + i);
      pos += static_cast<std::size_t>(best);
    } else {
      w.Literal(text[pos]);
      insert(pos);
      ++pos;
    }
  }
  w.End();
  return w.Finish();
}

}  // namespace issuepack::testing
