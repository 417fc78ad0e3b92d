// The program as the user meets it: the picture in its own colours, the help
// screen, and the viewer of the picture as text cells with panning, three
// zoom steps, 25 or 50 rows and the saving of the view as a screen image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pcxtext/palette_reduction.h"
#include "pcxtext/pcx_reader.h"
#include "platform/pc.h"

namespace pcxtext {

// What the program says when no picture is named.
inline constexpr std::string_view kNoFileMessage = "ERROR: Please run with a PCX-File as parameter: PCXTEXT [FileName]";

struct ViewState {
  int16_t X0 = 0, Y0 = 0;  // picture pixel shown in the top left cell
  uint8_t Step = 1;        // pixels per cell across and down: 1, 2 or 4
  int Rows = 50;           // 25 or 50
};

// Everything one run of the program works on.
struct PcxTextState {
  CandidateTable Candidates{};
  PcxPalette Palette{};
  pcxtext::CellMap CellMap{};
  std::vector<uint8_t> PictureCopy;  // 320 x 200 palette indices, taken from the graphics screen
  ViewState View;
};

// A key as a string: "\0" alone when none is waiting, one character for an
// ordinary key, "\0" and the scan code for an extended key.
std::string ReadKeyString(pc::Machine& m);
// Waits for a key and returns its key string.
std::string WaitKeyString(pc::Machine& m);

// Keeps the view inside the 320 x 200 picture.
void ClampView(ViewState& v);
// Writes every cell of the view into the text memory, one sampled pixel per
// cell. The view must lie inside the picture (ClampView).
void DrawView(pc::Machine& m, const PcxTextState& st);
// The palette indices of the pixels DrawView samples, and the picture rows
// it reaches (from the top), for a view inside the picture.
ColourSet ColoursInView(const PcxTextState& st);
int RowsInView(const ViewState& v);
// Applies a viewer key to the view (Space also switches the text mode).
void ApplyViewerKey(pc::Machine& m, ViewState& v, const std::string& key);
// The save prompt on row 0; returns the key that ended it (Enter or Esc).
std::string SavePrompt(pc::Machine& m, const ViewState& v);
// The status line's text for the view: zoom, rows and position.
std::string ViewStatus(const ViewState& v);
// Repeats draw, key, clamp until Esc.
void ViewerLoop(pc::Machine& m, PcxTextState& st);

// The whole program: args[0] is its path, args[1] the picture (PCX, PNG or
// JPEG), or args[1] "--fit" and args[2] the picture.
int RunPcxText(pc::Machine& m, const std::vector<std::string>& args);

}  // namespace pcxtext
