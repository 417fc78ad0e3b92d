// A screen image drawn as a picture: the rows of the screen through the text
// font of its mode in the VGA text colours, written as a PNG file. The
// 25-row screen is drawn with the 8 x 16 font, the 50-row screen with the
// 8 x 8 font: 640 x 400 pixels either way, as the VGA shows them, or 720 x 400
// with the VGA's 9-dot cells.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/cell_raster.h"

namespace scrview {

struct PngOptions {
  int Rows = 0;       // 25 or 50; 0: 50 for a file of 8000 bytes or more, else 25
  int CellWidth = 8;  // 8 or 9 dots a cell
};

// How a screen of `screenRows` rows (25 or 50) is drawn: the font of that
// mode, and a blinking cell shows its character in its foreground colour
// over a background of colours 0 to 7.
raster::CellStyle ScreenStyle(int screenRows, int cellWidth);

// The PNG file bytes of the first `rows` text rows of `cells` drawn in
// `style`; throws std::runtime_error when the encoder fails.
std::vector<uint8_t> EncodeScreenPng(std::span<const uint8_t> cells, int rows, const raster::CellStyle& style);

// Draws the screen held in `fileName` into the PNG file `outName`: the
// screen's rows, as many of them as the file holds in full. Returns the
// exit code; a file without a full row stops with exit code 1; run-time
// errors propagate.
int WriteScreenPng(const std::string& outName, const std::string& fileName, const PngOptions& options = {});

// scrview --png [--rows 25|50] [--cell 8|9] OUT FILE: `args` are the words
// after --png. A bad command line stops with its message and exit code 2.
int RunScreenPng(const std::vector<std::string>& args);

}  // namespace scrview
