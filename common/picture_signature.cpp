/*
 * Tells picture kinds apart by their leading bytes: KindOfFile reads up to eight bytes of a
 * regular file and leaves the decision to KindOf.
 */
#include "common/picture_signature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace picture {

Kind KindOf(std::span<const uint8_t> b) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Each size test comes before its comparison, so a short span is never read past its end.
  if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return Kind::kPng;
  if (b.size() >= 6 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0))
    return Kind::kGif;
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && b[3] >= 0xC0 && b[3] != 0xFF) return Kind::kJpeg;
  return Kind::kOther;
}

Kind KindOfFile(const std::string& name) {
  // O_NONBLOCK: a FIFO is not waited for (and is no picture).
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Kind::kOther;
  uint8_t first[kSignatureBytes];
  struct stat st {};
  ssize_t n = 0;
  // Anything but a regular file leaves n at 0 and ends as kOther. A short file gives a smaller n,
  // and the span below covers just those bytes, not the unset rest of the buffer.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::pread(fd, first, sizeof first, 0);
  ::close(fd);
  return n > 0 ? KindOf(std::span<const uint8_t>(first, static_cast<std::size_t>(n))) : Kind::kOther;
}

std::string_view Describe(Kind kind) {
  switch (kind) {
    case Kind::kPng: return "a PNG picture";
    case Kind::kJpeg: return "a JPEG picture";
    case Kind::kGif: return "a GIF picture";
    case Kind::kOther: break;
  }
  return "no picture";
}

}  // namespace picture
