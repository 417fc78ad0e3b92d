/*
 * Checks the command-line batch mode by running RunBatch under RunMain and looking at the exit
 * code, the console text and the files left behind. The views it saves are compared byte for byte
 * with what the interactive viewer saves when a scripted host types the matching keys. Further
 * tests make the writing fail or be interrupted and check on the earlier output file. The fixture
 * gives each of its tests a fresh pic.pcx.
 */
#include "pcxtext/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "pcxtext/tests/pcx_fixture.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "testing/console_run.h"
#include "testing/crash.h"
#include "testing/fault_injection.h"

namespace pcxtext {
namespace {

using test::Bytes;
using Args = std::vector<std::string>;

// A scrambled 320 x 200 pattern, so that a view taken from the wrong place is unlikely to match.
// Each pixel is the low byte of the shifted product: pixel 0 is 0, pixel 1 is 187.
Bytes Picture() {
  Bytes px(64000);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  return px;
}

class BatchTest : public ::testing::Test {
 protected:
  // The members are constructed before SetUp runs, so the scratch directory exists by the time the
  // picture is written.
  void SetUp() override { test::WriteBytes("pic.pcx", test::PicturePcx(Picture(), 320, 200, test::RampPalette())); }

  int Batch(Args options) {
    Args args{"pcxtext"};
    args.insert(args.end(), options.begin(), options.end());
    return rt::RunMain([&] { return RunBatch(args); });
  }
  // The bytes the viewer saves as v.BIN after `keys`.
  Bytes ViewerSave(const std::string& keys) {
    pc::ScriptedHost host("key x\nkey x\n" + keys + "key s v enter\n");
    pc::Machine m(host);
    pc::RunOn(m, RunPcxText, {"pcxtext", "pic.pcx"});
    return test::ReadBytes("v.BIN");
  }

