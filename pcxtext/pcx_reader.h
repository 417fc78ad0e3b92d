// Loading a 256-colour PCX picture onto the VGA graphics screen: the header
// checks, the palette from the end of the file into the colour registers, and
// the run-length decoder. Also the program's title banner and its fatal-error
// screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pcxtext/text_palette.h"
#include "platform/pc.h"

namespace pcxtext {

// The picture's 256 colours, each component shifted down to 0 to 63.
using PcxPalette = std::array<Rgb, 256>;

constexpr std::size_t kPcxHeaderSize = 128;
constexpr std::size_t kPcxPaletteSize = 768;
constexpr std::size_t kReadBufferSize = 2048;

// What can be wrong with a file before any pixel is decoded.
enum class PcxFault { kNone, kCannotOpen, kNotPcx, kNot256Colours };

inline constexpr std::string_view kMsgCannotOpen = "ERROR: Couldn't find file or file is corrupt!";
inline constexpr std::string_view kMsgNotPcx = "ERROR: File seems to be no PCX-file!";
inline constexpr std::string_view kMsgNot256 = "ERROR: This PCX-file is not a 256 color file!";
std::string_view MessageFor(PcxFault fault);
// The line on standard error after the message: the file and what is wrong with it.
std::string FaultDetail(const std::string& file, PcxFault fault);

// The title line: name, version, three small dots, credit.
std::string_view TitleBanner();

// Stores a pixel of the 320 x 200 graphics screen; anything outside is dropped.
void PutPixel(pc::Machine& m, uint32_t x, uint32_t y, uint8_t colour);

// Loads the named file onto the graphics screen (the caller has switched to
// mode 13h), programs the colour registers and fills `palette`. Returns the
// fault instead of reporting it; a failing read or seek after the checks
// stops through the run time. Decoding stops once the top `rows` rows of the
// screen are complete (a caller that uses no more of the picture than those
// spares the rest); the rows below keep what they held.
PcxFault ReadPcx(pc::Machine& m, const std::string& name, PcxPalette& palette, uint32_t rows = pc::kGfxHeight);

// ReadPcx for the interactive program: a bad file ends it with its message.
void LoadPcx(pc::Machine& m, const std::string& name, PcxPalette& palette);

// The fatal-error report: 25-row text mode, bell, banner, the message in
// light red, then the program ends with `exitCode` (1 for a bad file, 2 for
// a missing parameter).
[[noreturn]] void ShowErrorAndExit(pc::Machine& m, std::string_view message, int exitCode = 1,
                                   const std::string& detail = {});

}  // namespace pcxtext
