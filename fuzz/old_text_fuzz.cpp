// The old issues' text decoder on arbitrary input. It either reads up to an
// end code or stops with "UNEXPECTED END OF FILE" and exit code 1; nothing
// may crash, hang or read outside its buffers, and a copy from where nothing
// was written gives zeros.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "issuepack/old_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    issuepack::DecodeOldText(std::span<const uint8_t>(data, size));
  } catch (const rt::Halt& h) {
    if (h.code != 1 || h.message != "UNEXPECTED END OF FILE") {
      std::fprintf(stderr, "unexpected halt %d: %s\n", h.code, h.message.c_str());
      std::abort();
    }
  }
  return 0;
}
