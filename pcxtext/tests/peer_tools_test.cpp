// PCX files written by independent tools (netpbm's ppmtopcx, ImageMagick's
// convert) load to the pixels that netpbm's own reader gives.
#include <gtest/gtest.h>

#include <random>

#include "pcxtext/pcx_reader.h"
#include "pcxtext/tests/pcx_fixture.h"
#include "platform/scripted_host.h"

namespace pcxtext {
namespace {

using test::Bytes;

// A picture of at most 200 colours with runs of many lengths.
Bytes MakePpm(int w, int h) {
  // The seed comes from the size, so each size has its own picture, the same on every run.
  std::mt19937 rng(static_cast<uint32_t>(w * 1000 + h));
  // With at most 200 colours the picture fits a 256-colour palette without loss, and exact
  // comparison is possible.
  std::vector<std::array<uint8_t, 3>> colours(200);
  for (auto& c : colours)
    for (auto& v : c) v = static_cast<uint8_t>(rng());
  std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  Bytes out(head.begin(), head.end());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Row 0 changes at each pixel, and from row 63 on the runs can pass the 63 pixels that one
      // PCX count holds.
      int run = 1 + (y % 70);
      // Neighbouring runs are 7 entries apart. At x = 10, y = 4 the run is 5 long and the entry is
      // 2 * 7 + 52 = 66.
      const auto& c = colours[static_cast<std::size_t>((x / run * 7 + y * 13) % 200)];
      out.insert(out.end(), c.begin(), c.end());
    }
  return out;
}

struct Peer {
  const char* Name;
  const char* Tool;     // the command that must exist
  const char* Command;  // writes out.pcx from in.ppm
};

// Both commands ask for a palette file explicitly, as a tiny picture could otherwise be stored
// with fewer bits. The names become part of the test names, so they must stay letters, digits or
// underscores.
const Peer kPeers[] = {
    {"ppmtopcx", "ppmtopcx", "ppmtopcx -8bit in.ppm > out.pcx 2>/dev/null"},
    {"convert", "convert", "convert in.ppm -type Palette PCX:out.pcx"},
};

class PeerToolsTest : public ::testing::TestWithParam<Peer> {
 protected:
  // The commands use bare file names, which resolve in this folder.
  test::ScratchDir dir;
};

TEST_P(PeerToolsTest, PixelsEqualTheNetpbmReader) {
  const Peer& peer = GetParam();
  if (!test::HaveCommand(peer.Tool) || !test::HaveCommand("pcxtoppm"))
    GTEST_SKIP() << peer.Tool << " or pcxtoppm is not installed";
  // The sizes cover an exact fit, one column or one row too many, both sides too large, and odd
  // widths, whose stored rows may be padded.
  const std::pair<int, int> sizes[] = {{320, 200}, {37, 23}, {321, 17}, {1, 1}, {333, 211}, {99, 201}, {2, 3}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    test::WriteBytes("in.ppm", MakePpm(w, h));
    ASSERT_EQ(test::Shell(peer.Command), 0);
    ASSERT_EQ(test::Shell("pcxtoppm out.pcx > back.ppm 2>/dev/null"), 0);
    test::RgbPicture ref;
    ASSERT_TRUE(test::ParsePnm(test::ReadBytes("back.ppm"), ref));
    ASSERT_EQ(ref.Width, w);
    ASSERT_EQ(ref.Height, h);

    // A new machine for each size keeps pixels of the previous picture out of the area around a
    // smaller one.
    pc::ScriptedHost host{""};
    pc::Machine m{host};
    m.SetVideoMode(0x13);
    PcxPalette palette{};
    ASSERT_EQ(ReadPcx(m, "out.pcx", palette), PcxFault::kNone);
    int mismatches = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        // Colours are compared, not indices, because each tool may order its palette in its own
        // way.
        const Rgb& got = palette[m.Frame[static_cast<std::size_t>(y * 320 + x)]];
        for (std::size_t c = 0; c < 3; ++c) {
          uint8_t want = 0;
          // The reference has 8 bits per component and the loaded palette 6, so 255 is compared as
          // 63.
          if (x < w && y < h) want = static_cast<uint8_t>(ref.Rgb[static_cast<std::size_t>((y * w + x) * 3) + c] >> 2);
          else want = palette[0][c];  // outside the picture: index 0
          // All mismatches are counted, but only the first four are printed.
          if (got[c] != want && ++mismatches < 5) ADD_FAILURE() << "pixel " << x << "," << y;
        }
      }
    EXPECT_EQ(mismatches, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, PeerToolsTest, ::testing::ValuesIn(kPeers),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PeerTrueColourTest, TwentyFourBitFileIsNot256Colours) {
  if (!test::HaveCommand("convert")) GTEST_SKIP() << "convert is not installed";
  test::ScratchDir dir;
  test::WriteBytes("in.ppm", MakePpm(37, 23));
  ASSERT_EQ(test::Shell("convert in.ppm -type TrueColor PCX:out.pcx"), 0);
  // Makes sure the tool really wrote a true-colour file; otherwise the refusal below would prove
  // nothing about planes.
  ASSERT_EQ(test::ReadBytes("out.pcx").at(65), 3);  // three planes of 8 bits
  pc::ScriptedHost host{""};
  pc::Machine m{host};
  PcxPalette palette{};
  EXPECT_EQ(ReadPcx(m, "out.pcx", palette), PcxFault::kNot256Colours);
}

}  // namespace
}  // namespace pcxtext
