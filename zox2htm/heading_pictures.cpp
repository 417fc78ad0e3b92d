/*
 * Turns each run of marked rows into a GIF file of the export's output set.
 * GenerateHeadingPictures finds the runs, restores their saved cells and calls RenderHeadingGif,
 * which gets the pixels from HeadingPixels and feeds them to the GIF writer row by row. The
 * restoring has to come before the drawing, or the picture would show the marking.
 */
#include "zox2htm/heading_pictures.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/cell_raster.h"
#include "common/font.h"
#include "platform/gif_file.h"
#include "platform/runtime.h"

namespace zox2htm {

namespace {

bool failNextAllocation = false;

std::vector<uint8_t> AllocatePixels(std::size_t bytes) {
  if (failNextAllocation) {
    // Reset before the throw, so that one request fails one allocation only.
    failNextAllocation = false;
    throw std::bad_alloc();
  }
  return std::vector<uint8_t>(bytes);
}

}  // namespace

void FailNextHeadingAllocation(bool fail) { failNextAllocation = fail; }

// endRow is the row after the last one drawn. Rows 2 and 3 are asked for as 2 and 4, giving 32
// pixel rows of 640 bytes, 20480 in all.
std::vector<uint8_t> HeadingPixels(const State& s, int firstRow, int endRow) {
  const int height = (endRow - firstRow) * font::kGlyphHeight;
  std::vector<uint8_t> pixels;
  try {
    pixels = AllocatePixels(static_cast<std::size_t>(height) * kHeadingWidth);
  } catch (const std::bad_alloc&) { rt::Stop(1, "\n Out of memory !"); }
  // Bits 4 to 7 of an attribute are the background, so blink gives 8 to 15.
  const raster::CellStyle style{font::kFont8x16, 8, raster::BlinkBit::kBrightBackground};
  const int rows = endRow - firstRow;
  // Reads all the rows as one block from firstRow on, so it relies on rows lying one after another
  // in the buffer.
  raster::DrawCells({s.Row(firstRow), static_cast<std::size_t>(rows) * kRowBytes}, 80, rows, style, pixels.data());
  return pixels;
}

void RenderHeadingGif(State& s, int firstRow, int endRow, const std::string& fileName, rt::OutputSet& files) {
  auto writer = std::make_unique<gif::GifFile>();
  const int height = (endRow - firstRow) * font::kGlyphHeight;
  // Drawn before the file is added, so running out of memory stops the run with no picture begun.
  const std::vector<uint8_t> pixels = HeadingPixels(s, firstRow, endRow);
  // The picture goes into a file of the set, which puts it in place with the
  // export's other files.
  auto failed = [&fileName] { rt::Fail(rt::kDiskWriteError, fileName, "the picture could not be written"); };
  if (!writer->Create(std::move(files.Add(fileName)), fileName, kHeadingWidth, static_cast<uint16_t>(height),
                      kHeadingBits))
    failed();
  writer->SetPalette(s.HeadingPalette.data());
  if (!writer->Ok) failed();
  writer->StartImage();
  if (!writer->Ok) failed();
  for (int y = 0; y < height; ++y) writer->WriteRow(pixels.data() + static_cast<std::size_t>(y) * kHeadingWidth);
  writer->EndImage();
  writer->Done();
  // The pixel rows are not checked one by one; a failed write among them is looked for here, after
  // the file is finished.
  if (!writer->Ok) failed();
}

void GenerateHeadingPictures(State& s, ExportConsole& console, rt::OutputSet& files) {
  int r = 1;
  int n = 1;
  while (r <= s.MaxTop + kViewRows) {
    if (s.IsMarked(r)) {
      const int first = r;
      // The picture shows the article's own colours, not the marking.
      while (s.IsMarked(r)) {
        std::memcpy(s.Row(r), s.MarkTable[r].SavedRow.data(), kRowBytes);
        ++r;
      }
      const std::string name = s.BaseName + std::to_string(n) + ".gif";
      RenderHeadingGif(s, first, r, s.PictureOutputPath + name, files);
      console.WriteLn(name);
      ++n;
    }
    // After a run r is already on the unmarked row that ended it, so stepping on misses nothing.
    // With rows 2, 3 and 6 marked, picture 1 holds rows 2 and 3, and picture 2 row 6.
    ++r;
  }
}

void GenerateHeadingPictures(State& s, ExportConsole& console) {
  rt::OutputSet files;
  GenerateHeadingPictures(s, console, files);
  files.Commit();
}

}  // namespace zox2htm
