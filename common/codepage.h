// The Kamenicky code page of the magazine's text, and its Unicode characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cp {

// Unicode character of each Kamenicky byte; 0x00 is shown as a blank, the
// control bytes 0x01 to 0x1F as the glyphs a PC text screen shows for them.
extern const char32_t kKamenickyToUnicode[256];

void AppendUtf8(std::string& out, char32_t c);

// The byte whose character `c` is, for every character of the table and for
// U+0000 to U+007F (the ASCII letters and the control bytes themselves): -1
// when the code page has no such character. Where two bytes show one
// character, the code page's own byte wins: 0x20 for the blank, 0xAD for "§".
int ByteOf(char32_t c);

// The letters A to Z in lower case, every other byte as it is: how file
// names are told apart without regard to case, as DOS names them.
std::string AsciiLower(std::string_view s);

}  // namespace cp
