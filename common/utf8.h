// UTF-8 as the programs meet it: reading one character, and telling a text
// written in UTF-8 by today's editors from a text in the magazine's code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace utf8 {

// The length of the well-formed UTF-8 sequence at `at` (2 to 4 bytes, or 1
// for an ASCII byte) and its character in `c`; 0 when the bytes there are no
// well-formed sequence (a stray continuation byte, an overlong form, a
// surrogate, beyond U+10FFFF, or cut off by the end of `s`).
std::size_t SequenceAt(std::string_view s, std::size_t at, char32_t& c);

// Whether a source text was written in UTF-8 rather than in the code page.
// It is taken for UTF-8 when, up to its first Ctrl-Z (where the programs
// stop reading), it holds at least one multi-byte sequence and every byte
// from 0x80 up belongs to a well-formed sequence of a printable character
// (C1 controls, U+0080 to U+009F, count against it). A single byte that only
// the code page explains, such as a Czech letter that does not pair up into
// UTF-8, makes it a code page text. What the rule cannot tell apart: a code
// page text whose every byte from 0x80 up happens to pair up into UTF-8
// (for example only the letters of 0xC2 to 0xF4 each followed by one of
// 0xA0 to 0xBF, as in "┬á") is taken for UTF-8.
//
// The text may be fed in pieces of any size.
class SourceCheck {
 public:
  void Feed(std::string_view bytes);
  // Taken for UTF-8, as far as fed (a sequence cut off at the end counts
  // against it).
  bool LooksLikeUtf8() const;
  // Nothing that is fed from now on can change the answer.
  bool Settled() const { return failed_ || ended_; }

 private:
  bool failed_ = false;  // a byte only the code page explains
  bool ended_ = false;   // a Ctrl-Z was met
  bool multiByte_ = false;
  std::string carry_;  // the start of a sequence cut off by the piece's end
};

bool LooksLikeUtf8(std::string_view text);

// The check on a whole file, read in blocks until the answer is settled;
// false when the file cannot be read (the program then reports that itself).
bool FileLooksLikeUtf8(const std::string& name);

// For a source file that looks like UTF-8, the warning a program gives once
// before it goes on: "PROGRAM: warning: NAME is UTF-8 ...", naming the
// command that converts it. Nothing for any other file.
std::optional<std::string> SourceWarning(std::string_view program, const std::string& name);

}  // namespace utf8
