#include "issuepack/tests/plain_reader.h"

#include <array>

#include "issuepack/lzh_coder.h"

namespace issuepack::testing {

bool PlainUnpack(std::span<const uint8_t> code, uint32_t textSize, std::vector<uint8_t>& out) {
  std::size_t bit = 0;
  auto next = [&](unsigned& b) {
    if (bit >= code.size() * 8) return false;
    b = code[bit / 8] >> (7 - bit % 8) & 1;
    ++bit;
    return true;
  };
  LzhModel model;
  model.Init();
  // The ring as it starts: spaces, then zeros from the first coded position.
  std::array<uint8_t, lzh::kRingSize> ring{};
  for (int i = 0; i < lzh::kStart; ++i) ring[static_cast<std::size_t>(i)] = ' ';
  unsigned r = lzh::kStart;
  auto put = [&](uint8_t c) {
    out.push_back(c);
    ring[r] = c;
    r = (r + 1) & (lzh::kRingSize - 1);
  };
  for (uint32_t done = 0; done < textSize;) {
    int n = model.Child[lzh::kRoot];
    for (unsigned b; n < lzh::kNodes; n = model.Child[static_cast<std::size_t>(n) + b])
      if (!next(b)) return false;
    const int symbol = n - lzh::kNodes;
    model.Update(symbol);
    if (symbol < 256) {
      put(static_cast<uint8_t>(symbol));
      ++done;
      continue;
    }
    // The position's upper 6 bits: the code's bits one by one until they
    // are one of the table's codes (left-aligned in 8 bits), then 6 bits.
    unsigned prefix = 0, b = 0;
    int length = 0;
    for (;;) {
      if (!next(b)) return false;
      prefix = prefix << 1 | b;
      ++length;
      const unsigned aligned = prefix << (8 - length);
      if (lzh::kPosition.LengthOf[aligned] == length) break;
    }
    unsigned d = lzh::kPosition.UpperOf[prefix << (8 - length)];
    for (int i = 0; i < 6; ++i) {
      if (!next(b)) return false;
      d = d << 1 | b;
    }
    for (int k = 0; k < symbol - 253 && done < textSize; ++k, ++done) put(ring[(r - d - 1) & (lzh::kRingSize - 1)]);
  }
  return true;
}

}  // namespace issuepack::testing
