// The issue-independent data file zoxel.N: banner, picture-area offset, two
// scrambled screens, the packed article text, the picture area and the
// closing text, one after another.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "issuepack/converter.h"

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

// Writes the data file from "$swap.pak", the old program and the material
// through the run's output set: under a private name, put in place as
// zoxel.N when complete. Deletes "$swap.pak" and, for issue 2, the GIF
// files; releases the copy buffer.
void WriteDataFile(ConverterState& state);

}  // namespace issuepack
