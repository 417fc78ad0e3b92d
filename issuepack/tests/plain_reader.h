// Test support: a second reader of the packed text stream, written the
// plain way, to check the program's reader against on any code: a bit at a
// time down the adaptive tree with the model's own update for each symbol,
// the position code read a bit at a time from its code table, and a
// 4096-byte ring.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace issuepack::testing {

// Decodes `code` into `textSize` bytes appended to `out`; false when the
// code ends first, `out` then holding the bytes of every step before the
// end.
bool PlainUnpack(std::span<const uint8_t> code, uint32_t textSize, std::vector<uint8_t>& out);

}  // namespace issuepack::testing
