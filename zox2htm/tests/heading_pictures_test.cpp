// Heading pictures: the marked runs drawn through the text font, read back by
// giflib pixel for pixel.
#include "zox2htm/heading_pictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/palette.h"
#include "platform/runtime.h"
#include "testing/giflib_reader.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using zoxel::testing::ReadWithGiflib;

class HeadingPicturesTest : public ::testing::Test {
 protected:
  HeadingPicturesTest() {
    s.BaseName = "B";
    s.MaxTop = 1;
    s.HeadingPalette = palette::ScaledHeadingPalette();
    console.WriteLn = [this](std::string_view l) { lines.emplace_back(l); };
    // The pause returns at once, so that no test waits for a key.
    console.Pause = [] {};
    // Every row a different text in its own colours.
    for (int r = 1; r <= kBufferRows; ++r) {
      for (int c = 0; c < 80; ++c) {
        // Letter and attribute both depend on row and column, so a picture drawn from the wrong
        // row or shifted by a column cannot match.
        s.Row(r)[c * 2] = static_cast<uint8_t>('A' + (r + c) % 26);
        s.Row(r)[c * 2 + 1] = static_cast<uint8_t>((r * 7 + c) & 0xFF);
      }
    }
  }
  // As the viewer marks a row: its cells kept, then painted white on grey.
  void Mark(int first, int last) {
    for (int r = first; r <= last; ++r) {
      // The copy has to come before the repainting: it is the only place where the row's own
      // colours survive, and the pictures are drawn in them.
      std::memcpy(s.MarkTable[r].SavedRow.data(), s.Row(r), kRowBytes);
      s.MarkTable[r].Marked = 1;
      for (int c = 0; c < 80; ++c) s.Row(r)[c * 2 + 1] = 0x7F;
    }
  }
  void SetCell(int r, int column, uint8_t ch, uint8_t attr) {
    s.Row(r)[column * 2] = ch;
    s.Row(r)[column * 2 + 1] = attr;
  }
  // The 8 x 16 pixels of cell `column` in text row `row` of a picture.
  static std::vector<uint8_t> Cell(const std::vector<uint8_t>& pixels, int row, int column) {
    // A picture is 80 cells of 8 pixels wide, 640 to a line. The top left pixel of row 1, column 2
    // is therefore at 16 * 640 + 2 * 8 = 10256.
    std::vector<uint8_t> cell;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) cell.push_back(pixels[(row * 16 + y) * 640 + column * 8 + x]);
    return cell;
  }
  // The pixels a glyph given by its rows draws in fg on bg.
  static std::vector<uint8_t> Glyph(const std::vector<uint8_t>& rows, uint8_t fg, uint8_t bg) {
    // The highest bit is the leftmost pixel: 0x7E gives one background pixel, six in the
    // foreground and one more background pixel.
    std::vector<uint8_t> cell;
    for (uint8_t bits : rows)
      for (int x = 0; x < 8; ++x) cell.push_back((bits & (0x80 >> x)) ? fg : bg);
    return cell;
  }

  ScratchDir dir;
  State s;
  ExportConsole console;
  std::vector<std::string> lines;
};

