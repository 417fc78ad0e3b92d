// The fold by which a search finds text: letters without their case and
// their diacritics, so that "ceska pismena" finds "Česká písmena". Every
// search of the tool set (the web archive's, a reader's) folds this way.
#pragma once

#include <string>
#include <string_view>

namespace fold {

// A character folded: A to Z and the accented Latin letters (Latin-1 and
// Latin Extended-A, all that the code page shows among them) as their plain
// small letter; every other character as it is.
char32_t Letter(char32_t c);

// UTF-8 text folded character by character (bytes that are no UTF-8 stay).
std::string Text(std::string_view utf8);

// A byte of the code page folded: a letter to its plain small letter in
// ASCII, every other byte as it is.
unsigned char Byte(unsigned char b);

// Code page text folded byte by byte.
std::string Bytes(std::string_view codePage);

}  // namespace fold
