/*
 * Decodes UTF-8 one sequence at a time and uses that to judge whether a text, fed in pieces or
 * read from a file, is UTF-8. SequenceAt validates and decodes; SourceCheck::Feed walks each piece
 * with it and keeps its findings in flags, plus a carry for a sequence split between pieces.
 * FileLooksLikeUtf8 feeds blocks until the check settles, and SourceWarning turns a positive
 * answer into a message.
 */
#include "common/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace utf8 {

// Reads s[at] unchecked, so `at` must be below s.size(); `c` is left untouched when the result is
// 0.
std::size_t SequenceAt(std::string_view s, std::size_t at, char32_t& c) {
  const unsigned char b = static_cast<unsigned char>(s[at]);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || at + n > s.size()) return 0;
  // The mask keeps the lead byte's payload bits: for C3 A1, n is 2, C3 & 1F gives 3, and (3 << 6)
  // | 21 gives E1.
  char32_t v = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char t = static_cast<unsigned char>(s[at + k]);
    if ((t & 0xC0) != 0x80) return 0;
    v = (v << 6) | (t & 0x3F);
  }
  // Indexed by n, the least character that needs that length: E0 80 80 decodes to 0, below 0x800,
  // and is refused as overlong.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  c = v;
  return n;
}

namespace {

// How many bytes a sequence that starts with `b` should have; 0 for a byte
// that starts none.
std::size_t LeadLength(unsigned char b) {
  return b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
}

}  // namespace

void SourceCheck::Feed(std::string_view bytes) {
  std::string joined;
  if (!carry_.empty()) {
    // Only as much of the piece as completes the cut-off sequence.
    const std::size_t want = LeadLength(static_cast<unsigned char>(carry_[0])) - carry_.size();
    joined = carry_;
    joined.append(bytes.substr(0, want));
    // Still too short, as when a three-byte sequence arrives in single bytes: keep collecting.
    if (joined.size() < LeadLength(static_cast<unsigned char>(carry_[0]))) {
      carry_ = joined;
      return;
    }
    bytes.remove_prefix(want);
    carry_.clear();
    // The carry must be empty by now, or this call would join again. The joined bytes have the
    // full length, so they either decode or fail, and are never carried again.
    Feed(joined);
  }
  for (std::size_t i = 0; i < bytes.size() && !Settled();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      if (b == 0x1A) ended_ = true;
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = SequenceAt(bytes, i, c);
    if (n == 0) {
      const std::size_t lead = LeadLength(b);
      // A sequence that the piece's end cuts off may still be completed.
      bool cut = lead > 0 && i + lead > bytes.size();
      // Only continuation bytes may follow the lead; E1 41 at the end fails at once instead of
      // waiting.
      for (std::size_t k = i + 1; cut && k < bytes.size(); ++k)
        cut = (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80;
      if (cut) carry_.assign(bytes.substr(i));
      else failed_ = true;
      return;
    }
    if (c <= 0x9F) {
      failed_ = true;
      return;
    }
    multiByte_ = true;
    i += n;
  }
}

// A leftover carry is an unfinished sequence, and pure ASCII never sets multiByte_, so both give
// false.
bool SourceCheck::LooksLikeUtf8() const { return !failed_ && carry_.empty() && multiByte_; }

bool LooksLikeUtf8(std::string_view text) {
  SourceCheck check;
  check.Feed(text);
  return check.LooksLikeUtf8();
}

bool FileLooksLikeUtf8(const std::string& name) {
  // Only a regular file: reading a pipe here would take its bytes from the
  // program. O_NONBLOCK keeps the opening of a FIFO from waiting.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  SourceCheck check;
  char buf[1 << 16];
  bool readAll = true;
  while (!check.Settled()) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read error voids the answer even if UTF-8 was already seen; end of file (0) does not.
    if (n < 0) readAll = false;
    if (n <= 0) break;
    check.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return readAll && check.LooksLikeUtf8();
}

std::optional<std::string> SourceWarning(std::string_view program, const std::string& name) {
  if (!FileLooksLikeUtf8(name)) return std::nullopt;
  const std::string& n = name;
  return std::string(program) + ": warning: " + n +
         " is UTF-8 text, not the magazine's code page; its letters will show wrong. Convert it with: zoxtext "
         "--from-utf8 " +
         n + " " + n;
}

}  // namespace utf8
