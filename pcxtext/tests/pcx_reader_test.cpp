#include "pcxtext/pcx_reader.h"
#include "pcxtext/picture_loader.h"

#include <gtest/gtest.h>

#include "pcxtext/tests/pcx_fixture.h"
#include "platform/console.h"
#include "platform/scripted_host.h"

namespace pcxtext {
namespace {

using test::Bytes;

// A pattern that differs from pixel to pixel and row to row.
Bytes Pattern(int w, int h) {
  Bytes px(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<std::size_t>(y * w + x)] = static_cast<uint8_t>((x * 3 + y * 7) & 255);
  return px;
}

class PcxReaderTest : public ::testing::Test {
 protected:
  // Loads `bytes` through ReadPcx after the mode switch, as the program does.
  PcxFault Load(const Bytes& bytes) {
    test::WriteBytes("pic.pcx", bytes);
    m.SetVideoMode(0x13);
    return ReadPcx(m, "pic.pcx", palette);
  }
  // The top left w x h corner of the graphics screen.
  Bytes Screen(int w, int h) const {
    Bytes out;
    for (int y = 0; y < h; ++y) out.insert(out.end(), m.Frame.begin() + y * 320, m.Frame.begin() + y * 320 + w);
    return out;
  }
  Bytes Crop(const Bytes& px, int w, int cw, int ch) const {
    Bytes out;
    for (int y = 0; y < ch; ++y) out.insert(out.end(), px.begin() + y * w, px.begin() + y * w + cw);
    return out;
  }

  test::ScratchDir dir;
  pc::ScriptedHost host{""};
  pc::Machine m{host};
  PcxPalette palette{};
};

TEST_F(PcxReaderTest, FullPicturePaletteAndColourRegisters) {
  auto pal = test::RampPalette();
  Bytes px = Pattern(320, 200);
  ASSERT_EQ(Load(test::PicturePcx(px, 320, 200, pal)), PcxFault::kNone);
  EXPECT_EQ(Bytes(m.Frame.begin(), m.Frame.end()), px);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      uint8_t want = static_cast<uint8_t>(pal[static_cast<std::size_t>(i * 3 + c)] >> 2);
      ASSERT_EQ(palette[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)], want) << i;
      ASSERT_EQ(m.Dac[static_cast<std::size_t>(i * 3 + c)], want) << i;
    }
  }
}

TEST_F(PcxReaderTest, SmallerPictureLeavesTheRestBlackAndLargerIsClipped) {
  Bytes small = Pattern(37, 23);
  ASSERT_EQ(Load(test::PicturePcx(small, 37, 23, test::RampPalette())), PcxFault::kNone);
  EXPECT_EQ(Screen(37, 23), small);
  Bytes rest;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (x >= 37 || y >= 23) rest.push_back(m.Frame[static_cast<std::size_t>(y * 320 + x)]);
  EXPECT_EQ(rest, Bytes(rest.size(), 0));

  Bytes big = Pattern(333, 211);
  ASSERT_EQ(Load(test::PicturePcx(big, 333, 211, test::RampPalette())), PcxFault::kNone);
  EXPECT_EQ(Screen(320, 200), Crop(big, 333, 320, 200));
}

// Raw pixel data of a 320-wide picture, decoded into the first rows.
struct RawCase {
  const char* Name;
  uint16_t Width, BytesPerLine;
  Bytes Data;
  Bytes FirstPixels;  // the screen's first rows, `width` pixels each, row after row
};

