// The text packer of the issue converter and the reader of what it writes.
//
// The packed text stream: the length of the unpacked text (unsigned 32-bit
// little-endian), then one string of bits, most significant bit first, the
// last byte padded with 0 bits. LZSS over a 4096-byte ring (initially spaces)
// with a 60-byte look-ahead and copies of 3 to 60 bytes; literals and copy
// lengths coded with an adaptive Huffman code of 314 symbols, copy positions
// with a fixed prefix code for their upper 6 bits followed by the low 6 bits.
//
// PackFile packs a file into a file through 4096-byte blocks and shows a
// counter of its block reads; PackText packs bytes in memory. The coder
// itself is in lzh_coder.h, the pass over a text in memory in
// packer_trees.h, its tree workers in packer_workers.h, and the reader in
// packer_reader.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace issuepack {

// Packs the whole source file into the destination (created or truncated):
// the source's size as the length field, then the code. The counter of
// block reads is shown in the three columns left of the cursor.
void PackFile(const std::string& sourceName, const std::string& destName);

// The same stream for bytes in memory: the length field, then the code.
std::vector<uint8_t> PackText(std::span<const uint8_t> text);

// A packed stream that cannot give the text its length field promises.
class PackedStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes `code` (the bits behind the length field) into `textSize` bytes
// appended to `out`. Throws PackedStreamError when the code ends first; the
// bytes decoded until then stay in `out`. Reads nothing past `code`.
void LzhDecode(std::span<const uint8_t> code, uint32_t textSize, std::vector<uint8_t>& out);

// A whole packed stream (length field, then code) to its text; throws
// PackedStreamError when it is too short for its length field.
std::vector<uint8_t> UnpackText(std::span<const uint8_t> packed);

}  // namespace issuepack
