#include "zox2htm/rip_pictures.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime.h"
#include "zox2htm/article.h"

namespace zox2htm {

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

uint64_t ColourTableBytes(uint8_t packed) {
  return (packed & 0x80) ? 3ull << ((packed & 7) + 1) : 0;
}

constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kTrailer = 0x3B;
constexpr char kSignature[] = "GIF87a";

}  // namespace

std::optional<uint64_t> FindGifEnd(const ReadAtFn& read, uint64_t size, uint64_t start) {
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
        if (!c.Skip(8)) return std::nullopt;  // left, top, width, height
        std::optional<uint8_t> packed = c.Next();
        if (!packed || !c.Skip(ColourTableBytes(*packed)) || !c.Skip(1)) return std::nullopt;  // code size
        if (!SkipSubBlocks(c)) return std::nullopt;
        break;
      }
      case kExtensionIntroducer:
        if (!c.Skip(1) || !SkipSubBlocks(c)) return std::nullopt;  // label
        break;
      case kTrailer:
        return c.pos();
      default:
        return std::nullopt;
    }
  }
}

std::optional<uint64_t> FindGifEnd(std::span<const uint8_t> data, uint64_t start) {
  ReadAtFn read = [data](uint64_t pos, uint8_t* buf, std::size_t n) -> std::size_t {
    if (pos >= data.size()) return 0;
    const std::size_t count = std::min<std::size_t>(n, data.size() - static_cast<std::size_t>(pos));
    std::memcpy(buf, data.data() + pos, count);
    return count;
  };
  return FindGifEnd(read, data.size(), start);
}

std::vector<std::string> ArticlePictureNames(const std::string& sourceName, const std::string& articleId) {
  std::vector<std::string> names;
  rt::TextReader source;
  source.Open(sourceName);
  std::string line;
  while (source.ReadLine(line) && line != articleId) {
  }
  while (source.ReadLine(line) && line != "$END") {
    const std::size_t open = line.find('[');
    if (open == std::string::npos || line.find(".gif") == std::string::npos) continue;
    // A "[" without a "]" after it names nothing.
    const std::size_t close = line.find(']', open + 1);
    if (close == std::string::npos) continue;
    names.push_back(line.substr(open + 1, close - open - 1));
  }
  source.Close();
  return names;
}

namespace {

struct PictureSection {
  bool found = false;       // "$" + name, then "$PIC"
  int64_t start = 0;        // its offset
  std::optional<int64_t> end;  // the next picture section's offset
};

int64_t NumberOrZero(std::string_view text) {
  std::optional<int32_t> v = ReadNumber(text);
  return v ? *v : 0;
}

// The five lines after "$" + name: "$PIC", the start offset, the next
// picture's id, its "$PIC" and its offset, which is where this one ends.
PictureSection FindSection(const std::string& sourceName, const std::string& name) {
  PictureSection section;
  rt::TextReader source;
  source.Open(sourceName);
  const std::string id = "$" + name;
  std::string line;
  bool atId = false;
  while (source.ReadLine(line)) {
    if (line == id) {
      atId = true;
      break;
    }
  }
  std::string lines[5];
  if (atId) {
    for (std::string& l : lines) source.ReadLine(l);
    section.found = lines[0] == "$PIC";
    section.start = NumberOrZero(lines[1]);
    if (lines[3] == "$PIC") section.end = NumberOrZero(lines[4]);
  }
  source.Close();
  return section;
}

void CopyPicture(rt::File& data, uint64_t start, uint64_t end, const std::string& outName) {
  rt::File out;
  out.Create(outName);
  std::vector<uint8_t> buffer(65535);
  data.Seek(start);
  uint64_t left = end - start;
  bool first = true;
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, buffer.size()));
    data.ReadExact(buffer.data(), n);  // a data file shorter than the end: run-time error 100
    if (first) std::memcpy(buffer.data(), kSignature, std::min<std::size_t>(n, 6));
    first = false;
    out.WriteExact(buffer.data(), n);
    left -= n;
  }
  out.Close();
}

std::string Skipping(std::string_view why) { return " \xFE Preskakuji: " + std::string(why); }

}  // namespace

void RipPictures(State& s, ExportConsole& console) {
  const std::vector<std::string> names = ArticlePictureNames(s.SourceName, s.CurrentId);
  rt::File data;
  data.Open(s.DataName);
  console.WriteLn(" Ripping " + std::to_string(names.size()) + " pictures...");
  const ReadAtFn readAt = [&data](uint64_t pos, uint8_t* buf, std::size_t n) {
    data.Seek(pos);
    return data.Read(buf, n);
  };
  for (const std::string& name : names) {
    console.WriteLn(name);
    std::string why = UnsafeNameReason(name);
    if (why.empty() && name == ".") why = "je jen tecka";  // the output folder itself
    if (!why.empty()) {
      console.WriteLn(Skipping("jmeno obrazku " + why));
      continue;
    }
    const PictureSection section = FindSection(s.SourceName, name);
    if (!section.found) {
      console.WriteLn(Skipping("v textu neni obrazkova sekce $" + name));
      continue;
    }
    const uint64_t size = data.Size();
    std::optional<uint64_t> end;
    if (section.start >= 0 && section.end && *section.end > section.start) {
      end = static_cast<uint64_t>(*section.end);
    } else if (section.start >= 0) {
      // No usable end offset (the last picture, or a wrong one):
      // the picture ends where its GIF blocks end.
      end = FindGifEnd(readAt, size, static_cast<uint64_t>(section.start));
    }
    if (!end) {
      console.WriteLn(Skipping("na pozici " + std::to_string(section.start) + " v " + s.DataName +
                               " neni obrazek GIF"));
      continue;
    }
    CopyPicture(data, static_cast<uint64_t>(section.start), *end, s.PictureOutputPath + name);
  }
  data.Close();
}

}  // namespace zox2htm
