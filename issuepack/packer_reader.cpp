#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "common/bytes.h"
#include "issuepack/lzh_coder.h"
#include "issuepack/packer.h"

namespace issuepack {

using namespace lzh;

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

// The upper levels of the adaptive tree as a table: for the next kTopBits
// bits of the code, the nodes their path goes through from the root, down
// to the leaf or to the last of those levels. An update moves nodes, so an
// entry is checked against the tree before each use, and made again when
// the tree no longer goes that way. Everything about an entry is done for
// all its slots alike, whatever the length of the path: loads the
// processor makes side by side and no branch that depends on the code,
// where a walk waits for each level before it can read the next.
constexpr int kTopBits = 5;
static_assert(kNodes + 1 + kTopBits < kNodes + 1 + LzhModel::kSpareCounts);

struct TopPath {
  // The checks: the child of node at[i] as it was when the entry was made,
  // want[i]; the slots past the path's repeat the first.
  std::array<int16_t, kTopBits> At;
  std::array<int16_t, kTopBits> Want;
  // The path's nodes below the root; the slots past it name spare counts
  // (each its own, so that adding 0 to them waits for nothing).
  std::array<int16_t, kTopBits> Node;
  int Depth;  // the path's length: 1 to kTopBits

  // A table entry that no tree holds: its first check wants a child that
  // no node has.
  static TopPath Unmade() {
    TopPath e{};
    e.At.fill(kRoot);
    e.Want.fill(-1);
    for (int i = 0; i < kTopBits; ++i) e.Node[i] = static_cast<int16_t>(kNodes + 1 + i);
    e.Depth = 1;
    return e;
  }

  bool Holds(const int16_t* child) const {
    unsigned differ = 0;
#pragma GCC unroll 16
    for (int i = 0; i < kTopBits; ++i) differ |= static_cast<uint16_t>(child[At[i]] ^ Want[i]);
    return differ == 0;
  }

  // The path of the bits `v` (the first the highest), walked in the tree.
  // A path that ends at a leaf above the last level checks that leaf too.
  void Make(const int16_t* child, unsigned v) {
    int n = kRoot;
    int checks = 0;
    Depth = 0;
    while (Depth < kTopBits) {
      At[checks] = static_cast<int16_t>(n);
      Want[checks++] = child[n];
      n = child[n] + static_cast<int>((v >> (kTopBits - 1 - Depth)) & 1);
      Node[Depth++] = static_cast<int16_t>(n);
      if (child[n] >= kNodes) {
        if (Depth < kTopBits) {
          At[checks] = static_cast<int16_t>(n);
          Want[checks++] = child[n];
        }
        break;
      }
    }
    for (int i = checks; i < kTopBits; ++i) {
      At[i] = At[0];
      Want[i] = Want[0];
    }
    for (int i = Depth; i < kTopBits; ++i) Node[i] = static_cast<int16_t>(kNodes + 1 + i);
  }
};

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
  const auto& child = model.Child;
  auto& freq = model.Freq;
  std::array<int16_t, kNodes> path;  // the nodes of a code from the root down
  std::array<TopPath, 1u << kTopBits> top;
  top.fill(TopPath::Unmade());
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
      // The update: every node of the code counts the symbol, and from the
      // deepest one that then has to move (its count from before the
      // symbol not below the next node's) the update goes the general way
      // up to the root (Climb). The nodes below it count here. Every
      // comparison sees the counts from before the symbol (the node after
      // a node in frequency order may be the one above it). The upper
      // levels come from the table at once, the rest a bit at a time.
      int depth = 0, deepest = -1;
      const TopPath* e = nullptr;
      if (bits.Count() >= kTopBits) {
        TopPath& entry = top[bits.Peek(kTopBits)];
        if (!entry.Holds(child.data())) entry.Make(child.data(), bits.Peek(kTopBits));
        e = &entry;
        depth = e->Depth;
        unsigned moves = 0;
#pragma GCC unroll 16
        for (int i = 0; i < kTopBits; ++i) {
          const int p = e->Node[i];
          moves |= static_cast<unsigned>(freq[p] >= freq[p + 1]) << i;
        }
        moves &= (1u << depth) - 1;
        deepest = moves != 0 ? std::bit_width(moves) - 1 : -1;
        bits.Take(depth);
        n = child[e->Node[depth - 1]];  // the leaf, when the path ends at one
      }
      const int below = depth;  // the levels from the table
      while (n < kNodes) {
        if (bits.Count() == 0 && !bits.Have(1)) fail();
        n += static_cast<int>(bits.Bit());
        deepest = freq[n] >= freq[n + 1] ? depth : deepest;
        path[static_cast<std::size_t>(depth++)] = static_cast<int16_t>(n);
        n = child[n];
      }
      if (e != nullptr) {
        // The table's nodes below the deepest mover count; the slots past
        // the path count nothing.
        const unsigned counts = ((1u << below) - 1) & (~0u << std::min(deepest + 1, 31));
#pragma GCC unroll 16
        for (int i = 0; i < kTopBits; ++i) freq[e->Node[i]] += (counts >> i) & 1;
      }
      for (int i = std::max(below, deepest + 1); i < depth; ++i) ++freq[path[static_cast<std::size_t>(i)]];
      if (deepest < 0) ++freq[kRoot];
      else model.Climb(deepest < below ? e->Node[deepest] : path[static_cast<std::size_t>(deepest)]);
      symbol = n - kNodes;
    }
    if (symbol < 256) {
      text[done++] = static_cast<uint8_t>(symbol);
      continue;
    }
    unsigned d;
    if (bits.Count() >= 14) {
      // The longest position code, 8 + 6 bits, is there: read at once.
      const unsigned v = bits.Peek(14);
      const int length = kPosition.LengthOf[v >> 6];
      d = static_cast<unsigned>(kPosition.UpperOf[v >> 6]) << 6 | ((v >> (8 - length)) & 63);
      bits.Take(length + 6);
    } else {
      if (!bits.Have(8)) fail();
      unsigned v = bits.Take(8);
      const unsigned upper = kPosition.UpperOf[v];
      const int more = kPosition.LengthOf[v] - 2;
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