// Article text between the magazine's code page and UTF-8, for writing and
// reading it with today's editors. The code page table is the one the line
// console and the web edition show the text with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/outcome.h"

namespace zoxtext {

// A place in a text: line and column from 1, the column counted in
// characters.
struct Place {
  std::size_t Line = 1;
  std::size_t Column = 1;
};

struct ToUtf8Result {
  std::string Text;             // UTF-8
  std::optional<Place> CtrlZ;   // where the Ctrl-Z that ended the text was
  std::size_t BytesBehind = 0;  // bytes behind that Ctrl-Z, left out
};

// Code page bytes to UTF-8, up to the first Ctrl-Z, as the programs read the
// text: CR LF becomes LF, a lone CR or LF stays; 0x00 becomes U+0000 (the
// screen shows it as a blank); every other byte becomes the character the
// screen shows for it (the glyphs below 0x20, the box and block characters).
ToUtf8Result ToUtf8(std::string_view cpBytes);

struct FromUtf8Options {
  bool Replace = false;  // "?" for a character the code page lacks
  bool CtrlZ = false;    // a Ctrl-Z end mark behind the text
};

struct FromUtf8Result {
  std::string Bytes;         // code page bytes
  std::size_t Replaced = 0;  // characters written as "?"
};

// UTF-8 to code page bytes: LF becomes CR LF (CR LF stays one line end, a
// lone CR stays), U+0000 becomes 0x00, every character of the table its
// byte (for a character that two bytes show, the code page's own letter:
// 0x20 for the blank, 0xAD for "§"); a byte order mark at the start is left
// out. Refused with the place and the reason: bytes that are no UTF-8, and,
// unless `Replace`, a character the code page lacks. The glyphs of CR, LF
// and Ctrl-Z count as lacking: in a text those bytes end a line or the text.
zoxel::Outcome<FromUtf8Result> FromUtf8(std::string_view text, const FromUtf8Options& options = {});

}  // namespace zoxtext
