// The heading pictures of an export: every run of marked rows drawn through
// the 8 x 16 text font into a 640-pixel-wide, 16-colour GIF file, so that the
// page shows the heading as the text screen shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/output_set.h"
#include "zox2htm/export_console.h"
#include "zox2htm/state.h"

namespace zox2htm {

constexpr int kHeadingWidth = 640;  // 80 cells of 8 pixels
constexpr int kHeadingBits = 4;     // 16 colours

// For each run of marked rows, from the top: puts the rows' saved cells back
// into s.ScreenBuffer, adds s.PictureOutputPath + s.BaseName + n + ".gif"
// (n = 1, 2, ...) to `files` and writes the console line s.BaseName + n +
// ".gif". The marks stay set. The second form commits the pictures itself.
void GenerateHeadingPictures(State& s, ExportConsole& console, rt::OutputSet& files);
void GenerateHeadingPictures(State& s, ExportConsole& console);

// Draws rows firstRow to endRow - 1 of s.ScreenBuffer, 16 pixel rows each,
// into the GIF file `fileName` of `files` with s.HeadingPalette. A picture
// that cannot be written whole is run-time error 101 naming `fileName` (a
// name that cannot be created, the error of creating it). When the pixel
// rows cannot be allocated, stops with " Out of memory !" and exit code 1.
void RenderHeadingGif(State& s, int firstRow, int endRow, const std::string& fileName, rt::OutputSet& files);

// The pixels of those rows, 640 palette indexes a pixel row, top row first:
// set glyph bits in the cell's foreground colour (attribute bits 0 to 3),
// the others in its background (bits 4 to 7, so blink gives 8 to 15).
std::vector<uint8_t> HeadingPixels(const State& s, int firstRow, int endRow);

// Test hook: the next allocation of a picture's pixel rows fails.
void FailNextHeadingAllocation(bool fail = true);

}  // namespace zox2htm
