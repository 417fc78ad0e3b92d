// The program as a user runs it: files in and out, the messages, the exit
// codes, and nothing written when a text is refused.
#include "zoxtext/zoxtext.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/runtime.h"
#include "testing/console_run.h"
#include "testing/scratch_dir.h"

namespace zoxtext {
namespace {

using zoxel::testing::ReadFile;
using zoxel::testing::WriteFile;

// googletest builds a new fixture object for each test, so each one starts in a scratch directory
// of its own. The tests rely on that: they use bare file names and count the entries of "." to
// find anything left behind.
class ZoxtextTest : public ::testing::Test {
 protected:
  zoxel::testing::ConsoleRun Run(std::vector<std::string> args) {
    // Parse starts at index 1, so the program's name has to fill index 0.
    args.insert(args.begin(), "zoxtext");
    return zoxel::testing::RunCaptured([&] { return RunZoxtext(args); });
  }
  zoxel::testing::ScratchDir dir{"zoxtext", zoxel::testing::ScratchDir::Enter::Yes};
};

TEST_F(ZoxtextTest, SampleGoesThereAndBack) {
  const std::string sample = ZOXEL_SOURCE_DIR "/samples/zoxel6.txt";
  auto to = Run({"--to-utf8", sample, "u.txt"});
  ASSERT_EQ(to.Code, 0) << to.Err;
  EXPECT_NE(ReadFile("u.txt").find("Vítejte"), std::string::npos);
  auto back = Run({"--from-utf8", "u.txt", "back.txt"});
  ASSERT_EQ(back.Code, 0) << back.Err;
  std::string want = ReadFile(sample);
  // The way back writes no Ctrl-Z unless asked, and --to-utf8 has dropped all that followed the
  // first one, so only the part before it can match. Without a Ctrl-Z, find gives npos and the
  // whole sample is compared.
  want = want.substr(0, want.find('\x1A'));
  EXPECT_EQ(ReadFile("back.txt"), want);
}

TEST_F(ZoxtextTest, RefusedTextWritesNothing) {
  WriteFile("u.txt", std::string("ok\nz ceny 5 €\n"));
  WriteFile("out.txt", std::string("earlier"));
  auto r = Run({"--from-utf8", "u.txt", "out.txt"});
  EXPECT_EQ(r.Code, 1);
  // The place counts characters: in "z ceny 5 €" nine of them stand before the euro sign, which
  // makes it column 10.
  EXPECT_NE(r.Err.find("u.txt: line 2, column 10: the code page has no \"€\""), std::string::npos) << r.Err;
  EXPECT_EQ(ReadFile("out.txt"), "earlier");
  // Just u.txt and out.txt: a half-written output left beside them would make it three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 2);

  r = Run({"--from-utf8", "--replace", "u.txt", "out.txt"});
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(ReadFile("out.txt"), "ok\r\nz ceny 5 ?\r\n");
  EXPECT_NE(r.Err.find("1 character the code page lacks written as \"?\""), std::string::npos) << r.Err;
}

// Written over its own input, the output replaces nothing that another
// program saved meanwhile.
TEST_F(ZoxtextTest, InPlaceLeavesAFileChangedMeanwhile) {
  WriteFile("t.txt", std::string("abc\r\n"));
  // The change falls after the input was read and before the output takes its place, the moment
  // the stamp in Command::Read is there for.
  rt::faults::BeforeCommit([] { WriteFile("t.txt", std::string("the editor's")); });
  auto r = Run({"--to-utf8", "t.txt", "t.txt"});
  rt::faults::Reset();
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Console.find("t.txt was changed by another program meanwhile"), std::string::npos) << r.Console;
  EXPECT_EQ(ReadFile("t.txt"), "the editor's");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST_F(ZoxtextTest, InPlaceAndTheCtrlZNote) {
  WriteFile("t.txt", std::string("\x9F\x82\r\n\x1Aold"));
  auto r = Run({"--to-utf8", "t.txt", "t.txt"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(ReadFile("t.txt"), "ťé\n");
  EXPECT_NE(r.Err.find("t.txt: the text ends at the Ctrl-Z at line 2, column 1; the 3 bytes behind it are left out"),
            std::string::npos)
      << r.Err;
  r = Run({"--from-utf8", "--ctrl-z", "t.txt", "t.txt"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(ReadFile("t.txt"), "\x9F\x82\r\n\x1A");
  EXPECT_EQ(r.Err, "");
}

TEST_F(ZoxtextTest, StandardOutputGetsTheTextOrNothing) {
  // Standard output holds the whole text, or nothing when it is refused;
  // a pipe in place of the file is refused as every program refuses one.
  auto run = [](const std::string& input, const std::string& args, std::string& out) {
    zoxel::testing::WriteFile("in.txt", input);
    const std::string cmd = "'" ZOXTEXT_BIN "' " + args + " >out.txt 2>/dev/null";
    const int status = std::system(cmd.c_str());
    out = ReadFile("out.txt");
    return WEXITSTATUS(status);
  };
  std::string out;
  // A long text: each 0xA0 becomes the two bytes of "á", so 400,001 bytes come out, the LF
  // included.
  EXPECT_EQ(run(std::string(200000, '\xA0') + "\r\n", "--to-utf8 in.txt", out), 0);
  std::string want;
  for (int i = 0; i < 200000; ++i) want += "á";
  EXPECT_EQ(out, want + "\n");
  // The good first line must not reach standard output either, since the refusal comes before any
  // writing.
  EXPECT_EQ(run("ok\n\xE2\x82\xAC\n", "--from-utf8 in.txt", out), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(run("ab", "--to-utf8 /dev/stdin <in.txt", out), 0);  // a redirected file is a file
  EXPECT_EQ(out, "ab");
  // /dev/null is a device and no regular file, hence code 1 and not an empty text.
  EXPECT_EQ(run("ab", "--to-utf8 /dev/stdin </dev/null", out), 1);
}

TEST_F(ZoxtextTest, BadCommandLines) {
  WriteFile("a", std::string("x"));
  const std::vector<std::string> bad[] = {
      {},
      {"a"},
      {"--to-utf8"},
      {"--to-utf8", "--from-utf8", "a"},
      {"--to-utf8", "--replace", "a"},
      {"--to-utf8", "a", "b", "c"},
  };
  for (const auto& args : bad) {
    auto r = Run(args);
    EXPECT_EQ(r.Code, 2) << args.size();
    EXPECT_NE(r.Err.find("Usage: zoxtext --to-utf8 FILE [OUT]"), std::string::npos) << r.Err;
  }
  // The code is the same as for a bad command line, but here it comes from opening the input,
  // before any output is begun.
  EXPECT_EQ(Run({"--to-utf8", "missing", "b"}).Code, 2);  // run-time error 2, file not found
  EXPECT_FALSE(std::filesystem::exists("b"));
}

}  // namespace
}  // namespace zoxtext
