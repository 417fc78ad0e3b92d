// The line console of the programs that run in the normal terminal: bytes of
// the code page go out as their Unicode characters in UTF-8. Text that a
// program places by cursor position (progress counters) is updated in place
// when standard output is a terminal and left out when it is not.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace con {

void Write(std::string_view cpBytes);
void WriteLn(std::string_view cpBytes = {});
// 1-based column of the cursor on the current line, as the screen unit's WhereX.
int WhereX();
// Writes `cpBytes` starting at 1-based column `x` of the current line and puts
// the cursor back where it was before, unless `cursorAfter` is true, in which
// case the cursor stays behind the text written.
void WriteAt(int x, std::string_view cpBytes, bool cursorAfter = false);
void Flush();

// Test hooks: send the console to a string instead of standard output, and
// say whether it counts as a terminal.
void CaptureTo(std::string* sink, bool isTerminal = false);
void Release();

// Code page bytes to UTF-8 (0x00 becomes a blank).
std::string ToUtf8(std::string_view cpBytes);

// Bytes of a message line for standard error (a file name from article text
// or from the command line, a word of a script), safe for a terminal: UTF-8
// is kept as it is; control bytes (C0, DEL, and C1 characters) and bytes that
// are no UTF-8 become the code page's characters, as the line console shows
// them, so that nothing in a name can move the cursor or clear the screen.
std::string MessageText(std::string_view bytes);

// A line for standard error, mapped as MessageText maps it, after what the
// console holds for standard output.
void Warn(std::string_view line);

// A name from the command line as code page bytes, for the screen: each
// UTF-8 character as its code page byte, "?" for one the code page lacks;
// bytes that are no UTF-8 are kept, as code page bytes already.
std::string CodePageText(std::string_view bytes);

// The code page byte of a Unicode character; 0 where there is none.
uint8_t CodePageByte(char32_t c);

}  // namespace con
