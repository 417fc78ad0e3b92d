// The GIF block walk: where a picture stored inside a larger file ends, and
// where its first image begins.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/gif.h"

namespace gif {

namespace {

// Forward reading over a file through a window, never at or past its end.
class Cursor {
 public:
  Cursor(const ReadAtFn& read, uint64_t size, uint64_t pos) : read_(read), size_(size), pos_(pos) {}

  uint64_t pos() const { return pos_; }

  // The byte at the cursor, moving past it; nothing at the end of the file.
  std::optional<uint8_t> Next() {
    if (pos_ >= size_) return std::nullopt;
    if (pos_ < winStart_ || pos_ >= winStart_ + winLen_) {
      winStart_ = pos_;
      const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(window_.size(), size_ - pos_));
      winLen_ = read_(pos_, window_.data(), want);
      if (winLen_ == 0) return std::nullopt;
    }
    return window_[static_cast<std::size_t>(pos_++ - winStart_)];
  }

  // Moves on by n bytes; false when that passes the end of the file.
  bool Skip(uint64_t n) {
    if (n > size_ - pos_) return false;
    pos_ += n;
    return true;
  }

 private:
  const ReadAtFn& read_;
  uint64_t size_;
  uint64_t pos_;
  std::vector<uint8_t> window_ = std::vector<uint8_t>(1 << 16);
  uint64_t winStart_ = 0;
  std::size_t winLen_ = 0;
};

// Data sub-blocks up to and including the zero-length terminator.
bool SkipSubBlocks(Cursor& c) {
  for (;;) {
    std::optional<uint8_t> len = c.Next();
    if (!len) return false;
    if (*len == 0) return true;
    if (!c.Skip(*len)) return false;
  }
}

uint64_t ColourTableBytes(uint8_t packed) { return (packed & 0x80) ? 3ull << ((packed & 7) + 1) : 0; }

// Walks from the GIF file at `start` to its trailer, or with `toImage` to
// its first image; gives the offset just after the trailer or the image
// separator.
std::optional<uint64_t> Walk(const ReadAtFn& read, uint64_t size, uint64_t start, bool toImage) {
  if (start >= size) return std::nullopt;
  Cursor c(read, size, start);
  // Signature (six bytes, not looked at) and logical screen descriptor.
  if (!c.Skip(10)) return std::nullopt;
  std::optional<uint8_t> screenPacked = c.Next();
  if (!screenPacked || !c.Skip(2) || !c.Skip(ColourTableBytes(*screenPacked))) return std::nullopt;
  for (;;) {
    std::optional<uint8_t> block = c.Next();
    if (!block) return std::nullopt;
    switch (*block) {
      case kImageSeparator: {
        if (toImage) return c.pos();
        if (!c.Skip(8)) return std::nullopt;  // left, top, width, height
        std::optional<uint8_t> packed = c.Next();
        if (!packed || !c.Skip(ColourTableBytes(*packed)) || !c.Skip(1)) return std::nullopt;  // code size
        if (!SkipSubBlocks(c)) return std::nullopt;
        break;
      }
      case kExtensionIntroducer:
        if (!c.Skip(1) || !SkipSubBlocks(c)) return std::nullopt;  // label
        break;
      case kTrailer: return toImage ? std::nullopt : std::optional<uint64_t>(c.pos());
      default: return std::nullopt;
    }
  }
}

ReadAtFn MemoryReader(std::span<const uint8_t> data) {
  return [data](uint64_t pos, uint8_t* buf, std::size_t n) -> std::size_t {
    if (pos >= data.size()) return 0;
    const std::size_t count = std::min<std::size_t>(n, data.size() - static_cast<std::size_t>(pos));
    std::memcpy(buf, data.data() + pos, count);
    return count;
  };
}

}  // namespace

std::optional<uint64_t> FindGifEnd(const ReadAtFn& read, uint64_t size, uint64_t start) {
  return Walk(read, size, start, false);
}

std::optional<uint64_t> FindGifEnd(std::span<const uint8_t> data, uint64_t start) {
  return Walk(MemoryReader(data), data.size(), start, false);
}

std::optional<uint64_t> FindFirstImage(std::span<const uint8_t> data, uint64_t start) {
  return Walk(MemoryReader(data), data.size(), start, true);
}

}  // namespace gif
