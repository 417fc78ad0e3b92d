// The fold a search compares letters by: lower case, without diacritics, so
// that "clanek", "Článek" and "ČLÁNEK" are one word. The reader's search and
// the archive's search index both fold through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fold {

// The base letter of `c` in lower case ("Č" and "č" give "c", "A" gives "a");
// every other character as it is.
char32_t Character(char32_t c);

// The same for a byte of the code page: a letter folds to its ASCII base
// letter, every other byte stays.
uint8_t Byte(uint8_t b);

// Code page text, byte by byte folded.
std::string Bytes(std::string_view codePageText);

}  // namespace fold
