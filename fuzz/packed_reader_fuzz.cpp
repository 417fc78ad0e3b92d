// The packed text stream's reader on arbitrary input: a length field and
// code. It either gives exactly the length field's number of bytes or says
// the stream is too short (PackedStreamError); nothing may crash, hang or
// read outside the input.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "fuzz/fuzz_support.h"
#include "issuepack/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> packed(data, size);
  try {
    const std::vector<uint8_t> text = issuepack::UnpackText(packed);
    const uint32_t length = le::Get32(data);
    fuzz::Check(text.size() == length,
                "gave " + std::to_string(text.size()) + " bytes for a length field of " + std::to_string(length));
  } catch (const issuepack::PackedStreamError&) {}
  return 0;
}
