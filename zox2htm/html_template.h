// The fixed parts of an exported page: the header and footer lines with the
// site's server-side includes, the fragments the converted lines are joined
// from, and the colour names of the 16 text colours. All bytes are
// Windows-1250, as the site serves the pages.
#pragma once

#include <array>
#include <string_view>

namespace zox2htm {

// Header lines in order; the title line sits between kHeaderTop and
// kHeaderBottom and is kTitleStart + title + kTitleEnd.
extern const std::array<std::string_view, 2> kHeaderTop;
extern const std::string_view kTitleStart;
extern const std::string_view kTitleEnd;
extern const std::array<std::string_view, 18> kHeaderBottom;

extern const std::array<std::string_view, 16> kFooter;

// Fragments of the converted lines.
extern const std::string_view kT1;  // <CENTER><IMG SRC="
extern const std::string_view kT2;  // .gif" ALT="...heading..."></CENTER>
extern const std::string_view kT3;  // " ALT="...picture:
extern const std::string_view kT4;  // "></CENTER>
extern const std::string_view kT5;  // caption in white, centred
extern const std::string_view kT6;  // end of the caption, colour again
extern const std::string_view kT7;  // colour change
extern const std::string_view kT8;  // >

// Six hexadecimal digits of each text colour on the page.
extern const std::array<std::string_view, 16> kColourTable;

// The Czech letters of the Kamenicky code page and their Windows-1250 bytes;
// every other byte stays as it is.
struct LetterPair {
  unsigned char Kamenicky, Windows;
};
extern const std::array<LetterPair, 30> kKamenickyToWindowsLetters;

// The Unicode character of each Windows-1250 byte from 0x80 to 0xFF (0 where
// the code page has none): a byte of the page that would show another
// character than the text screen shows is written as a character reference.
extern const std::array<char32_t, 128> kWindows1250Upper;

// The line that declares the page's code page to the browser, in HEAD after
// the title.
extern const std::string_view kCharsetLine;

// Fragments of a button that leads to another page (an article, or back
// through the browser's history): kLinkStart + address + kLinkMiddle +
// caption + kLinkEnd, in the text of its row. A back step of N pages has the
// address kBackStart + N + kBackEnd.
extern const std::string_view kLinkStart;
extern const std::string_view kLinkMiddle;
extern const std::string_view kLinkEnd;
extern const std::string_view kBackStart;
extern const std::string_view kBackEnd;

}  // namespace zox2htm
