// The GIF-block walk that finds where a stored picture ends, on arbitrary
// bytes and from arbitrary starts: it never reads at or past the end of the
// data, and an end it finds lies within the data, after the start.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "common/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  gif::ReadAtFn read = [bytes](uint64_t pos, uint8_t* buf, std::size_t n) -> std::size_t {
    if (pos > bytes.size() || n > bytes.size() - pos) {
      std::fprintf(stderr, "read past the end: %llu + %zu of %zu\n", static_cast<unsigned long long>(pos), n,
                   bytes.size());
      std::abort();
    }
    std::memcpy(buf, bytes.data() + pos, n);
    return n;
  };
  const uint64_t starts[] = {0, size > 0 ? data[0] % size : 0, size / 2, size};
  for (uint64_t start : starts) {
    std::optional<uint64_t> end = gif::FindGifEnd(read, size, start);
    if (end && (*end <= start || *end > size)) std::abort();
    if (gif::FindGifEnd(bytes, start) != end) std::abort();
  }
  return 0;
}
