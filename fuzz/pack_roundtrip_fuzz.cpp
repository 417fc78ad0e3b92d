// Packing arbitrary bytes and reading them back gives the same bytes; the
// stream is the length field and code that ends in at most 7 zero padding
// bits, the same code as the byte-at-a-time coder's and as that of the tree
// workers. Nothing may crash or
// read outside its buffers.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "issuepack/lzh_coder.h"
#include "issuepack/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> text(data, size);
  const std::vector<uint8_t> packed = issuepack::PackText(text);
  std::vector<uint8_t> byBytes;
  std::size_t pos = 0;
  uint32_t textSize = 0;
  issuepack::LzhEncode(
      textSize,
      [&](uint8_t* b, uint16_t, uint16_t& got) {
        got = pos < size ? 1 : 0;
        if (got != 0) *b = data[pos++];
      },
      [&](const uint8_t* b, uint16_t, uint16_t& written) {
        byBytes.push_back(*b);
        written = 1;
      });
  fuzz::Check(packed.size() == byBytes.size() + 4 && std::equal(byBytes.begin(), byBytes.end(), packed.begin() + 4),
              "the code differs from the byte-at-a-time coder's");
  // The trees kept by one to four worker threads give the same stream.
  if (size > 0)
    fuzz::Check(issuepack::PackTextWith(text, 1 + static_cast<int>(data[0] % 4)) == packed,
                "the workers' code differs from the lone coder's");
  std::vector<uint8_t> back;
  try {
    back = issuepack::UnpackText(packed);
  } catch (const issuepack::PackedStreamError& e) { fuzz::Check(false, e.what()); }
  fuzz::Check(back.size() == size && std::equal(back.begin(), back.end(), data), "round trip differs");
  // One byte less is a stream too short for its text.
  if (packed.size() > 4) {
    try {
      issuepack::UnpackText(std::span<const uint8_t>(packed).first(packed.size() - 1));
      fuzz::Check(false, "a cut stream read back");
    } catch (const issuepack::PackedStreamError&) {}
  }
  return 0;
}
