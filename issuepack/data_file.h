// The issue-independent data file zoxel.N: banner, picture-area offset, two
// scrambled screens, the packed article text, the picture area and the
// closing text, one after another. Its layout, and the reading of it back
// with every check of its sizes and contents, for the tools that take a
// data file (zoxunpack, zox2htm's archive).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "issuepack/tables.h"
#include "platform/runtime.h"

namespace issuepack {

inline constexpr uint32_t kBannerSize = 242;
inline constexpr uint32_t kBannerDigitOffset = 123;
inline constexpr uint32_t kPictureAreaOffsetAt = 242;
inline constexpr uint32_t kCreditsScreenAt = 246;
inline constexpr uint32_t kTitleScreenAt = 4246;
inline constexpr uint32_t kPackedTextAt = 8246;

// Each stored screen byte b is kScreenScrambleKey - b (mod 256).
inline constexpr uint8_t kScreenScrambleKey = 0xA7;
inline constexpr uint8_t ScreenScramble(uint8_t b) { return static_cast<uint8_t>(kScreenScrambleKey - b); }

// Stands where each issue 2 picture's GIF signature was.
inline constexpr std::array<uint8_t, 6> PictureFiller = {'Z', 'o', 'x', 'P', 'i', 'c'};

std::array<uint8_t, kBannerSize> Banner(int issue);
std::string DataFileName(int issue);  // "zoxel." and the digit

// A data file read back: the article text unpacked in memory, the screens
// unscrambled, the closing text, and where the picture area lies in the
// file (a picture data file as it stands, read from there).
struct DataFileContents {
  int Issue = 0;
  uint64_t FileSize = 0;
  uint32_t PictureArea = 0;  // its offset; 0: the file holds no pictures
  uint64_t ClosingAt = 0;    // where the closing text begins, the picture area's end
  std::vector<uint8_t> Text;
  std::array<uint8_t, kScreenSize> Credits{};
  std::array<uint8_t, kScreenSize> Title{};
  std::vector<uint8_t> Closing;

  bool HasPictures() const { return PictureArea != 0; }
};

// Whether the file open in `in` begins as a data file does: the banner with
// an issue digit. Leaves its position anywhere.
bool HasBanner(rt::File& in);

// Reads the data file open in `in` and checks it against the format: the
// banner and its issue digit, the picture-area offset, the packed text
// (decoded in full), the picture area's size for its issue (for issue 2
// each of its GIF files) and the closing text. A file that is none, or one
// cut short, gives the reason, which says what is missing where it can; a
// failing read is the run time's error.
zoxel::Outcome<DataFileContents> ReadDataFile(rt::File& in);

// Copies the picture area of the data file read into `contents` from `in`
// to `out`, in blocks: the picture data file the other tools take.
void CopyPictureArea(rt::File& in, const DataFileContents& contents, rt::File& out);

}  // namespace issuepack
