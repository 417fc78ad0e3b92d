// The fixed numbers by which issuepack knows the seven old issue programs:
// where each keeps its article text and its pictures, how long its closing
// text is, and the 56 pictures of issue 2.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace issuepack {

inline constexpr int kIssueCount = 7;

// A screen image: 80 x 25 cells, character byte then attribute byte.
inline constexpr std::size_t kScreenSize = 4000;

// Offsets into the old issue program. TextOffsets is where the article text
// begins and also where the picture area ends.
inline constexpr std::array<uint32_t, kIssueCount> TextOffsets = {981394, 680416,  1147678, 1080464,
                                                                  988771, 1103473, 1034158};
inline constexpr std::array<uint32_t, kIssueCount> PictureOffsets = {50284, 54444, 59597, 61213, 60710, 63870, 71741};
inline constexpr std::array<uint32_t, kIssueCount> ClosingTextLengths = {2482, 2317, 1902, 2409, 3403, 1674, 4277};

// The damaged issue 3 program: recognised by its length, its picture area
// begins earlier than the table says.
inline constexpr uint64_t kDamagedIssue3Size = 1211822;
inline constexpr uint32_t kDamagedIssue3PictureOffset = 61117;

// The packed text every issue 3 data file carries in place of its own.
inline constexpr uint32_t kReplacementTextSize = 129045;
inline constexpr uint32_t kReplacementTextLength = 309951;  // its unpacked length

struct PictureEntry {
  const char* PictureName;   // at most 12 characters
  int32_t OldPictureOffset;  // from PictureOffsets[2] in the old program
  int32_t PicturePosition;   // offset of the GIF file in the data file's picture area
};

inline constexpr int kPictureCount = 56;
extern const std::array<PictureEntry, kPictureCount> PictureTable;

}  // namespace issuepack
