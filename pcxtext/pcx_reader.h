// Loading a 256-colour PCX picture onto the VGA graphics screen: the header
// checks, the palette from the end of the file into the colour registers, and
// the run-length decoder. Also the program's title banner and its fatal-error
// screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/outcome.h"
#include "pcxtext/picture.h"
#include "platform/pc.h"

namespace pcxtext {

constexpr std::size_t kPcxHeaderSize = 128;
constexpr std::size_t kPcxPaletteSize = 768;
constexpr std::size_t kReadBufferSize = 2048;

// What can be wrong with a file before any pixel is decoded.
enum class PcxFault { kNone, kCannotOpen, kNotPcx, kNot256Colours };

inline constexpr std::string_view kMsgCannotOpen = "ERROR: Couldn't find file or file is corrupt!";
inline constexpr std::string_view kMsgNotPcx = "ERROR: File seems to be no PCX-file!";
inline constexpr std::string_view kMsgNot256 = "ERROR: This PCX-file is not a 256 color file!";
// The message of a fault; for a file of other colours, with the way out:
// a PNG or JPEG picture, or ImageMagick's line that makes a 256-colour PCX
// of `name` (code page bytes).
std::string MessageFor(PcxFault fault, const std::string& name = "FILE");

// The title line: name, version, three small dots, credit.
std::string_view TitleBanner();

// Loads the named file onto the graphics screen (the caller has switched to
// mode 13h), programs the colour registers and fills `palette`. Returns the
// fault instead of reporting it; a failing read or seek after the checks
// stops through the run time. Decoding stops once the top `rows` rows of the
// screen are complete (a caller that uses no more of the picture than those
// spares the rest); the rows below keep what they held.
// The header's width and height go into `size` when it is given.
PcxFault ReadPcx(pc::Machine& m, const std::string& name, PcxPalette& palette, uint32_t rows = pc::kGfxHeight,
                 PictureSize* size = nullptr);

// The whole picture, every row and column of it, in its own colours: for a
// picture that is scaled into the screen. The same decoder as ReadPcx's;
// a picture larger than kMaxPixels is refused.
zoxel::Outcome<RgbImage> DecodePcx(const std::string& name);

// The fatal-error report: 25-row text mode, bell, banner, the message in
// light red (the lines behind its first in grey), then the program ends with `exitCode` (1 for a bad file, 2 for
// a missing parameter).
// `detail` is the line on standard error naming the file.
[[noreturn]] void ShowErrorAndExit(pc::Machine& m, std::string_view message, int exitCode = 1,
                                   const std::string& detail = {});

}  // namespace pcxtext