  test::ScratchDir dir;
  zoxel::testing::ConsoleCapture capture;  // the console of every run of the test
  // A reference into capture, so it must be declared after it.
  std::string& console = capture.Text;
};

std::string Repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "key " + key + "\n";
  return s;
}

// Name becomes part of the test's name, where googletest takes only letters, digits and
// underscores.
struct SameAsViewer {
  const char* Name;
  Args Options;      // between --save b and the file
  std::string Keys;  // the viewer's keys to the same view
};

class BatchViewTest : public BatchTest, public ::testing::WithParamInterface<SameAsViewer> {};

TEST_P(BatchViewTest, WritesWhatTheViewerSaves) {
  const SameAsViewer& c = GetParam();
  Args args{"--save", "b"};
  args.insert(args.end(), c.Options.begin(), c.Options.end());
  args.push_back("pic.pcx");
  ASSERT_EQ(Batch(args), 0) << console;
  EXPECT_EQ(console, "");
  Bytes batch = test::ReadBytes("b.BIN");
  EXPECT_EQ(batch, ViewerSave(c.Keys));
}

// One minus key stands for zoom 2, two for zoom 4, and space for 25 rows. In ZoomAndPlace two
// rights and one down reach 8,4, so a press moves by 4; in ClampedLowAndZoom4 six downs reach 48,
// 8 a press. ClampedHigh presses far more often than needed, so that both sides stop at the far
// edge, and the -5 must end at column 0, where the viewer starts.
INSTANTIATE_TEST_SUITE_P(
    Views, BatchViewTest,
    ::testing::Values(SameAsViewer{"Defaults", {}, ""},
                      SameAsViewer{"ZoomAndPlace", {"--zoom", "2", "--at", "8,4"}, "key - right right down\n"},
                      SameAsViewer{"ClampedHigh",
                                   {"--rows", "25", "--at", "9999,9999"},
                                   "key space\n" + Repeat("right", 130) + Repeat("down", 100)},
                      SameAsViewer{"ClampedLowAndZoom4",
                                   {"--at", "-5,48", "--zoom", "4", "--rows", "25"},
                                   "key - - space\n" + Repeat("down", 6)},
                      SameAsViewer{"Rows50Explicit", {"--rows", "50", "--zoom", "1"}, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// The position 40000,0 is refused outright, while the 9999,9999 of the view tests is accepted and
// clamped.
TEST_F(BatchTest, BadCommandLinesEndWithTwo) {
  const Args bad[] = {
      {"--save"},
      {"--save", "a"},
      {"--save", "", "pic.pcx"},
      {"--rows", "25", "pic.pcx"},
      {"--save", "a", "--rows", "30", "pic.pcx"},
      {"--save", "a", "--zoom", "3", "pic.pcx"},
      {"--save", "a", "--at", "5", "pic.pcx"},
      {"--save", "a", "--at", "x,1", "pic.pcx"},
      {"--save", "a", "--at", "1,", "pic.pcx"},
      {"--save", "a", "--at", "40000,0", "pic.pcx"},
      {"--save", "a", "--frame", "1", "pic.pcx"},
      {"--save", "a", "pic.pcx", "pic.pcx"},
  };
  for (const Args& args : bad) {
    // The console gathers the text of all runs, and the check below wants the error at its very
    // start.
    console.clear();
    EXPECT_EQ(Batch(args), 2) << args.size();
    EXPECT_EQ(console.rfind("ERROR: ", 0), 0u) << console;
    EXPECT_NE(console.find("Usage: PCXTEXT --save NAME"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists("a.BIN"));
}

TEST_F(BatchTest, BadFileAndRefusedNameEndWithOne) {
  EXPECT_EQ(Batch({"--save", "a", "none.pcx"}), 1);
  EXPECT_EQ(console, "none.pcx: ERROR: Couldn't find file or file is corrupt!\n");
  console.clear();
  EXPECT_EQ(Batch({"--save", "no/a", "pic.pcx"}), 1);
  // Only the start is compared, as the reason that follows the colon is not fixed here.
  EXPECT_EQ(console.rfind("ERROR: Couldn't create no/a.BIN: ", 0), 0u) << console;
}

TEST_F(BatchTest, EveryFailedWriteKeepsTheEarlierFileAndLeavesNothingBeside) {
  test::WriteBytes("b.BIN", Bytes{'o', 'l', 'd'});
  for (const auto& fault : zoxel::testing::EveryFault({.Writes = 1, .Fsyncs = 1, .Closes = 1, .Renames = 1})) {
    fault.Arm();
    EXPECT_EQ(Batch({"--save", "b", "pic.pcx"}), rt::kDiskWriteError) << fault.What;
    // Disarmed before the checks, so that their own file access cannot meet the fault.
    rt::faults::Reset();
    EXPECT_EQ(test::ReadBytes("b.BIN"), (Bytes{'o', 'l', 'd'})) << fault.What;
    // The exact listing also catches a temporary file left behind by the failed save.
    EXPECT_EQ(zoxel::testing::Listing("."), (std::set<std::string>{"b.BIN", "pic.pcx"})) << fault.What;
  }
  // A link at the name is replaced, not written through.
  test::WriteBytes("elsewhere", Bytes{'x'});
  std::filesystem::remove("b.BIN");
  std::filesystem::create_symlink("elsewhere", "b.BIN");
  ASSERT_EQ(Batch({"--save", "b", "pic.pcx"}), 0) << console;
  EXPECT_FALSE(std::filesystem::is_symlink("b.BIN"));
  EXPECT_EQ(test::ReadBytes("b.BIN").size(), 8000u);
  EXPECT_EQ(test::ReadBytes("elsewhere"), Bytes{'x'});
}

// The first argument alone decides: with the file in front, a later --save does not make it a
// batch run.
TEST(BatchCommandTest, OnlyAnOptionFirstMeansBatch) {
  EXPECT_TRUE(IsBatchCommand({"pcxtext", "--save", "a", "p.pcx"}));
  EXPECT_TRUE(IsBatchCommand({"pcxtext", "--zoom", "2", "--save", "a", "p.pcx"}));
  EXPECT_FALSE(IsBatchCommand({"pcxtext", "p.pcx", "--save", "a"}));
  EXPECT_FALSE(IsBatchCommand({"pcxtext"}));
}

TEST_F(BatchTest, AKillAtAnyCallIsRepairedByTheNextRun) {
  zoxel::testing::ExpectEveryKillRepaired(
      [&] {
        return Batch({"--save", "b", "pic.pcx"});
      },
      [] {
        // Puts an earlier file in place, so that an interrupted save has something to lose.
        test::WriteBytes("b.BIN", Bytes{'o', 'l', 'd'});
      },
      {"b.BIN"}, ".");
}

}  // namespace
}  // namespace pcxtext
