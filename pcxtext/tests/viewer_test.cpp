/*
 * Plays key scripts through the whole program and compares what is left on the simulated machine
 * (frame, text memory, status line) and on disk with values worked out from the source picture.
 * The fixture first writes that picture to pic.pcx and builds its own cell map. A ProgramRun then
 * runs its script to the end inside its constructor, so the checks after it see the final state.
 * Expected samples the picture through the fixture's map, independently of the viewer's drawing
 * loop. The parameterised suites send tables of key scripts and typed names down the same path.
 */
#include "pcxtext/viewer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pcxtext/tests/pcx_fixture.h"
#include "platform/console.h"
#include "platform/scripted_host.h"

namespace pcxtext {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// A picture with a different cell almost everywhere, so that every view is
// told apart by its screen.
Bytes Busy() {
  Bytes px(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // The unsigned products may wrap, which is well defined, and the cast keeps bits 11 to 18 of
      // the mix as the palette index.
      uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
      px[static_cast<std::size_t>(y * 320 + x)] = static_cast<uint8_t>(h >> 11);
    }
  return px;
}

std::array<uint8_t, 768> BusyPalette() {
  std::array<uint8_t, 768> pal{};
  // i / 3 is the colour number. Entry 601, the green of colour 200, becomes (601 * 89 + 200 * 41)
  // & 255 = 249.
  for (int i = 0; i < 768; ++i) pal[static_cast<std::size_t>(i)] = static_cast<uint8_t>((i * 89 + i / 3 * 41) & 255);
  return pal;
}

// One run of the program on a script.
struct ProgramRun {
  ProgramRun(std::string_view script, std::vector<std::string> args = {"pcxtext", "pic.pcx"}) : Host(script) {
    Outcome = pc::RunOn(M, RunPcxText, args);
  }
  // Host must stay declared before M: members are built in declaration order, and M is constructed
  // from Host.
  pc::ScriptedHost Host;
  pc::Machine M{Host};
  pc::Outcome Outcome;
};

std::string Repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "key " + key + "\n";
  return s;
}

class ViewerTest : public ::testing::Test {
 protected:
  // Builds the map straight from the palette, cut from 8 bits to the DAC's 6, because the viewer
  // keeps its own map in a local state that is gone once the run ends.
  void SetUp() override {
    test::WriteBytes("pic.pcx", test::PicturePcx(picture, 320, 200, BusyPalette()));
    PcxPalette pal;
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c)
        pal[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] =
            static_cast<uint8_t>(BusyPalette()[static_cast<std::size_t>(i * 3 + c)] >> 2);
    CandidateTable table;
    BuildCandidateTable(table);
    MapPalette(table, pal, map);
  }
  // The screen image of a view: one sampled pixel per cell.
  Bytes Expected(int x0, int y0, int step, int rows) const {
    Bytes out;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 80; ++c) {
        // With x0 = 2, y0 = 2 and step 1, row 1, column 3 reads picture[320 * 3 + 5], which is
        // picture[965].
        Cell k = CellFor(map, picture[static_cast<std::size_t>(320 * (y0 + step * r) + x0 + step * c)]);
        out.push_back(k.Character);
        out.push_back(k.Attribute);
      }
    return out;
  }
  // Takes just the rows of the current mode, so bytes beyond a 25-row screen are not compared.
  static Bytes Screen(const pc::Machine& m) { return Bytes(m.Text.begin(), m.Text.begin() + m.Rows * pc::kRowBytes); }

  test::ScratchDir dir;
  Bytes picture = Busy();
  CellMap map{};
};

const char* kStart = "key x\nkey x\n";  // past the picture and the help screen

TEST_F(ViewerTest, PictureInItsOwnColoursUntilAKey) {
  // The empty script runs out while the program waits for its first key, so graphics mode and
  // frame are still there to check, and the exit code is 0.
  ProgramRun run("");
  EXPECT_EQ(run.Outcome.ExitCode, 0);
  EXPECT_EQ(run.M.Mode, 0x13);
  EXPECT_EQ(Bytes(run.M.Frame.begin(), run.M.Frame.end()), picture);
  // The file's 249 arrives in the DAC as 249 >> 2 = 62.
  EXPECT_EQ(run.M.Dac[3 * 200 + 1], BusyPalette()[3 * 200 + 1] >> 2);
}

