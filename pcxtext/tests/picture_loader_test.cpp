// Pictures of today: PNG and JPEG files of every kind against ImageMagick's
// reading of the same files, the sample's PCX against a PNG of it, --fit
// against ImageMagick's scaling, and the messages of broken files.
#include "pcxtext/picture_loader.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "pcxtext/batch.h"
#include "pcxtext/picture_fit.h"
#include "pcxtext/tests/pcx_fixture.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "testing/console_run.h"

namespace pcxtext {
namespace {

using test::Bytes;
using Args = std::vector<std::string>;

const std::string kSamplePcx = ZOXEL_SOURCE_DIR "/samples/sample.pcx";

// The screen a picture is loaded onto, as 8-bit RGB (the registers' 6 bits
// widened back), or the message.
struct Loaded {
  RgbImage Screen;
  std::string Why;
};

Loaded Load(const std::string& name, bool fit = false) {
  pc::ScriptedHost host{""};
  pc::Machine m{host};
  m.SetVideoMode(0x13);
  PcxPalette palette{};
  zoxel::Outcome<PictureSize> o = LoadPicture(m, name, palette, {.Fit = fit});
  if (!o) return {{}, o.Why()};
  Loaded l{{pc::kGfxWidth, pc::kGfxHeight, Bytes(64000 * 3), {}}, {}};
  for (std::size_t i = 0; i < 64000; ++i)
    for (std::size_t c = 0; c < 3; ++c) l.Screen.Rgb[i * 3 + c] = static_cast<uint8_t>(palette[m.Frame[i]][c] << 2);
  return l;
}

// ImageMagick's own reading of `command`'s picture (a convert line up to its
// output), as a 320 x 200 RGB screen.
RgbImage Peer(const std::string& command) {
  EXPECT_EQ(test::Shell(command + " -depth 8 peer.ppm"), 0) << command;
  test::RgbPicture p;
  EXPECT_TRUE(test::ParsePnm(test::ReadBytes("peer.ppm"), p));
  RgbImage screen{pc::kGfxWidth, pc::kGfxHeight, Bytes(64000 * 3, 0), {}};
  for (int y = 0; y < std::min(p.Height, 200); ++y)
    for (int x = 0; x < std::min(p.Width, 320); ++x)
      for (int c = 0; c < 3; ++c)
        screen.Rgb[static_cast<std::size_t>((y * 320 + x) * 3 + c)] =
            static_cast<uint8_t>(p.Rgb[static_cast<std::size_t>((y * p.Width + x) * 3 + c)] & 0xFC);
  return screen;
}

// The mean difference of the components over the rows from `top` to
// `bottom`, taken between the averages of blocks of 4 x 4 pixels: the
// dithering onto 256 colours moves single pixels, not what a block shows.
double MeanDifference(const RgbImage& a, const RgbImage& b, int top = 0, int bottom = 200) {
  double sum = 0;
  int blocks = 0;
  for (int by = top; by + 4 <= bottom; by += 4)
    for (int bx = 0; bx < 320; bx += 4, ++blocks)
      for (std::size_t c = 0; c < 3; ++c) {
        int da = 0, db = 0;
        for (int y = by; y < by + 4; ++y)
          for (int x = bx; x < bx + 4; ++x) {
            const std::size_t i = static_cast<std::size_t>((y * 320 + x) * 3) + c;
            da += a.Rgb[i];
            db += b.Rgb[i];
          }
        sum += std::abs(da - db) / 16.0;
      }
  return sum / (blocks * 3);
}

bool RowsBlack(const RgbImage& s, int top, int bottom) {
  for (std::size_t i = static_cast<std::size_t>(top) * 960; i < static_cast<std::size_t>(bottom) * 960; ++i)
    if (s.Rgb[i] != 0) return false;
  return true;
}

// The sample's PCX as an 8-bit palette PNG with the same palette.
void WriteSampleAsPng(const std::string& name) {
  pc::ScriptedHost host{""};
  pc::Machine m{host};
  m.SetVideoMode(0x13);
  PcxPalette palette{};
  ASSERT_EQ(ReadPcx(m, kSamplePcx, palette), PcxFault::kNone);
  const Bytes file = test::ReadBytes(kSamplePcx);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 320;
  image.height = 200;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  ASSERT_TRUE(png_image_write_to_file(&image, name.c_str(), 0, m.Frame.data(), 320, file.data() + file.size() - 768));
}

class PictureTest : public ::testing::Test {
 protected:
  int Batch(Args options) {
    options.insert(options.begin(), "pcxtext");
    return rt::RunMain([&] { return RunBatch(options); });
  }
  void NeedConvert() {
    if (!test::HaveCommand("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  test::ScratchDir dir;
  zoxel::testing::ConsoleCapture capture;
  std::string& console = capture.Text;
};

TEST_F(PictureTest, PngOfTheSampleWritesTheSameScreenAsItsPcx) {
  WriteSampleAsPng("sample.png");
  const Args views[] = {{}, {"--zoom", "4"}, {"--rows", "25", "--at", "100,60"}, {"--fit"}};
  for (const Args& view : views) {
    Args pcx{"--save", "pcx"}, png{"--save", "png"};
    pcx.insert(pcx.end(), view.begin(), view.end());
    png.insert(png.end(), view.begin(), view.end());
    pcx.push_back(kSamplePcx);
    png.push_back("sample.png");
    ASSERT_EQ(Batch(pcx), 0) << console;
    ASSERT_EQ(Batch(png), 0) << console;
    EXPECT_EQ(test::ReadBytes("pcx.BIN"), test::ReadBytes("png.BIN")) << view.size();
  }
  EXPECT_EQ(console, "");
}

// A picture of soft colours with edges, 400 x 300: more than 256 colours,
// larger than the screen.
struct Kind {
  const char* Name;
  std::string Make;  // convert options from photo.ppm to the file
  std::string File;
};

TEST_F(PictureTest, EveryKindOfPngAndJpegReadsAsImageMagickReadsIt) {
  NeedConvert();
  ASSERT_EQ(test::Shell("convert -size 400x300 -seed 7 plasma:fractal -blur 0x2 photo.ppm"), 0);
  const Kind kinds[] = {
      {"truecolour PNG", "", "p.png"},
      {"16-bit PNG", "-depth 16", "p16.png"},
      {"grey PNG", "-colorspace Gray", "g.png"},
      {"interlaced PNG", "-interlace PNG", "i.png"},
      {"PNG with alpha over black", "-alpha set -channel A -fx 'i/w' +channel", "a.png"},
      {"palette PNG", "-colors 200 PNG8:", "pal.png"},
      {"JPEG", "-quality 90", "p.jpg"},
      {"progressive JPEG", "-interlace JPEG", "prog.jpg"},
      {"grey JPEG", "-colorspace Gray", "g.jpg"},
      {"CMYK JPEG", "-colorspace CMYK", "cmyk.jpg"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.Name);
    std::string out = k.File;
    std::string make = k.Make;
    if (make.ends_with(":")) {  // a format prefix goes before the name
      out = make.substr(make.rfind(' ') + 1) + k.File;
      make = make.substr(0, make.rfind(' '));
    }
    ASSERT_EQ(test::Shell("convert photo.ppm " + make + " " + out), 0);
    Loaded ours = Load(k.File);
    ASSERT_EQ(ours.Why, "");
    const RgbImage peer = Peer("convert " + k.File + " -background black -flatten -colorspace sRGB");
    EXPECT_LT(MeanDifference(ours.Screen, peer), 4.0);
    EXPECT_FALSE(RowsBlack(ours.Screen, 100, 200));
    // The batch run goes through too, with the line about the larger picture.
    console.clear();
    ASSERT_EQ(Batch({"--save", "out", k.File}), 0) << console;
    EXPECT_EQ(test::ReadBytes("out.BIN").size(), 8000u);
    EXPECT_EQ(console, k.File +
                           ": 400 x 300 pixels, larger than the 320 x 200 screen: only its top left corner is "
                           "shown; --fit scales the whole picture into the screen.\n");
  }
}

TEST(FitBoxTest, ShapeKeptAsTheFourToThreeScreenShowsIt) {
  const struct {
    uint32_t W, H;
    int BoxW, BoxH;
  } cases[] = {
      {4000, 3000, 320, 200}, {640, 480, 320, 200}, {800, 530, 320, 177}, {1000, 1000, 240, 200},
      {100, 1000, 24, 200},   {2000, 10, 320, 1},   {160, 120, 320, 200}, {320, 200, 320, 167},
  };
  for (const auto& c : cases) {
    const Box b = FitBox(c.W, c.H);
    EXPECT_EQ(b.Width, c.BoxW) << c.W << " x " << c.H;
    EXPECT_EQ(b.Height, c.BoxH) << c.W << " x " << c.H;
  }
}

TEST_F(PictureTest, FitKeepsAllOfTheLargePictureInView) {
  NeedConvert();
  ASSERT_EQ(test::Shell("convert -size 800x530 -seed 3 plasma:fractal -blur 0x3 wide.png"), 0);
  Loaded ours = Load("wide.png", true);
  ASSERT_EQ(ours.Why, "");
  // 800 x 530 shown 4:3 is 320 x 177 screen pixels, rows 11 to 187.
  const RgbImage peer =
      Peer("convert wide.png -filter Lanczos -resize '320x177!' -background black -gravity center -extent 320x200");
  EXPECT_TRUE(RowsBlack(ours.Screen, 0, 11));
  EXPECT_TRUE(RowsBlack(ours.Screen, 188, 200));
  EXPECT_FALSE(RowsBlack(ours.Screen, 11, 12));
  EXPECT_FALSE(RowsBlack(ours.Screen, 187, 188));
  EXPECT_LT(MeanDifference(ours.Screen, peer, 11, 188), 4.0);

  // The view of --save --fit is the whole screen: every 4th pixel, the black
  // bands in its top three and bottom three rows of cells.
  ASSERT_EQ(Batch({"--save", "fit", "--fit", "wide.png"}), 0) << console;
  EXPECT_EQ(console, "");
  ASSERT_EQ(Batch({"--save", "fit4", "--zoom", "4", "--fit", "wide.png"}), 0);
  const Bytes fit = test::ReadBytes("fit.BIN");
  EXPECT_EQ(fit, test::ReadBytes("fit4.BIN"));
  const Bytes black{0xB0, 0x00};  // the cell of black
  for (int row : {0, 2, 47, 49}) EXPECT_EQ(Bytes(fit.begin() + row * 160, fit.begin() + row * 160 + 2), black) << row;
  for (int row : {3, 46}) EXPECT_NE(Bytes(fit.begin() + row * 160, fit.begin() + row * 160 + 2), black) << row;

  // Without --fit, a line says the picture is cut, its name in its own letters.
  std::filesystem::copy_file("wide.png", "široký.png");
  ASSERT_EQ(Batch({"--save", "cut", "široký.png"}), 0) << console;
  EXPECT_EQ(console.rfind("široký.png: 800 x 530 pixels, larger than the 320 x 200 screen", 0), 0u) << console;

  // The viewer with --fit saves the same view.
  pc::ScriptedHost host("key x\nkey x\nkey s v enter\n");
  pc::Machine m(host);
  pc::RunOn(m, RunPcxText, {"pcxtext", "--fit", "wide.png"});
  EXPECT_EQ(test::ReadBytes("v.BIN"), fit);
}

TEST_F(PictureTest, BrokenPicturesEndWithTheirMessage) {
  NeedConvert();
  ASSERT_EQ(test::Shell("convert -size 64x48 gradient:red-blue g.png && convert g.png g.jpg && "
                        "convert g.png -type TrueColor PCX:t24.pcx && convert g.png g.gif"),
            0);
  Bytes png = test::ReadBytes("g.png"), jpg = test::ReadBytes("g.jpg");
  test::WriteBytes("cut.png", Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)));
  test::WriteBytes("cut.jpg", Bytes(jpg.begin(), jpg.begin() + 40));
  Bytes sig(png.begin(), png.begin() + 8);
  sig.resize(100, 0x55);
  test::WriteBytes("garbage.png", sig);
  const struct {
    const char* File;
    std::string Message;
  } cases[] = {
      {"cut.png", "cut.png: ERROR: Couldn't read the PNG picture: "},
      {"garbage.png", "garbage.png: ERROR: Couldn't read the PNG picture: "},
      {"cut.jpg", "cut.jpg: ERROR: Couldn't read the JPEG picture: "},
      {"t24.pcx",
       "t24.pcx: ERROR: This PCX-file is not a 256 color file!\nGive a PNG or JPEG picture instead, or make a "
       "256-colour PCX with ImageMagick:\n  convert t24.pcx -colors 256 new.pcx\n"},
      {"g.gif",
       "g.gif: ERROR: File seems to be no PCX-file!\nIt is a GIF picture: give a PNG or JPEG picture, or "
       "make one with:\n  convert g.gif new.png\n"},
  };
  for (const auto& c : cases) {
    console.clear();
    EXPECT_EQ(Batch({"--save", "out", c.File}), 1) << c.File;
    EXPECT_EQ(console.substr(0, c.Message.size()), c.Message);
  }
  EXPECT_FALSE(std::filesystem::exists("out.BIN"));
  // The 24-bit file made by ImageMagick's own line goes through.
  ASSERT_EQ(test::Shell("convert t24.pcx -colors 256 new.pcx"), 0);
  EXPECT_EQ(Batch({"--save", "out", "new.pcx"}), 0) << console;
}

TEST(FitCommandTest, FitAloneIsTheViewers) {
  EXPECT_FALSE(IsBatchCommand({"pcxtext", "--fit", "p.png"}));
  EXPECT_TRUE(IsBatchCommand({"pcxtext", "--fit", "--save", "a", "p.png"}));
  EXPECT_EQ(ParseBatchCommand({"pcxtext", "--fit", "--save", "a", "p.png"}).View.Step, 4);
  EXPECT_EQ(ParseBatchCommand({"pcxtext", "--save", "a", "--fit", "--zoom", "2", "p.png"}).View.Step, 2);
  EXPECT_TRUE(ParseBatchCommand({"pcxtext", "--save", "a", "--fit", "p.png"}).Fit);
}

}  // namespace
}  // namespace pcxtext