TEST_F(HeadingPicturesTest, RunOfThreeRowsInItsSavedColours) {
  std::array<std::array<uint8_t, kRowBytes>, 3> before;
  // The rows are copied before the marking, to compare them with what the export leaves on the
  // screen.
  for (int r = 3; r <= 5; ++r) std::memcpy(before[r - 3].data(), s.Row(r), kRowBytes);
  Mark(3, 5);
  GenerateHeadingPictures(s, console);

  EXPECT_EQ(lines, std::vector<std::string>{"B1.gif"});
  for (int r = 3; r <= 5; ++r) {
    // Drawing puts the saved cells back into the rows, but the rows stay marked, which the
    // numbering on the HTML page still needs.
    EXPECT_EQ(std::memcmp(s.Row(r), before[r - 3].data(), kRowBytes), 0) << "row " << r;
    EXPECT_TRUE(s.IsMarked(r));
  }
  const std::string bytes = ReadFile("B1.gif");
  // Thirteen bytes are the GIF signature and the screen descriptor; without them the look at byte
  // 10 would run past the end.
  ASSERT_GE(bytes.size(), 13u);
  EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
  // 0xB3 announces a global colour table of 16 entries, its low three bits 3 standing for 2 to the
  // power 3 + 1. Those are the 48 palette bytes compared below.
  EXPECT_EQ(static_cast<uint8_t>(bytes[10]), 0xB3);

  zoxel::testing::GiflibPicture g = ReadWithGiflib("B1.gif");
  ASSERT_TRUE(g.Ok) << g.Error;
  EXPECT_EQ(g.Width, 640);
  EXPECT_EQ(g.Height, 48);
  EXPECT_EQ(g.ImageCount, 1);
  const std::vector<uint8_t> palette(s.HeadingPalette.begin(), s.HeadingPalette.begin() + 48);
  EXPECT_EQ(g.Palette, palette);
  // Colour 8 starts at byte 8 * 3 = 24 of the palette.
  EXPECT_EQ(std::vector<uint8_t>(g.Palette.begin() + 24, g.Palette.begin() + 27),
            (std::vector<uint8_t>{0x54, 0x54, 0x54}));
  // The end row is exclusive, so 3 and 6 mean rows 3 to 5, 48 pixel lines. The comparison works
  // only after the export, when the rows have their own colours back.
  EXPECT_EQ(g.Pixels, HeadingPixels(s, 3, 6));
  // Every pixel in the row's own colours, none in the marking's grey on white.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 80; ++c) {
      // The low four bits are the foreground and all four high bits the background, the blink bit
      // included.
      const uint8_t attr = before[r][c * 2 + 1];
      for (uint8_t p : Cell(g.Pixels, r, c)) ASSERT_TRUE(p == (attr & 15) || p == (attr >> 4)) << r << "," << c;
    }
}

TEST_F(HeadingPicturesTest, CellsDrawTheirGlyphInForegroundAndBackground) {
  SetCell(1, 0, 0xDB, 0x1E);  // full block: all foreground
  SetCell(1, 1, 0x20, 0x1E);  // blank: all background
  SetCell(1, 2, 0x20, 0x9E);  // blink bit: background 9
  SetCell(1, 3, 'A', 0x4F);
  SetCell(1, 4, 0xB0, 0x02);
  SetCell(1, 5, 0xFE, 0x7C);
  SetCell(1, 6, 0x87, 0x0E);
  // The cells must be set before the marking, which saves the row; the picture shows the saved
  // cells.
  Mark(1, 1);
  GenerateHeadingPictures(s, console);
  zoxel::testing::GiflibPicture g = ReadWithGiflib("B1.gif");
  ASSERT_TRUE(g.Ok) << g.Error;
  ASSERT_EQ(g.Height, 16);
  // 128 is the whole cell, 8 by 16 pixels. Attribute 0x1E splits into foreground 14 and background
  // 1.
  EXPECT_EQ(Cell(g.Pixels, 0, 0), std::vector<uint8_t>(128, 14));
  EXPECT_EQ(Cell(g.Pixels, 0, 1), std::vector<uint8_t>(128, 1));
  EXPECT_EQ(Cell(g.Pixels, 0, 2), std::vector<uint8_t>(128, 9));
  EXPECT_EQ(
      Cell(g.Pixels, 0, 3),
      Glyph({0x00, 0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00}, 15, 4));
  std::vector<uint8_t> shade;
  // Two pixel rows repeated eight times fill the 16 rows of the cell, a quarter of its pixels in
  // the foreground.
  for (int i = 0; i < 8; ++i) shade.insert(shade.end(), {0x11, 0x44});
  EXPECT_EQ(Cell(g.Pixels, 0, 4), Glyph(shade, 2, 0));
  EXPECT_EQ(Cell(g.Pixels, 0, 5), Glyph({0, 0, 0, 0, 0, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0, 0, 0, 0}, 12, 7));
  EXPECT_EQ(
      Cell(g.Pixels, 0, 6),
      Glyph({0x00, 0x00, 0x00, 0x44, 0x38, 0x00, 0x7C, 0xC6, 0xC2, 0xC0, 0xC0, 0xC0, 0xC6, 0x7C, 0x00, 0x00}, 14, 0));
}