class RawDataTest : public PcxReaderTest, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawDataTest, Decodes) {
  const RawCase& c = GetParam();
  test::PcxParts p;
  p.Xmax = static_cast<uint16_t>(c.Width - 1);
  p.Ymax = 9;
  p.BytesPerLine = c.BytesPerLine;
  p.Data = c.Data;
  ASSERT_EQ(Load(test::PcxBytes(p)), PcxFault::kNone);
  int rows = static_cast<int>(c.FirstPixels.size()) / c.Width;
  EXPECT_EQ(Screen(c.Width, rows), c.FirstPixels);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RawDataTest,
    ::testing::Values(
        // A count of 0 is no run: the byte after it is a new count or pixel.
        RawCase{"ZeroRun", 4, 4, {0xC0, 0x05, 0xC0, 0xC3, 0x09}, {5, 9, 9, 9}},
        // Rows padded to the bytes per line: the padding is dropped, no shear.
        RawCase{"PaddedRows", 3, 4, {1, 2, 3, 0x0E, 4, 5, 6, 0x0E, 7, 8, 9, 0x0E}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // A run over a row end goes on in the next row.
        RawCase{"RunOverRowEnd", 4, 4, {0xC6, 3, 1, 2}, {3, 3, 3, 3, 3, 3, 1, 2}},
        // ... also over the padding, which it fills unseen.
        RawCase{"RunOverPadding", 3, 4, {0xC5, 3, 7, 9}, {3, 3, 3, 3, 7, 9}},
        // Bytes per line below the width, or 0: the width counts.
        RawCase{"BytesPerLineTooSmall", 3, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        RawCase{"BytesPerLineZero", 3, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PcxReaderTest, RunCountAtTheEndOfABlockAppliesToTheNextBlock) {
  Bytes data(2047, 0x11);  // row 0 to row 6, column 126
  data.push_back(0xC5);    // the last byte of the first 2048-byte block
  data.push_back(0x22);
  data.push_back(0x33);
  test::PcxParts p;
  p.Xmax = 319;
  p.Ymax = 199;
  p.BytesPerLine = 320;
  p.Data = data;
  ASSERT_EQ(Load(test::PcxBytes(p)), PcxFault::kNone);
  const uint8_t* at = m.Frame.data() + 2047;
  EXPECT_EQ(at[-1], 0x11);
  EXPECT_EQ(Bytes(at, at + 6), (Bytes{0x22, 0x22, 0x22, 0x22, 0x22, 0x33}));
}

TEST_F(PcxReaderTest, OddHeadersDecodeWithoutHarm) {
  struct Odd {
    uint16_t Xmin, Xmax, Ymin, Ymax;
  };
  // Widths and heights of 0 and 65535, Xmax below Xmin.
  const Odd odd[] = {{0, 65535, 0, 9}, {0, 65534, 0, 9}, {0, 9, 0, 65535},    {0, 9, 0, 65534},
                     {10, 2, 0, 9},    {0, 9, 10, 2},    {65535, 0, 65535, 0}};
  Bytes data;
  for (int i = 0; i < 5000; ++i) data.push_back(static_cast<uint8_t>((i * 37) & 255));
  data.push_back(0xC9);  // a run count as the last data byte
  for (const Odd& o : odd) {
    test::PcxParts p;
    p.Xmin = o.Xmin;
    p.Xmax = o.Xmax;
    p.Ymin = o.Ymin;
    p.Ymax = o.Ymax;
    p.BytesPerLine = 0xFFFF;
    p.Data = data;
    EXPECT_EQ(Load(test::PcxBytes(p)), PcxFault::kNone) << o.Xmin << " " << o.Xmax;
  }
  // Height 0 draws nothing.
  test::PcxParts p;
  p.Xmax = 9;
  p.Ymin = 5;
  p.Ymax = 4;
  p.Data = Bytes(100, 7);
  ASSERT_EQ(Load(test::PcxBytes(p)), PcxFault::kNone);
  EXPECT_EQ(m.Frame[0], 0);
}

// Pixel data that end before the rows are complete: the decoder reads on
// through the marker and the palette to the end of the file.
TEST_F(PcxReaderTest, AShortFileDecodesIntoItsPaletteBytes) {
  test::PcxParts p;
  p.Xmax = 3;
  p.Ymax = 9;
  p.Data = {1, 2, 3};
  for (std::size_t i = 0; i < p.Palette.size(); ++i) p.Palette[i] = static_cast<uint8_t>((i * 5) % 0xC0);
  ASSERT_EQ(Load(test::PcxBytes(p)), PcxFault::kNone);
  Bytes want = {1, 2, 3, 12};
  want.insert(want.end(), p.Palette.begin(), p.Palette.begin() + 36);
  EXPECT_EQ(Screen(4, 10), want);
}

TEST_F(PcxReaderTest, PaletteIsTheLastBytesWhateverPrecedesThem) {
  test::PcxParts p;
  p.Xmax = 1;
  p.Ymax = 0;
  p.Data = {1, 2};
  Bytes file = test::PcxBytes(p);
  file[file.size() - 769] = 0x55;  // no marker
  for (std::size_t i = file.size() - 768; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 13);
  ASSERT_EQ(Load(file), PcxFault::kNone);
  EXPECT_EQ(palette[255][2], static_cast<uint8_t>(((file.size() - 1) * 13 & 255) >> 2));
}

// The fatal-error screen and exit code of each bad file.
struct BadFile {
  const char* Name;
  pcxtext::test::Bytes Bytes;  // empty with `NoFile` or `Folder` set
  std::string Message;
  bool NoFile = false, Folder = false;
};

// A file of other colours: the message, then what to give instead.
const std::string kNot256Screen = std::string(kMsgNot256) +
                                  "\nGive a PNG or JPEG picture instead, or make a 256-colour PCX with ImageMagick:\n"
                                  "  convert pic.pcx -colors 256 new.pcx";

Bytes Header(uint8_t manufacturer, uint8_t bpp, uint8_t planes, std::size_t size) {
  Bytes b(size, 0);
  if (size > 0) b[0] = manufacturer;
  if (size > 3) b[3] = bpp;
  if (size > 65) b[65] = planes;
  return b;
}

class BadFileTest : public PcxReaderTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, ShowsItsMessageAndEndsWithOne) {
  const BadFile& c = GetParam();
  if (c.Folder) std::filesystem::create_directory("pic.pcx");
  else if (!c.NoFile) test::WriteBytes("pic.pcx", c.Bytes);
  pc::Outcome o = pc::RunOn(m,
                            [](pc::Machine& mm, const std::vector<std::string>&) {
                              PcxPalette pal;
                              mm.SetVideoMode(0x13);
                              LoadPictureOrExit(mm, "pic.pcx", pal, false);
                              return 0;
                            },
                            {"pcxtext"});
  EXPECT_EQ(o.ExitCode, 1);
  EXPECT_EQ(m.Mode, 3);
  EXPECT_EQ(host.Bells, 1);
  std::string want = "\n";
  want += con::ToUtf8(TitleBanner());
  want += "\n\n";
  want += c.Message;
  want += "\n";
  EXPECT_EQ(pc::ScreenText(m), want);
  EXPECT_EQ(m.Text[3 * 160 + 1], 12);  // the message in light red
  EXPECT_EQ(m.TextAttr, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, BadFileTest,
    ::testing::Values(BadFile{"Missing", {}, std::string(kMsgCannotOpen), true},
                      BadFile{"Folder", {}, std::string(kMsgCannotOpen), false, true},
                      BadFile{"Empty", {}, std::string(kMsgCannotOpen)},
                      BadFile{"ShortHeader", Header(10, 8, 1, 127), std::string(kMsgCannotOpen)},
                      BadFile{"ShortHeaderNotPcx", Header(0, 8, 1, 127), std::string(kMsgCannotOpen)},
                      BadFile{"HeaderOnly", Header(10, 8, 1, 128), std::string(kMsgCannotOpen)},
                      BadFile{"NoRoomForPalette", Header(10, 8, 1, 128 + 767), std::string(kMsgCannotOpen)},
                      BadFile{"NotPcx", Header(11, 8, 1, 1000), std::string(kMsgNotPcx)},
                      BadFile{"NotPcxComesFirst", Header(11, 4, 1, 1000), std::string(kMsgNotPcx)},
                      BadFile{"FourBits", Header(10, 4, 1, 1000), kNot256Screen},
                      BadFile{"ThreePlanes", Header(10, 8, 3, 1000), kNot256Screen},
                      BadFile{"HeaderTestsBeforeSize", Header(10, 1, 1, 200), kNot256Screen}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PcxReaderTest, ErrorScreenLayout) {
  pc::Outcome o = pc::RunOn(
      m, [](pc::Machine& mm, const std::vector<std::string>&) -> int { ShowErrorAndExit(mm, "ERROR: test", 2); },
      {"pcxtext"});
  EXPECT_EQ(o.ExitCode, 2);
  EXPECT_EQ(pc::ScreenText(m),
            "\nPCX to text-mode art 1.0  \u00B7\u2219\u00B7  (c) 2026 Zoxel tools team\n\nERROR: test\n");
  EXPECT_EQ(m.Text[160 + 1], 15);
  EXPECT_EQ(m.CursorY, 5);
}

}  // namespace
}  // namespace pcxtext

namespace pcxtext {
namespace {

// The committed sample is a whole 320 x 200 picture, and its script still
// draws exactly it.
TEST(SamplePictureTest, LoadsAndMatchesItsScript) {
  const std::string source = ZOXEL_SOURCE_DIR;
  pc::ScriptedHost host{""};
  pc::Machine m{host};
  m.SetVideoMode(0x13);
  PcxPalette palette{};
  ASSERT_EQ(ReadPcx(m, source + "/samples/sample.pcx", palette), PcxFault::kNone);
  EXPECT_EQ(m.Frame[199 * 320 + 319], 207);  // the sea's darkest row reaches the corner
  if (!test::HaveCommand("python3")) GTEST_SKIP() << "python3 is not installed";
  test::ScratchDir dir;
  ASSERT_EQ(test::Shell("python3 " + source + "/tools/make_sample_pcx.py again.pcx"), 0);
  EXPECT_EQ(test::ReadBytes("again.pcx"), test::ReadBytes(source + "/samples/sample.pcx"));
}

}  // namespace
}  // namespace pcxtext
