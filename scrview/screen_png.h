// A screen image drawn as a picture: every full text row of the file through
// the 8 x 16 font in the VGA text colours, written as a PNG file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace scrview {

constexpr int kPngWidth = 640;
// Taller images are cut to this many text rows (a screen image has 25 or 50).
constexpr int kMaxPngRows = 4096;

// Palette indices (text colours 0 to 15), 640 per pixel row, 16 pixel rows
// per text row, for the first `rows` rows of 160 bytes in `cells`. A blinking
// cell shows its character in its foreground colour.
std::vector<uint8_t> RenderCells(std::span<const uint8_t> cells, int rows);

// The PNG file bytes of `rows` text rows; throws std::runtime_error when the
// encoder fails.
std::vector<uint8_t> EncodeScreenPng(std::span<const uint8_t> cells, int rows);

// scrview --png OUT FILE: returns the exit code; run-time errors propagate.
int WriteScreenPng(const std::string& outName, const std::string& fileName);

}  // namespace scrview
