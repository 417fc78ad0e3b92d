// The Kamenicky code page of the magazine's text, and its Unicode characters.
#pragma once

#include <cstdint>
#include <string>

namespace cp {

// Unicode character of each Kamenicky byte; 0x00 is shown as a blank, the
// control bytes 0x01 to 0x1F as the glyphs a PC text screen shows for them.
extern const char32_t kKamenickyToUnicode[256];

void AppendUtf8(std::string& out, char32_t c);

}  // namespace cp
