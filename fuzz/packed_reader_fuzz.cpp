// The packed text stream's reader on arbitrary input: a length field and
// code. It either gives exactly the length field's number of bytes or says
// the stream is too short (PackedStreamError); nothing may crash, hang or
// read outside the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "issuepack/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> packed(data, size);
  try {
    const std::vector<uint8_t> text = issuepack::UnpackText(packed);
    const uint32_t length = le::Get32(data);
    if (text.size() != length) {
      std::fprintf(stderr, "gave %zu bytes for a length field of %u\n", text.size(), length);
      std::abort();
    }
  } catch (const issuepack::PackedStreamError&) {
  }
  return 0;
}
