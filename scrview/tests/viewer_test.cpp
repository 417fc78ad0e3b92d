// The screen viewer through the scripted host: what lands in text memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "scrview/screen_viewer.h"
#include "testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class ViewerTest : public ::testing::Test {
 protected:
  // Declared before dir_ because dir_ takes its path while the fixture is being built.
  zoxel::testing::ScratchDir scratch_{"zoxel_scrview"};
  // Injected faults outlive a single test, so they are cleared on both sides: one left armed would
  // break an unrelated test.
  void SetUp() override { rt::faults::Reset(); }
  void TearDown() override { rt::faults::Reset(); }
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  fs::path dir_ = scratch_.path();
};

// A file whose bytes tell their offset apart from the screen behind it.
std::vector<uint8_t> Pattern(std::size_t n) {
  std::vector<uint8_t> b(n);
  // The step of 7 is odd, so 256 bytes in a row all differ and a copy shifted by a few bytes is
  // noticed. Offset 4000 holds 0x61 and offset 8000 holds 0xC1, neither equal to the 0xEE filler,
  // so one byte too many shows as well.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

TEST_F(ViewerTest, CopiesAtMostOneScreenInItsModeAndKeepsWhatIsBehind) {
  // Sizes on both sides of each limit: 3999 to 4001 round one 25-row screen, 7999 to 8001 round
  // the 50-row one, then files far larger than either.
  for (std::size_t n : {0u, 1u, 2u, 3999u, 4000u, 4001u, 7999u, 8000u, 8001u, 65536u, 70000u}) {
    const std::vector<uint8_t> file = Pattern(n);
    const std::string name = Put("image.bin", file);
    pc::ScriptedHost host("key a\n");
    pc::Machine m(host);
    for (std::size_t i = 0; i < m.Text.size(); ++i) m.Text[i] = 0xEE;  // what was shown before
    m.CursorX = 12;
    m.CursorY = 7;
    pc::Outcome o = pc::RunOn(m, scrview::RunScrview, {"scrview", name});
    EXPECT_EQ(o.ExitCode, 0) << n;
    // The script holds one key, so a finished script together with an empty key queue means that
    // the viewer took exactly that key.
    EXPECT_TRUE(host.Finished()) << "the key was read, for a file of " << n;
    EXPECT_FALSE(m.KeyQueued());
    EXPECT_EQ(m.Status(), " " + name + " | any key ends");
    // From 8000 bytes on, a 50-row image: shown in the 50-row mode.
    const bool fiftyRows = n >= 8000;
    // A file of 7999 bytes still counts as a 25-row image, so 4000 bytes are shown, not 7999.
    const std::size_t shown = fiftyRows ? 8000 : std::min<std::size_t>(n, 4000);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(shown), m.Text.begin())) << n;
    EXPECT_TRUE(std::all_of(m.Text.begin() + static_cast<std::ptrdiff_t>(shown), m.Text.end(),
                            [](uint8_t b) { return b == 0xEE; }))
        << "bytes behind the first " << shown << " are untouched";
    EXPECT_EQ(m.CursorX, 12);  // the cursor stays where it was, the mode is not set
    EXPECT_EQ(m.CursorY, 7);
    EXPECT_EQ(m.Rows, fiftyRows ? 50 : 25) << n;
  }
}

// The status line is code page text: a UTF-8 name from the command line
// shows with its own letters, not as the bytes of its UTF-8.
TEST_F(ViewerTest, TheStatusShowsAUtf8NameInItsLetters) {
  const std::string name = Put("\xC4\x8Dl\xC3\xA1nek.bin", Pattern(4000));
  pc::ScriptedHost host("key a\n");
  pc::Machine m(host);
  EXPECT_EQ(pc::RunOn(m, scrview::RunScrview, {"scrview", name}).ExitCode, 0);
  // Each two-byte UTF-8 letter becomes one code page byte: C4 8D turns into 87 and C3 A1 into A0.
  EXPECT_THAT(m.Status(), ::testing::HasSubstr("/\x87l\xA0nek.bin | any key ends"));
}

TEST_F(ViewerTest, EmptyFileStillWaitsForAKey) {
  const std::string name = Put("empty.bin", {});
  pc::ScriptedHost host("");
  pc::Machine m(host);
  // Exit code 0 alone would also fit a viewer that returned without waiting; the flag stays false
  // only if RunScrview was left from inside its key read.
  bool returned = false;
  pc::Outcome o = pc::RunOn(m,
                            [&](pc::Machine& mm, const std::vector<std::string>& a) {
                              int r = scrview::RunScrview(mm, a);
                              returned = true;
                              return r;
                            },
                            {"scrview", name});
  EXPECT_EQ(o.ExitCode, 0);
  EXPECT_FALSE(returned) << "with no key to read, the run ends while the viewer waits";
}

TEST_F(ViewerTest, FailuresEndWithTheirCodes) {
  const std::string good = Put("good.bin", Pattern(4000));
  struct Case {
    const char* What;
    std::vector<std::string> Args;
    int Code;
    const char* Message;
  } cases[] = {
      {"no argument", {"scrview"}, 2, " Usage: scrview <file.bin>"},
      {"empty argument", {"scrview", ""}, 2, " Usage: scrview <file.bin>"},
      {"missing file", {"scrview", (dir_ / "none.bin").string()}, 2, "Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}"},
      {"missing folder", {"scrview", (dir_ / "no/none.bin").string()}, 3, "Runtime error 3 at [0-9A-F]{4}:[0-9A-F]{4}"},
      {"a directory", {"scrview", dir_.string()}, 5, "Runtime error 5 at [0-9A-F]{4}:[0-9A-F]{4}"},
  };
  for (const Case& c : cases) {
    pc::ScriptedHost host("key a\n");
    pc::Machine m(host);
    // Compared after the run: each of these failures must leave the text memory as it was.
    const std::vector<uint8_t> before(m.Text.begin(), m.Text.end());
    pc::Outcome o = pc::RunOn(m, scrview::RunScrview, c.Args);
    EXPECT_EQ(o.ExitCode, c.Code) << c.What;
    EXPECT_THAT(o.Message, ::testing::MatchesRegex(c.Message)) << c.What;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), m.Text.begin())) << c.What;
  }
  // A read that fails halfway (an unreadable medium) stops with the run-time error.
  pc::ScriptedHost host("key a\n");
  pc::Machine m(host);
  // The file itself is good and opens normally, so the exit code 5 can only come from the injected
  // read error.
  rt::faults::FailReadAt(1, rt::kAccessDenied);
  EXPECT_EQ(pc::RunOn(m, scrview::RunScrview, {"scrview", good}).ExitCode, 5);
}

TEST_F(ViewerTest, FurtherArgumentsAreIgnored) {
  // Two cells of character and attribute, four bytes in all; a file shorter than a row is still
  // shown.
  const std::string name = Put("a.bin", {'H', 0x1F, 'i', 0x1F});
  pc::ScriptedHost host("key x\n");
  pc::Machine m(host);
  EXPECT_EQ(pc::RunOn(m, scrview::RunScrview, {"scrview", name, "extra", "args"}).ExitCode, 0);
  EXPECT_EQ(pc::ScreenText(m), "Hi\n");
}

}  // namespace
