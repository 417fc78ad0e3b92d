// The sample issue's export: its heading pictures, read back with giflib,
// are the marked cells drawn through the 8 x 16 font, pixel for pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/font.h"
#include "platform/runtime.h"
#include "testing/console_run.h"
#include "testing/giflib_reader.h"
#include "zox2htm/batch_export.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

using testing::ScratchDir;
using zoxel::testing::ReadWithGiflib;

const std::string kSamples = std::string(ZOXEL_SOURCE_DIR) + "/samples/";

// Rows first to last of the article, worked out here from the font's rows:
// set bits in the cell's foreground, the others in bits 4 to 7 of its
// attribute.
std::vector<uint8_t> Expected(const State& s, int first, int last) {
  std::vector<uint8_t> px;
  for (int r = first; r <= last; ++r)
    for (int y = 0; y < 16; ++y)
      for (int c = 0; c < 80; ++c) {
        const uint8_t ch = s.Row(r)[c * 2], attr = s.Row(r)[c * 2 + 1];
        for (int x = 0; x < 8; ++x)
          px.push_back((font::HeadingFont[ch * 16 + y] & (0x80 >> x)) ? attr & 15 : attr >> 4);
      }
  return px;
}

TEST(SampleHeadings, ArePicturesOfTheMarkedCellsThroughTheFont) {
  ScratchDir dir;
  State s;
  const zoxel::testing::ConsoleRun run = zoxel::testing::RunCaptured([&] {
    return RunBatchExport(s, {"zox2htm", "--export", "--mark", "1-7,10-12", kSamples + "zoxel6.txt",
                              kSamples + "zoxel6.dat", "$BEGIN", ""});
  });
  ASSERT_EQ(run.Code, 0) << run.Console;
  // The rows hold Czech letters (0x87 among them) and line characters.
  bool czech = false, line = false;
  for (int r = 1; r <= 12; ++r)
    for (int c = 0; c < 80; ++c) {
      czech |= s.Row(r)[c * 2] == 0x87;
      line |= s.Row(r)[c * 2] == 0xC4;
    }
  EXPECT_TRUE(czech && line);
  struct Picture {
    int First, Last;
  };
  int n = 1;
  for (const Picture& p : {Picture{1, 7}, Picture{10, 12}}) {
    const std::string name = s.BaseName + std::to_string(n++) + ".gif";
    SCOPED_TRACE(name);
    const zoxel::testing::GiflibPicture g = ReadWithGiflib(name);
    ASSERT_TRUE(g.Ok) << g.Error;
    EXPECT_EQ(g.Width, 640);
    EXPECT_EQ(g.Height, (p.Last - p.First + 1) * 16);
    EXPECT_TRUE(g.Pixels == Expected(s, p.First, p.Last));
  }
}

}  // namespace
}  // namespace zox2htm
