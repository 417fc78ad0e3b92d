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