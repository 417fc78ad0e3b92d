// scrview --png: the picture decoded again and compared cell by cell with the
// font and the text palette.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/font.h"
#include "common/palette.h"
#include "platform/runtime.h"
#include "scrview/screen_png.h"
#include "testing/crash.h"
#include "testing/fault_injection.h"
#include "testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
  unsigned Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;
};

Picture Decode(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_file(&image, file.c_str())) {
    ADD_FAILURE() << "not a PNG: " << image.message;
    return p;
  }
  image.format = PNG_FORMAT_RGB;
  p.Width = image.width;
  p.Height = image.height;
  p.Rgb.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, p.Rgb.data(), 0, nullptr)) << image.message;
  return p;
}

class PngTest : public ::testing::Test {
 protected:
  zoxel::testing::ScratchDir scratch_{"zoxel_png"};
  std::string Put(const std::vector<uint8_t>& bytes) {
    std::string p = (dir_ / "in.bin").string();
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  std::string Out() const { return (dir_ / "out.png").string(); }
  fs::path dir_ = scratch_.path();
};

const std::array<uint8_t, 768> kColours = palette::ScaledHeadingPalette();

// Every pixel of the picture against the glyph and the colours of its cell,
// worked out here from the font's rows: in a 9-dot cell the ninth column
// repeats the eighth for 0xC0 to 0xDF and is background for the rest.
void ExpectCells(const Picture& p, const std::vector<uint8_t>& cells, int rows, const font::Font& f, int cellWidth) {
  const unsigned width = 80u * static_cast<unsigned>(cellWidth);
  ASSERT_EQ(p.Width, width);
  ASSERT_EQ(p.Height, static_cast<unsigned>(rows * f.Height));
  int wrong = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 80; ++c) {
      const uint8_t ch = cells[r * 160 + c * 2], at = cells[r * 160 + c * 2 + 1];
      const uint8_t* fg = &kColours[(at & 15) * 3];
      const uint8_t* bg = &kColours[((at >> 4) & 7) * 3];
      for (int y = 0; y < f.Height; ++y) {
        for (int x = 0; x < cellWidth; ++x) {
          const uint8_t bits = f.Glyphs[ch * f.Height + y];
          const bool set = x < 8 ? (bits & (0x80 >> x)) != 0 : (ch >= 0xC0 && ch <= 0xDF && (bits & 1));
          const uint8_t* want = set ? fg : bg;
          const uint8_t* px = &p.Rgb[((static_cast<unsigned>(r * f.Height + y)) * width + c * cellWidth + x) * 3];
          if (px[0] != want[0] || px[1] != want[1] || px[2] != want[2]) ++wrong;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

std::vector<uint8_t> AllCells(std::size_t n) {
  std::vector<uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i)  // every character, every attribute (blink included)
    b[i] = static_cast<uint8_t>(i % 2 ? i / 2 * 13 : i / 2);
  return b;
}

TEST_F(PngTest, DrawsTheScreenOfItsModeThroughItsFont) {
  struct Case {
    std::size_t Bytes;
    scrview::PngOptions Options;
    int Rows;  // text rows drawn
    const font::Font& Font;
  };
  const Case cases[] = {
      {160, {}, 1, font::kFont8x16},       {3999, {}, 24, font::kFont8x16},
      {4000, {}, 25, font::kFont8x16},     {7999, {}, 25, font::kFont8x16},  // still a 25-row image: its first 25 rows
      {8000, {}, 50, font::kFont8x8},                                        // a 50-row image: 640 x 400
      {8100, {}, 50, font::kFont8x8},      {8000, {25, 8}, 25, font::kFont8x16},
      {4000, {50, 8}, 25, font::kFont8x8}, {4000, {0, 9}, 25, font::kFont8x16},  // 9-dot cells: 720 x 400
      {8000, {0, 9}, 50, font::kFont8x8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.Bytes << " bytes, rows " << k.Options.Rows << ", cell "
                                      << k.Options.CellWidth);
    const std::vector<uint8_t> cells = AllCells(k.Bytes);
    ASSERT_EQ(scrview::WriteScreenPng(Out(), Put(cells), k.Options), 0);
    ExpectCells(Decode(Out()), cells, k.Rows, k.Font, k.Options.CellWidth);
  }
}

TEST_F(PngTest, KnownCellsHaveKnownPixels) {
  std::vector<uint8_t> cells(4000, 0);
  cells[0] = 0xDB;  // full block, yellow on blue: all yellow
  cells[1] = 0x1E;
  cells[2] = ' ';  // blank, yellow on blue: all blue
  cells[3] = 0x1E;
  cells[4] = 0xDB;  // blinking: drawn in its foreground colour
  cells[5] = 0x9E;
  cells[6] = 0xC4;  // a line, whose ninth column continues it
  cells[7] = 0x1E;
  cells[8] = 'M';  // a letter, whose ninth column is background
  cells[9] = 0x1E;
  for (const scrview::PngOptions& options : {scrview::PngOptions{}, scrview::PngOptions{0, 9}}) {
    const int w = options.CellWidth;
    ASSERT_EQ(scrview::WriteScreenPng(Out(), Put(cells), options), 0);
    Picture p = Decode(Out());
    auto at = [&](int x, int y) {
      const uint8_t* px = &p.Rgb[(static_cast<unsigned>(y) * p.Width + static_cast<unsigned>(x)) * 3];
      return (px[0] << 16) | (px[1] << 8) | px[2];
    };
    EXPECT_EQ(at(3, 7), 0xFCFC54);
    EXPECT_EQ(at(w + 3, 7), 0x0000A8);
    EXPECT_EQ(at(2 * w + 3, 15), 0xFCFC54);
    EXPECT_EQ(at(static_cast<int>(p.Width) - 1, 399), 0x000000);
    // The line's row 7 runs through every column of its cell; the letter
    // leaves its last column blank in either width.
    for (int x = 0; x < w; ++x) EXPECT_EQ(at(3 * w + x, 7), 0xFCFC54) << x;
    for (int y = 0; y < 16; ++y) EXPECT_EQ(at(4 * w + w - 1, y), 0x0000A8) << y;
  }
}

TEST_F(PngTest, ImagesWithoutAFullRowWriteNoPicture) {
  for (std::size_t n : {0u, 1u, 159u}) {
    std::string in = Put(std::vector<uint8_t>(n, 'x'));
    try {
      scrview::WriteScreenPng(Out(), in);
      ADD_FAILURE() << n;
    } catch (const rt::Halt& h) {
      EXPECT_EQ(h.Code, 1);
      EXPECT_TRUE(h.Message.empty()) << h.Message;
      EXPECT_THAT(h.Detail, ::testing::HasSubstr(in + ": " + std::to_string(n) + " bytes hold no full text row"));
    }
    EXPECT_FALSE(fs::exists(Out()));
  }
}

TEST_F(PngTest, UnwritableOutputIsARunTimeError) {
  const std::string in = Put(AllCells(4000));
  try {
    scrview::WriteScreenPng((dir_ / "missing" / "out.png").string(), in);
    ADD_FAILURE();
  } catch (const rt::RuntimeError& e) { EXPECT_EQ(e.Code, 3); }
}

TEST_F(PngTest, EveryFailedWriteKeepsTheEarlierPictureAndLeavesNothingBeside) {
  const std::string in = Put(AllCells(4000));
  zoxel::testing::WriteFile(Out(), "earlier");
  for (const auto& fault : zoxel::testing::EveryFault({.Writes = 1, .Fsyncs = 1, .Closes = 1, .Renames = 1})) {
    fault.Arm();
    try {
      scrview::WriteScreenPng(Out(), in);
      ADD_FAILURE() << fault.What;
    } catch (const rt::RuntimeError& e) { EXPECT_EQ(e.Code, 101) << fault.What; }
    rt::faults::Reset();
    EXPECT_EQ(zoxel::testing::ReadFile(Out()), "earlier") << fault.What;
    EXPECT_EQ(zoxel::testing::Listing(dir_), (std::set<std::string>{"in.bin", "out.png"})) << fault.What;
  }
}

TEST_F(PngTest, ALinkAtTheOutputNameIsReplacedNotWrittenThrough) {
  const std::string in = Put(AllCells(4000));
  zoxel::testing::ScratchDir elsewhere{"zoxel_png_target"};
  zoxel::testing::WriteFile(elsewhere.File("target"), "not ours");
  fs::create_symlink(elsewhere.File("target"), Out());
  ASSERT_EQ(scrview::WriteScreenPng(Out(), in), 0);
  EXPECT_FALSE(fs::is_symlink(Out()));
  EXPECT_EQ(zoxel::testing::ReadFile(Out()).substr(1, 3), "PNG");
  EXPECT_EQ(zoxel::testing::ReadFile(elsewhere.File("target")), "not ours");
}

TEST_F(PngTest, AFailingEncoderThrowsAndFreesItsImage) {
  // libpng refuses a picture without rows; the sanitizer build sees a leak.
  EXPECT_THROW(scrview::EncodeScreenPng({}, 0, scrview::ScreenStyle(25, 8)), std::runtime_error);
}

TEST_F(PngTest, AKillAtAnyCallIsRepairedByTheNextRun) {
  const std::string in = Put(AllCells(4000));
  zoxel::testing::ExpectEveryKillRepaired([&] { return scrview::WriteScreenPng(Out(), in); },
                                          [&] { zoxel::testing::WriteFile(Out(), "earlier"); }, {Out()}, dir_);
}

}  // namespace