TEST_F(HeadingPicturesTest, RunsAreNumberedFromTheTop) {
  // Row 2 stays unmarked and separates the first two runs; without it rows 1 to 3 would be a
  // single picture 48 pixels high.
  Mark(1, 1);
  Mark(3, 3);
  Mark(26, 26);  // the lowest row the view reaches with MaxTop 1
  Mark(28, 28);  // below it: no picture
  GenerateHeadingPictures(s, console);
  EXPECT_EQ(lines, (std::vector<std::string>{"B1.gif", "B2.gif", "B3.gif"}));
  for (const char* name : {"B1.gif", "B2.gif", "B3.gif"}) {
    zoxel::testing::GiflibPicture g = ReadWithGiflib(name);
    ASSERT_TRUE(g.Ok) << name << ": " << g.Error;
    EXPECT_EQ(g.Height, 16) << name;
  }
  // The second number belongs to row 3, so the numbers follow the order of the runs and not their
  // rows.
  EXPECT_EQ(ReadWithGiflib("B2.gif").Pixels, HeadingPixels(s, 3, 4));
  EXPECT_FALSE(std::filesystem::exists("B4.gif"));
}

TEST_F(HeadingPicturesTest, HeadingsTallerThan25RowsAreDrawnWhole) {
  // With MaxTop 175 the view reaches down to row 200, and the run is one picture of 200 * 16 =
  // 3200 pixel lines.
  s.MaxTop = 175;
  Mark(1, 200);
  GenerateHeadingPictures(s, console);
  zoxel::testing::GiflibPicture g = ReadWithGiflib("B1.gif");
  ASSERT_TRUE(g.Ok) << g.Error;
  EXPECT_EQ(g.Height, 3200);
  EXPECT_EQ(g.Pixels, HeadingPixels(s, 1, 201));
}

TEST_F(HeadingPicturesTest, PicturesGoToThePicturePath) {
  std::filesystem::create_directory("pic");
  // The path is put in front of the name as it is, so it brings its own slash. The console line
  // still gives the bare name.
  s.PictureOutputPath = "pic/";
  Mark(2, 3);
  GenerateHeadingPictures(s, console);
  EXPECT_EQ(lines, std::vector<std::string>{"B1.gif"});
  EXPECT_TRUE(std::filesystem::exists("pic/B1.gif"));
  EXPECT_FALSE(std::filesystem::exists("B1.gif"));
}

TEST_F(HeadingPicturesTest, PictureThatCannotBeCreatedIsARuntimeError) {
  s.PictureOutputPath = "missing/";
  Mark(2, 2);
  try {
    GenerateHeadingPictures(s, console);
    // Reached only when the export did not throw.
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) { EXPECT_EQ(e.File, "missing/B1.gif"); }
}

// Whichever write of a picture fails, the trailer's included, the export
// stops with the disk write error naming the picture and leaves none.
TEST_F(HeadingPicturesTest, AFailedWriteIsARuntimeErrorNamingThePicture) {
  Mark(2, 4);
  // Each pass lets the n-th write fail, one further on each time. The first pass that gets through
  // had fewer than n writes to make, so n - 1 is their number: if n = 5 succeeds, the picture took
  // four.
  long writes = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE(n);
    // The reset comes before the new fault is set, so that n counts from the first write of this
    // pass.
    rt::faults::Reset();
    rt::faults::FailWriteAt(n);
    try {
      GenerateHeadingPictures(s, console);
      writes = n - 1;
      break;
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.Code, rt::kDiskWriteError);
      EXPECT_EQ(e.File, "B1.gif");
      EXPECT_FALSE(std::filesystem::exists("B1.gif"));
    }
    // The next pass needs marked rows again. Their colours no longer matter, as no pixels are
    // compared here.
    Mark(2, 4);
  }
  // The last fault was set but never struck; left in place it could hit a write of a later test.
  rt::faults::Reset();
  EXPECT_GE(writes, 3);
  EXPECT_TRUE(ReadWithGiflib("B1.gif").Ok);
}

TEST_F(HeadingPicturesTest, FailedAllocationEndsWithOutOfMemory) {
  Mark(2, 2);
  // Running out of memory is a Halt with its own message, not the RuntimeError that a failed file
  // gives.
  FailNextHeadingAllocation();
  try {
    GenerateHeadingPictures(s, console);
    ADD_FAILURE() << "no stop";
  } catch (const rt::Halt& h) {
    EXPECT_EQ(h.Code, 1);
    EXPECT_EQ(h.Message, "\n Out of memory !");
  }
  // Switches the failure off again, so that it cannot reach another test in the same process.
  FailNextHeadingAllocation(false);
}

}  // namespace
}  // namespace zox2htm
