// The old issues' text: encoding arbitrary bytes with the test encoder and
// decoding them gives the same bytes. The first byte picks the encoder's
// choices (copies or not, how far it searches, the longest copy).
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "issuepack/old_text.h"
#include "issuepack/tests/old_text_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  issuepack::testing::OldTextEncodeOptions options;
  options.Copies = (data[0] & 0x80) == 0;
  options.MaxChain = 1 + (data[0] & 0x0F) * 8;
  options.MaxLength = 3 + ((data[0] >> 4) & 0x07) * 9;  // 3 to 66, clamped to 64
  const std::span<const uint8_t> text(data + 1, size - 1);
  const std::vector<uint8_t> stream = issuepack::testing::EncodeOldText(text, options);
  std::vector<uint8_t> back;
  try {
    back = issuepack::DecodeOldText(stream);
  } catch (const rt::Halt& h) { fuzz::Check(false, "halt " + std::to_string(h.Code) + ": " + h.Message); }
  fuzz::Check(back.size() == text.size() && std::equal(back.begin(), back.end(), text.begin()), "round trip differs");
  return 0;
}
