// The data file's fixed parts and the embedded material they come from.
#include <gtest/gtest.h>

#include <string>

#include "common/bytes.h"
#include "issuepack/data_file.h"
#include "issuepack/material/material.h"
#include "issuepack/packer.h"

namespace issuepack {
namespace {

std::string AsString(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Three lines of 80 bytes, line ends included, and a blank line make 242 bytes. The digit follows
// the top line, one border byte, 33 spaces and the 9 bytes before it: 80 + 1 + 33 + 9 = 123.
TEST(Banner, ThreeBoxLinesWithTheDigitAtOffset123) {
  for (int issue = 0; issue < kIssueCount; ++issue) {
    const auto banner = Banner(issue);
    const std::string b(banner.begin(), banner.end());
    EXPECT_EQ(b[kBannerDigitOffset], '0' + issue);
    const std::string top = "\xDA" + std::string(76, '\xC4') + "\xBF\r\n";
    const std::string middle = "\xB3" + std::string(33, ' ') + "\xFE Zoxel #" + std::string(1, char('0' + issue)) +
                               " \xFE" + std::string(31, ' ') + "\xB3\r\n";
    const std::string bottom = "\xC0" + std::string(76, '\xC4') + "\xD9\r\n";
    EXPECT_EQ(b, top + middle + bottom + "\r\n");
  }
}

// One function both stores and restores, because K - (K - b) is b again modulo 256.
TEST(ScreenScramble, IsItsOwnInverseAndChangesTheBytes) {
  int unchanged = 0;
  for (int b = 0; b < 256; ++b) {
    const uint8_t stored = ScreenScramble(static_cast<uint8_t>(b));
    EXPECT_EQ(ScreenScramble(stored), b);
    EXPECT_EQ(stored, static_cast<uint8_t>(kScreenScrambleKey - b));
    unchanged += stored == b;
  }
  // An even key leaves two values unchanged, 128 apart, and an odd key leaves none.
  EXPECT_LE(unchanged, 2);  // (K - b) = b has at most two solutions
}

TEST(PictureFiller, IsNoGifSignature) {
  const std::string filler(PictureFiller.begin(), PictureFiller.end());
  EXPECT_NE(filler, "GIF87a");
  EXPECT_NE(filler, "GIF89a");
  EXPECT_NE(filler.substr(0, 3), "GIF");
}

// The stand-in material has the sizes, order and roles the data file needs.
TEST(Material, ScreensNameTheirIssueAndSayTheyStandIn) {
  for (int issue = 0; issue < kIssueCount; ++issue) {
    for (auto screen : {CreditsScreen(issue), TitleScreen(issue)}) {
      std::string chars;
      bool blocks = false;
      // Only the even bytes are read, one from each two-byte cell, so a phrase is found when its
      // letters lie in neighbouring cells, even across a row's end.
      for (std::size_t i = 0; i < kScreenSize; i += 2) {
        chars += static_cast<char>(screen[i]);
        blocks |=
            screen[i] == 0xDB || screen[i] == 0xDC || screen[i] == 0xDF || (screen[i] >= 0xB0 && screen[i] <= 0xB2);
      }
      EXPECT_TRUE(blocks) << issue;
      EXPECT_NE(chars.find("Zoxel issue " + std::to_string(issue)), std::string::npos) << issue;
      EXPECT_NE(chars.find("stands in"), std::string::npos) << issue;
    }
    EXPECT_NE(AsString(CreditsScreen(issue)), AsString(CreditsScreen((issue + 1) % kIssueCount)));
  }
}

TEST(Material, ClosingTextsArePlainLinesOfAtMost77Characters) {
  for (int issue = 0; issue < kIssueCount; ++issue) {
    const std::string text = AsString(ClosingText(issue));
    ASSERT_EQ(text.size(), ClosingTextLengths[issue]);
    EXPECT_EQ(text.substr(0, 2), "\r\n");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.find_first_of("|~$\x1A"), std::string::npos) << issue;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      // This has to stop the test: npos + 2 wraps to 1, so the loop would read the text over again
      // without end.
      ASSERT_NE(end, std::string::npos);
      EXPECT_LE(end - start, 77u);
      // The search above stops at the first full pair, so this catches a lone CR or LF inside a
      // line.
      EXPECT_EQ(text.substr(start, end - start).find_first_of("\r\n"), std::string::npos);
      start = end + 2;
    }
    EXPECT_NE(text.find("Zoxel #" + std::to_string(issue)), std::string::npos);
  }
}

TEST(Material, ReplacementTextReadsBackToWellFormedArticles) {
  ASSERT_EQ(ReplacementText.size(), 129045u);
  // The packed form opens with the unpacked length as four little-endian bytes, which must agree
  // with what UnpackText returns.
  const uint32_t length = le::Get32(ReplacementText.data());
  EXPECT_EQ(length, 309951u);
  const std::vector<uint8_t> unpacked = UnpackText(ReplacementText);
  ASSERT_EQ(unpacked.size(), 309951u);
  // Packing the text again gives the very bytes carried.
  EXPECT_EQ(PackText(unpacked), std::vector<uint8_t>(ReplacementText.begin(), ReplacementText.end()));

  const std::string text(unpacked.begin(), unpacked.end());
  EXPECT_EQ(text.rfind("$BEGIN\r\n", 0), 0u);
  // Every button of the start article leads to an article that is there,
  // and every article ends with "$END" within 200 rows.
  std::size_t pos = text.find("~[");
  int buttons = 0;
  // The first "$END" closes the start article, so only its buttons are followed. When no "~[" is
  // left, pos becomes npos, which also ends the loop.
  for (; pos < text.find("$END"); pos = text.find("~[", pos + 1), ++buttons) {
    const std::string target = text.substr(pos + 2, text.find(']', pos) - pos - 2);
    // The line ends on both sides make the whole name match: "$CL1" is not found in "$CL10".
    EXPECT_NE(text.find("\r\n$" + target + "\r\n"), std::string::npos) << target;
  }
  // Without this, a start article with no buttons would pass unnoticed.
  EXPECT_GT(buttons, 10);
  std::size_t start = 0;
  int rows = 0;
  bool inArticle = false;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "text ends without a line end";
    const std::string line = text.substr(start, end - start);
    EXPECT_LE(line.size(), 80u);
    if (!inArticle) {
      // An empty line gives '\0' here, so even a blank line between articles fails.
      ASSERT_EQ(line[0], '$') << "text between articles at " << start;
      inArticle = true;
      rows = 0;
    } else if (line == "$END") {
      inArticle = false;
    } else {
      // Neither the heading nor "$END" is counted, so an article may have up to 199 rows between
      // them.
      ASSERT_LT(++rows, 200) << "article without an end at " << start;
    }
    start = end + 2;
  }
  EXPECT_FALSE(inArticle);
}

}  // namespace
}  // namespace issuepack
