/*
 * Builds test input from a seeded number generator: text of varied, repeating structure that a
 * packer can shorten, and bytes with little to shorten. The text grows by whole headings, button
 * lines and paragraphs until it is long enough, then is cut to size. Both makers start a generator
 * of their own and share no state. Adding, dropping or moving a draw changes everything made after
 * it. With one seed, a shorter result is the beginning of a longer one.
 */
#include "issuepack/tests/sample_text.h"

#include <array>
#include <string>
#include <string_view>

namespace issuepack::testing {

namespace {

// A linear congruential generator whose state wraps modulo 2^32. The odd increment lets it leave
// state 0, so seed 0 works too.
struct Lcg {
  uint32_t State;
  uint32_t Next() {
    State = State * 1664525u + 1013904223u;
    // The lowest bits of such a state repeat after very few steps, so 8 are dropped and 24 remain.
    // Seed 1 gives state 1015568748 and returns 3967065.
    return State >> 8;
  }
  // Gives 0 to n - 1; `n` must not be 0.
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// Kamenicky bytes: \x87 c-caron, \xA9 r-caron, \xA8 s-caron, \x91 z-caron,
// \xA0 a-acute, \x82 e-acute, \xA1 i-acute, \x98 y-acute, \x96 u-ring,
// \x88 e-caron.
constexpr std::array<std::string_view, 64> kWords = {"a",
                                                     "se",
                                                     "na",
                                                     "je",
                                                     "to",
                                                     "v",
                                                     "ze",
                                                     "s",
                                                     "do",
                                                     "jsem",
                                                     "ale",
                                                     "hra",
                                                     "hry",
                                                     "pro",
                                                     "tak",
                                                     "jak",
                                                     "uz",
                                                     "kdy\x98",
                                                     "Zoxel",
                                                     "\x87l\xA0nek",
                                                     "\x87\xA1slo",
                                                     "po\x87\xA1ta\x87",
                                                     "grafika",
                                                     "zvuk",
                                                     "hudba",
                                                     "p\xA9\xA1"
                                                     "b\x88h",
                                                     "hr\xA0\x87",
                                                     "level",
                                                     "nep\xA9\xA0tel",
                                                     "zbra\xA4",
                                                     "hodn\x88",
                                                     "moc",
                                                     "docela",
                                                     "\xA8patn\x88",
                                                     "dob\xA9\x82",
                                                     "n\xA0vod",
                                                     "obr\xA0zek",
                                                     "disketa",
                                                     "recenze",
                                                     "redakce",
                                                     "\xA9\xA1k\xA0m",
                                                     "\x91"
                                                     "e",
                                                     "ov\xA8"
                                                     "em",
                                                     "pak",
                                                     "v\xA8"
                                                     "echno",
                                                     "m\x96\x91"
                                                     "ete",
                                                     "najdete",
                                                     "program",
                                                     "verze",
                                                     "demo",
                                                     "DOS",
                                                     "VGA",
                                                     "Sound",
                                                     "Blaster",
                                                     "myslim",
                                                     "\x87ten\xA0\xA9",
                                                     "kone\x87n\x88",
                                                     "n\x88kdo",
                                                     "tady",
                                                     "tam",
                                                     "nebo",
                                                     "proto",
                                                     "hern\xA1",
                                                     "pokra\x87ov\xA0n\xA1"};

// Each code is three bytes, and they count toward the line width below.
constexpr std::array<std::string_view, 8> kColours = {"|0F", "|07", "|0E", "|0B", "|0A", "|0C", "|1F", "|4E"};

}  // namespace

std::vector<uint8_t> MakeArticleText(std::size_t size, uint32_t seed) {
  Lcg rng{seed};
  std::string text;
  text.reserve(size + 128);
  std::string line;
  // Clears the line, so a second call straight after adds a blank one.
  auto endLine = [&] {
    text += line;
    text += "\r\n";
    line.clear();
  };
  while (text.size() < size) {
    const uint32_t kind = rng.Below(100);
    // Of the 100 values, 0 to 3 make a heading, 4 and 5 a button line, the rest a paragraph. Seed
    // 1 first draws 3967065 % 100 = 65, a paragraph.
    if (kind < 4) {  // a heading
      // Headings need no wrapping: 23 spaces, a 3-byte code and four 11-letter words with their
      // spaces make 74 bytes at most.
      line = std::string(4 + rng.Below(20), ' ') + std::string(kColours[rng.Below(kColours.size())]);
      for (uint32_t i = 0, n = 1 + rng.Below(4); i < n; ++i) {
        std::string word(kWords[rng.Below(kWords.size())]);
        for (char& c : word)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        line += word;
        line += ' ';
      }
      endLine();
      endLine();
      continue;
    }
    if (kind < 6) {  // a button line
      line = "  |0E[|0F" + std::string(kWords[rng.Below(kWords.size())]) + "|0E]  $" +
             std::string(kWords[rng.Below(kWords.size())]);
      endLine();
      continue;
    }
    // a paragraph
    line = "   |07";
    // 20 to 99 words, the count drawn once before the first word.
    for (uint32_t w = 0, n = 20 + rng.Below(80); w < n; ++w) {
      std::string word(kWords[rng.Below(kWords.size())]);
      // The closing "|07" returns to the paragraph's own colour.
      if (rng.Below(30) == 0) word = std::string(kColours[rng.Below(kColours.size())]) + word + "|07";
      // Added before the width test, so the mark never parts from its word.
      if (rng.Below(12) == 0) word += rng.Below(2) ? "," : ".";
      // The 1 is the joining space. After 70 bytes a 6-byte word still fits, making 77, while a
      // 7-byte word starts a new line.
      if (line.size() + word.size() + 1 > 77) endLine();
      if (!line.empty()) line += ' ';
      line += word;
    }
    endLine();
    if (rng.Below(3) == 0) endLine();
  }
  // The loop left at least `size` bytes, so this only cuts, perhaps inside a word or between CR
  // and LF.
  text.resize(size);
  // Letters above 0x7F may be negative as `char`; the conversion to uint8_t keeps their byte
  // value.
  return {text.begin(), text.end()};
}

std::vector<uint8_t> MakeRandomBytes(std::size_t size, uint32_t seed) {
  Lcg rng{seed};
  std::vector<uint8_t> out(size);
  // Takes bits 12 to 19 of the state, so the sequence repeats after 2^20 bytes, with each value
  // 4096 times among them. Seed 1 begins with 133.
  for (auto& b : out) b = static_cast<uint8_t>(rng.Next() >> 4);
  return out;
}

}  // namespace issuepack::testing
