// The issue material that issuepack carries and copies into every data file:
// two screen images and a closing text per issue, and the packed article text
// that replaces issue 3's own. The bytes come from the files beside this
// header, embedded at build time; see README.md there.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "issuepack/tables.h"

namespace issuepack {

inline constexpr std::size_t ClosingTextsTotal() {
  std::size_t total = 0;
  for (uint32_t n : ClosingTextLengths) total += n;
  return total;
}

// Plain screen images, issue by issue; only the data file stores them scrambled.
extern const std::array<uint8_t, kIssueCount * kScreenSize> CreditsScreens;
extern const std::array<uint8_t, kIssueCount * kScreenSize> TitleScreens;
// The closing texts one after another in issue order.
extern const std::array<uint8_t, ClosingTextsTotal()> ClosingTexts;
// A packed text stream: its 4-byte unpacked length, then the code.
extern const std::array<uint8_t, kReplacementTextSize> ReplacementText;

std::span<const uint8_t, kScreenSize> CreditsScreen(int issue);
std::span<const uint8_t, kScreenSize> TitleScreen(int issue);
std::span<const uint8_t> ClosingText(int issue);

}  // namespace issuepack
