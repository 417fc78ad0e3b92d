/*
 * Gives views, not copies, of one issue's part of the embedded arrays; `issue` counts from 0 and
 * must be below kIssueCount.
 */
#include "issuepack/material/material.h"

namespace issuepack {

static_assert(ClosingTextsTotal() == 18464, "the seven closing texts hold 18464 bytes");

std::span<const uint8_t, kScreenSize> CreditsScreen(int issue) {
  return std::span<const uint8_t, kScreenSize>(CreditsScreens.data() + issue * kScreenSize, kScreenSize);
}

std::span<const uint8_t, kScreenSize> TitleScreen(int issue) {
  return std::span<const uint8_t, kScreenSize>(TitleScreens.data() + issue * kScreenSize, kScreenSize);
}

// The texts differ in length, so the start is the sum of the earlier lengths: issue 2 starts at
// ClosingTextLengths[0] + ClosingTextLengths[1].
std::span<const uint8_t> ClosingText(int issue) {
  std::size_t start = 0;
  for (int i = 0; i < issue; ++i) start += ClosingTextLengths[i];
  return {ClosingTexts.data() + start, ClosingTextLengths[issue]};
}

}  // namespace issuepack