TEST_F(ViewerTest, HelpScreen) {
  // One key leaves the picture, and the script runs out at the help screen. The progress text
  // fills rows 0 and 1 and two blank rows follow, which puts the banner on row 4.
  ProgramRun run("key x\n");
  EXPECT_EQ(run.M.Rows, 50);
  std::string want = "Please wait while calculating the new palette!\n" + con::ToUtf8(std::string(64, '\xFE')) +
                     "\n\n\n" + con::ToUtf8(TitleBanner()) + "\n" + std::string(57, '=') +
                     "\n\n"
                     "While viewing the ANSi, use the following hotkeys:\n\n\n"
                     "Cursor: Move around           ESC  : Quit\n\n"
                     "+/-   : Zoom in/out           SPACE: Toggle 25/50 rows mode\n\n"
                     "S     : Save as binary file\n\n\n"
                     "Press any key to start!\n";
  EXPECT_EQ(pc::ScreenText(run.M), want);
  // Attributes are the odd bytes, so row * 160 + 1 is the colour of a row's first cell.
  EXPECT_EQ(run.M.Text[4 * 160 + 1], 15);   // banner
  EXPECT_EQ(run.M.Text[7 * 160 + 1], 10);   // hotkeys title
  EXPECT_EQ(run.M.Text[10 * 160 + 1], 12);  // key lines
  EXPECT_EQ(run.M.Text[17 * 160 + 1], 10);  // press any key
}

TEST_F(ViewerTest, MissingParameterEndsWithTwo) {
  ProgramRun run("", {"pcxtext"});
  // A missing argument gives 2, while a named file that does not exist gives 1.
  EXPECT_EQ(run.Outcome.ExitCode, 2);
  EXPECT_NE(pc::ScreenText(run.M).find("ERROR: Please run with a PCX-File as parameter: PCXTEXT [FileName]"),
            std::string::npos);
  ProgramRun bad("", {"pcxtext", "none.pcx"});
  EXPECT_EQ(bad.Outcome.ExitCode, 1);
}

struct ViewCase {
  const char* Name;
  std::string Keys;  // script lines after the start
  int X0, Y0, Step, Rows;
};

class ViewKeysTest : public ViewerTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ViewKeysTest, ShowsTheView) {
  const ViewCase& c = GetParam();
  ProgramRun run(kStart + c.Keys);
  ASSERT_EQ(run.Outcome.ExitCode, 0);
  ASSERT_EQ(run.M.Rows, c.Rows);
  EXPECT_EQ(Screen(run.M), Expected(c.X0, c.Y0, c.Step, c.Rows));
  // The status line, below the screen, says the same.
  const char* zoom[] = {"", "every pixel", "every 2nd pixel", "", "every 4th pixel"};
  // rfind with position 0 is a prefix test: it matches only at the start of the status, so the key
  // hints after the position are left unchecked.
  EXPECT_EQ(
      run.M.Status().rfind(" zoom " + std::string(zoom[c.Step]) + " | " + std::to_string(c.Rows) + " rows | pixel " +
                               std::to_string(c.X0) + "," + std::to_string(c.Y0) + " top left | ",
                           0),
      0u)
      << run.M.Status();
}

