// The packed text stream's reader on arbitrary input: a length field and
// code. It either gives exactly the length field's number of bytes or says
// the stream is too short (PackedStreamError); nothing may crash, hang or
// read outside the input. What it gives, in full or up to the end of the
// code, is what the plain reader (a bit at a time down the tree) gives.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "fuzz/fuzz_support.h"
#include "issuepack/packer.h"
#include "issuepack/tests/plain_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> packed(data, size);
  try {
    const std::vector<uint8_t> text = issuepack::UnpackText(packed);
    const uint32_t length = le::Get32(data);
    fuzz::Check(text.size() == length,
                "gave " + std::to_string(text.size()) + " bytes for a length field of " + std::to_string(length));
  } catch (const issuepack::PackedStreamError&) {}
  if (size < 4) return 0;
  const std::span<const uint8_t> code = packed.subspan(4);
  // At most what the code can give, so that a huge length field costs
  // nothing: every step takes a bit and gives at most 60 bytes.
  const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(le::Get32(data), code.size() * 8 * 60 + 1));
  std::vector<uint8_t> fast, plain;
  bool fastWhole = true;
  try {
    issuepack::LzhDecode(code, length, fast);
  } catch (const issuepack::PackedStreamError&) { fastWhole = false; }
  const bool plainWhole = issuepack::testing::PlainUnpack(code, length, plain);
  fuzz::Check(fastWhole == plainWhole, "the readers disagree on where the code ends");
  fuzz::Check(fast == plain, "the readers give different bytes");
  return 0;
}
