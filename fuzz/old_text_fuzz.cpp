// The old issues' text decoder on arbitrary input. It either reads up to an
// end code or stops with "UNEXPECTED END OF FILE" and exit code 1; nothing
// may crash, hang or read outside its buffers, and a copy from where nothing
// was written gives zeros.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "issuepack/old_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    issuepack::DecodeOldText(std::span<const uint8_t>(data, size));
  } catch (const rt::Halt& h) {
    fuzz::Check(h.Code == 1 && h.Message == "UNEXPECTED END OF FILE",
                "unexpected halt " + std::to_string(h.Code) + ": " + h.Message);
  }
  return 0;
}