// The limits are 320 - 80 * step across and 200 - rows * step down. StepTwoLimits presses right 45
// times at 4 pixels each, 180 in all, and stops at 320 - 160 = 160; down asks for 120 and stops at
// 200 - 100 = 100. At step 4 with 50 rows both limits are 0, so the arrows change nothing.
// ZoomOutClamps starts from 240, which is too far right for step 2, and is pulled back to 160.
// BackTo50Clamps likewise falls from 175 to 150.
INSTANTIATE_TEST_SUITE_P(
    Keys, ViewKeysTest,
    ::testing::Values(ViewCase{"Start", "", 0, 0, 1, 50}, ViewCase{"RightMovesTwo", "key right\n", 2, 0, 1, 50},
                      ViewCase{"RightAtStepTwoMovesFour", "key - right\n", 4, 0, 2, 50},
                      ViewCase{"StepFourShowsTheWholeWidth", "key - - right down\n", 0, 0, 4, 50},
                      ViewCase{"RightStopsAt240", Repeat("right", 130), 240, 0, 1, 50},
                      ViewCase{"DownStopsAt150", Repeat("down", 80), 0, 150, 1, 50},
                      ViewCase{"LeftAndUpStopAt0", "key right down left left up up\n", 0, 0, 1, 50},
                      ViewCase{"StepTwoLimits", "key -\n" + Repeat("right", 45) + Repeat("down", 30), 160, 100, 2, 50},
                      ViewCase{"StepFour25Rows", "key - - space\n" + Repeat("down", 15), 0, 100, 4, 25},
                      ViewCase{"ZoomOutStopsAtFour", "key - - - right\n", 0, 0, 4, 50},
                      ViewCase{"ZoomInStopsAtOne", "key + right\n", 2, 0, 1, 50},
                      ViewCase{"ZoomKeepsTheCorner", "key right right right -\n", 6, 0, 2, 50},
                      ViewCase{"ZoomInKeepsTheCorner", "key - right +\n", 4, 0, 1, 50},
                      ViewCase{"ZoomOutClamps", Repeat("right", 130) + "key -\n", 160, 0, 2, 50},
                      ViewCase{"To25RowsKeeps150", Repeat("down", 80) + "key space\n", 0, 150, 1, 25},
                      ViewCase{"25RowsReach175", Repeat("down", 80) + "key space\n" + Repeat("down", 20), 0, 175, 1,
                               25},
                      ViewCase{"BackTo50Clamps",
                               Repeat("down", 80) + "key space\n" + Repeat("down", 20) + "key space\n", 0, 150, 1, 50},
                      ViewCase{"SwitchKeepsTheStep", "key - space space right\n", 4, 0, 2, 50},
                      ViewCase{"OtherKeysOnlyRedraw", "key right S x enter home\n", 2, 0, 1, 50}),
    [](const auto& info) {
      std::string n = info.param.Name;
      // gtest allows only letters, digits and underscores in a parameter name, so a space would be
      // rejected.
      std::erase(n, ' ');
      return n;
    });

TEST_F(ViewerTest, EscEndsIn25Rows) {
  ProgramRun run(std::string(kStart) + "key right esc right\n");
  EXPECT_EQ(run.Outcome.ExitCode, 0);
  // The last right stays unread, which shows that Esc ended the run and not the end of the script.
  EXPECT_FALSE(run.Host.Finished());
  EXPECT_EQ(run.M.Rows, 25);
  EXPECT_EQ(pc::ScreenText(run.M), "");
}

// --- the save prompt ---

std::vector<std::string> FilesHere() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) {
    std::string n = e.path().filename().string();
    if (n != "pic.pcx") names.push_back(n);
  }
  // directory_iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ViewerTest, SaveWritesTheViewWithRowZeroRestored) {
  ProgramRun run(std::string(kStart) + "key right down s\ntext \"art\"\nkey enter\n");
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"art.BIN"});
  Bytes saved = test::ReadBytes("art.BIN");
  EXPECT_EQ(saved.size(), 8000u);
  // One right and one down move the corner to 2,2. Comparing row 0 as well would catch prompt text
  // that got into the file.
  EXPECT_EQ(saved, Expected(2, 2, 1, 50));
  EXPECT_EQ(Screen(run.M), saved);  // the view goes on

  // Upper-case S saves too, as the help screen's "S : Save as binary file" says.
  ProgramRun small(std::string(kStart) + "key - space S\ntext \"art\"\nkey enter\n");
  saved = test::ReadBytes("art.BIN");  // overwritten
  // 25 rows of 160 bytes: the shorter file shows that nothing of the earlier 8000 bytes remains.
  EXPECT_EQ(saved.size(), 4000u);
  EXPECT_EQ(saved, Expected(0, 0, 2, 25));
}

