// The scripted host: its line language, and how a program sees the events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "platform/scripted_host.h"

namespace {

using pc::ScriptEvent;

// Feeds scripts to the scripted host's reader and then to whole programs run on it. The first two
// tests check ParseScript alone, by the events it returns and the errors it throws. The others
// build a ScriptedHost from a script, put a Machine on it and let RunOn call a program that loops
// for ever, so the test goes on only because the run ends when the script is used up. What the
// program saw is collected through captured variables and compared after RunOn returns.
TEST(ScriptReader, ReadsEveryWord) {
  auto ev = pc::ParseScript(
      "# a comment\n"
      "key a Esc up 0x41\r\n"
      "text \"hi\\n\"\n"
      "\n"
      "move 10 5\n"
      "press left\n"
      "release right\n"
      "click middle 79 49\n"
      "wait 250\n"
      "\f\v \n"
      "save out.bin");
  // Four keys, three characters of text, move, press, release, three events for the click, wait
  // and save make 15. It is an ASSERT because the lines below index up to 14.
  ASSERT_EQ(ev.size(), 15u);
  EXPECT_EQ(ev[0].Ch, 'a');
  EXPECT_EQ(ev[1].Ch, 27);
  EXPECT_EQ(ev[2].Ch, 0);
  EXPECT_EQ(ev[2].Scan, pc::kScanUp);
  EXPECT_EQ(ev[3].Ch, 0x41);
  EXPECT_EQ(ev[4].Ch, 'h');
  EXPECT_EQ(ev[6].Ch, 13);  // \n in a text is Enter
  EXPECT_EQ(ev[7].Kind, ScriptEvent::Move);
  EXPECT_EQ(ev[7].X, 10);
  EXPECT_EQ(ev[7].Y, 5);
  // Comment and blank lines count too: the move is the fifth line of the script.
  EXPECT_EQ(ev[7].Line, 5);
  EXPECT_EQ(ev[8].Kind, ScriptEvent::Press);
  EXPECT_EQ(ev[9].Button, pc::kRight);
  EXPECT_EQ(ev[10].Kind, ScriptEvent::Move);  // click with a place: move, press, release
  EXPECT_EQ(ev[12].Kind, ScriptEvent::Release);
  EXPECT_EQ(ev[13].Ms, 250);
  EXPECT_EQ(ev[14].File, "out.bin");
}

TEST(ScriptReader, ErrorsNameTheirLine) {
  struct Case {
    const char* Script;
    int Line;
    const char* Says;
  } cases[] = {
      {"key a\njump 3\n", 2, "unknown word"},
      {"wait x\n", 1, "bad number"},
      {"wait -5\n", 1, "bad number"},
      {"# c\n\nmove 80 0\n", 3, "bad number"},
      {"move 1\n", 1, "takes 2"},
      {"key\n", 1, "key name"},
      {"key a b nokey\n", 1, "unknown key"},
      {"press thumb\n", 1, "unknown button"},
      {"text hi\n", 1, "quoted"},
      {"text \"a\\x4\"\n", 1, "escape"},
  };
  for (const Case& c : cases) {
    try {
      pc::ParseScript(c.Script);
      ADD_FAILURE() << "no error for " << c.Script;
    } catch (const pc::ScriptError& e) {
      EXPECT_EQ(e.Line, c.Line) << c.Script;
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.Says)) << c.Script;
    }
  }
}

TEST(ScriptedHost, DeliversKeysInOrderAndEndsWhenUsedUp) {
  pc::ScriptedHost host("key a right\nwait 1000\nkey b");
  pc::Machine m(host);
  std::vector<int> got;
  pc::Outcome o = pc::RunOn(m,
                            [&](pc::Machine& mm, const std::vector<std::string>&) -> int {
                              for (;;) got.push_back(mm.ReadKey());
                            },
                            {"p"});
  EXPECT_EQ(o.ExitCode, 0);  // the script ran out while the program waited
  // An extended key takes two reads, 0 and then its scan code, so three keys give four values.
  EXPECT_EQ(got, (std::vector<int>{'a', 0, pc::kScanRight, 'b'}));
  EXPECT_GE(m.Now(), 1000u);  // the wait passed on the virtual clock
}

TEST(ScriptedHost, MouseStateChangesOnePollAtATime) {
  pc::ScriptedHost host("click left 3 4\n");
  pc::Machine m(host);
  std::vector<uint8_t> buttons;
  pc::RunOn(m,
            [&](pc::Machine& mm, const std::vector<std::string>&) -> int {
              for (;;) {
                mm.KeyPressed();
                int x, y;
                uint8_t b;
                mm.MouseRead(x, y, b);
                // Records changes alone, so the number of polls does not matter. A press and
                // release taken in one poll would leave just {0}.
                if (buttons.empty() || buttons.back() != b) buttons.push_back(b);
                // Packs the cell into one number: column 3 and row 4, at 8 units a cell, give 3 *
                // 100 + 4 = 304.
                if (b) { EXPECT_EQ(x / 8 * 100 + y / 8, 304); }
              }
            },
            {"p"});
  EXPECT_EQ(buttons, (std::vector<uint8_t>{0, pc::kLeft, 0}));
}

TEST(ScriptedHost, SaveWritesTheTextScreen) {
  std::string name = ::testing::TempDir() + "zoxel_save_test.bin";
  pc::ScriptedHost host("key x\nsave " + name + "\nkey y\n");
  pc::Machine m(host);
  pc::RunOn(m,
            [&](pc::Machine& mm, const std::vector<std::string>&) -> int {
              for (;;) mm.Write(std::string(1, static_cast<char>(mm.ReadKey())));
            },
            {"p"});
  FILE* f = std::fopen(name.c_str(), "rb");
  ASSERT_TRUE(f);
  // Larger than the 80 * 25 * 2 = 4000 bytes expected, so that a file that is too long shows up in
  // the size check.
  std::vector<uint8_t> bytes(5000);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  std::remove(name.c_str());
  ASSERT_EQ(bytes.size(), 4000u);
  EXPECT_EQ(bytes[0], 'x');
  EXPECT_EQ(bytes[2], ' ');  // saved before the y arrived
}

}  // namespace
