// The GIF-block walk that finds where a stored picture ends, on arbitrary
// bytes and from arbitrary starts: it never reads at or past the end of the
// data, and an end it finds lies within the data, after the start.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "common/gif.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  gif::ReadAtFn read = [bytes](uint64_t pos, uint8_t* buf, std::size_t n) -> std::size_t {
    if (pos > bytes.size() || n > bytes.size() - pos)
      fuzz::Check(false, "read past the end: " + std::to_string(pos) + " + " + std::to_string(n) + " of " +
                             std::to_string(bytes.size()));
    std::memcpy(buf, bytes.data() + pos, n);
    return n;
  };
  const uint64_t starts[] = {0, size > 0 ? data[0] % size : 0, size / 2, size};
  for (uint64_t start : starts) {
    std::optional<uint64_t> end = gif::FindGifEnd(read, size, start);
    fuzz::Check(!end || (*end > start && *end <= size), "an end outside the bytes walked");
    fuzz::Check(gif::FindGifEnd(bytes, start) == end, "the walk in memory ends elsewhere");
  }
  return 0;
}