TEST_F(ViewerTest, PromptOnRowZero) {
  // The script stops inside the prompt, so the prompt is still on the screen when the checks run.
  ProgramRun run(std::string(kStart) + "key s\ntext \"abc\"\n");
  EXPECT_EQ(pc::ScreenText(run.M).substr(0, pc::ScreenText(run.M).find('\n')), "SAVE AS: abc     .BIN");
  // The prompt is 9 characters of label, 8 of name and 4 of extension, 21 cells or 42 bytes; the
  // other 118 bytes of the row are zero.
  for (int c = 0; c < 21; ++c) EXPECT_EQ(run.M.Text[2 * c + 1], 15) << c;
  EXPECT_EQ(Bytes(run.M.Text.begin() + 42, run.M.Text.begin() + 160), Bytes(118, 0));
  Bytes view = Expected(0, 0, 1, 50);
  EXPECT_TRUE(std::equal(view.begin() + 160, view.end(), run.M.Text.begin() + 160));
}

struct NameCase {
  const char* Name;
  std::string Typed;  // script lines between s and Enter
  std::string File;
};

class SaveNameTest : public ViewerTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SaveNameTest, NameRules) {
  const NameCase& c = GetParam();
  ProgramRun run(std::string(kStart) + "key s\n" + c.Typed + "key enter\n");
  // Comparing the whole listing also proves that no second or temporary file is left beside the
  // saved one.
  EXPECT_EQ(FilesHere(), std::vector<std::string>{c.File});
}

// In NinthReplacesEighth the letters a to h fill the name, i takes the place of h and j that of i,
// giving abcdefgj. Bounds types the first and last accepted characters, and RefusedCharacters
// types ones outside that range. Extended keys arrive with a zero first byte, so the prompt passes
// them over.
INSTANTIATE_TEST_SUITE_P(
    Names, SaveNameTest,
    ::testing::Values(NameCase{"Empty", "", ".BIN"},
                      NameCase{"NinthReplacesEighth", "text \"abcdefghij\"\n", "abcdefgj.BIN"},
                      NameCase{"RefusedCharacters", "text \"a|b}c~d e\\x01\\x7f\"\n", "abcde.BIN"},
                      NameCase{"Bounds", "text \"!{\"\n", "!{.BIN"}, NameCase{"CaseKept", "text \"ArT\"\n", "ArT.BIN"},
                      NameCase{"Backspace", "text \"abc\"\nkey backspace\ntext \"d\"\n", "abd.BIN"},
                      NameCase{"BackspaceOnEmpty", "key backspace backspace\ntext \"x\"\n", "x.BIN"},
                      NameCase{"ExtendedKeysIgnored", "key a left right up down home b\n", "ab.BIN"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ViewerTest, EscAtThePromptEndsWithoutSaving) {
  // The prompt hands Esc back to the viewer loop, which quits on it as it does in the view; the
  // right after it is never read.
  ProgramRun run(std::string(kStart) + "key s a esc right\n");
  EXPECT_EQ(run.Outcome.ExitCode, 0);
  EXPECT_FALSE(run.Host.Finished());
  EXPECT_EQ(run.M.Rows, 25);
  EXPECT_TRUE(FilesHere().empty());
}

TEST_F(ViewerTest, RefusedNameRingsTheBellAndViewingGoesOn) {
  // The prompt accepts the slash, but there is no folder named no, so opening the file fails. The
  // right that follows moves the view to 2,0, which the second save then records.
  ProgramRun run(std::string(kStart) + "key s\ntext \"no/x\"\nkey enter right s o k enter\n");
  EXPECT_EQ(run.Host.Bells, 1);
  EXPECT_EQ(FilesHere(), std::vector<std::string>{"ok.BIN"});
  EXPECT_EQ(test::ReadBytes("ok.BIN"), Expected(2, 0, 1, 50));
}

}  // namespace
}  // namespace pcxtext
