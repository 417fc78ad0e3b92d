// The scrview program as a user starts it: exit codes and what it prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "testing/scratch_dir.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Result {
  // Exit code of the program, or -1 when it did not exit normally, for example when a signal ended
  // it.
  int Code;
  std::string Out, Err;
};

class CliTest : public ::testing::Test {
 protected:
  // Must stay declared before dir_, which is initialised from its path; members are initialised in
  // the order of declaration.
  zoxel::testing::ScratchDir scratch_{"zoxel_cli"};
  static std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string Put(const std::string& name, const std::string& text) {
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before a program run reads it.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  // Runs scrview with `args` (a shell word list) in the test folder, with no terminal.
  Result Scrview(const std::string& args) {
    // The shell sees `args` as they stand, so callers put quotes round paths. Relative names
    // resolve in the test folder, where each run overwrites out.txt and err.txt.
    std::string cmd = "cd '" + dir_.string() + "' && '" SCRVIEW_BIN "' " + args + " >out.txt 2>err.txt </dev/null";
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(dir_ / "out.txt"), Read(dir_ / "err.txt")};
  }
  const std::string sample_ = ZOXEL_SOURCE_DIR "/samples/zoxel.bin";
  fs::path dir_ = scratch_.path();
};

TEST_F(CliTest, UsageAndFileErrors) {
  Result none = Scrview("");
  EXPECT_EQ(none.Code, 2);
  EXPECT_EQ(none.Out, " Usage: scrview <file.bin>\n");

  Result missing = Scrview("missing.bin");
  EXPECT_EQ(missing.Code, 2);
  EXPECT_THAT(missing.Out, ::testing::MatchesRegex("Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}\n"));
  EXPECT_THAT(missing.Err, HasSubstr("missing.bin: No such file or directory"));

  Result dir = Scrview(".");
  EXPECT_EQ(dir.Code, 5);

  // Output goes to a file and input comes from /dev/null, so a valid image still ends with code 1.
  // The message must be on the error stream alone.
  Result noTerminal = Scrview("'" + sample_ + "'");
  EXPECT_EQ(noTerminal.Code, 1);
  EXPECT_THAT(noTerminal.Err, HasSubstr("scrview: This program draws its screen in a terminal"));
  EXPECT_THAT(noTerminal.Out, ::testing::Not(HasSubstr("draws its screen")));
}

TEST_F(CliTest, ScriptedRunShowsTheImageAndSavesItBack) {
  // "save copy.bin" writes into the test folder, the working directory of the run; the space key
  // then ends the viewer's wait.
  std::string script = Put("s.txt", "# look, save, leave\nsave copy.bin\nkey space\n");
  Result r = Scrview("--script '" + script + "' '" + sample_ + "'");
  EXPECT_EQ(r.Code, 0);
  EXPECT_THAT(r.Out, HasSubstr("Zoxel: disketový časopis"));
  EXPECT_THAT(r.Out, HasSubstr("╔═"));
  // The saved screen must equal the sample byte for byte, which checks the load into text memory
  // as well as the save.
  EXPECT_EQ(Read(dir_ / "copy.bin"), Read(sample_));
}

TEST_F(CliTest, BadScriptNamesItsLine) {
  std::string script = Put("bad.txt", "key a\nkey nosuchkey\n");
  Result r = Scrview("--script '" + script + "' '" + sample_ + "'");
  EXPECT_EQ(r.Code, 2);
  EXPECT_THAT(r.Err, HasSubstr("line 2"));
  // Nothing printed shows that the faulty second line is found before the valid first key has any
  // visible effect.
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(Scrview("--script missing.txt x.bin").Code, 2);
}

TEST_F(CliTest, PngOption) {
  Result ok = Scrview("--png out.png '" + sample_ + "'");
  EXPECT_EQ(ok.Code, 0);
  // A PNG file starts with the byte 0x89, so its letters are at offsets 1 to 3.
  EXPECT_EQ(Read(dir_ / "out.png").substr(1, 3), "PNG");
  EXPECT_EQ(Scrview("--png out.png").Code, 2);
  EXPECT_EQ(Scrview("--png out.png nothing.bin").Code, 2);
  Put("empty.bin", "");
  EXPECT_EQ(Scrview("--png e.png empty.bin").Code, 1);

  // A 50-row image, as pcxtext saves it: 640 x 400 by default, 720 x 400
  // with 9-dot cells (width and height from the PNG header).
  Put("fifty.bin", std::string(8000, '\xB1'));
  auto size = [&](const std::string& png) {
    // The PNG signature takes 8 bytes, the first chunk's length and type 8 more; width and height
    // follow as two 4-byte numbers at offsets 16 and 20.
    const std::string h = Read(dir_ / png).substr(16, 8);
    auto word = [&](int at) {
      uint32_t v = 0;
      // The high byte comes first: 00 00 02 80 gives 2 * 256 + 128 = 640. The cast keeps bytes
      // from 0x80 up from being sign-extended.
      for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(h[at + i]);
      return std::to_string(v);
    };
    return word(0) + "x" + word(4);
  };
  EXPECT_EQ(Scrview("--png fifty.png fifty.bin").Code, 0);
  EXPECT_EQ(size("fifty.png"), "640x400");
  EXPECT_EQ(Scrview("--png --cell 9 wide.png fifty.bin").Code, 0);
  EXPECT_EQ(size("wide.png"), "720x400");
  // Half of the rows in a font twice as high: 25 * 16 is 400 pixels, the same height as 50 * 8.
  EXPECT_EQ(Scrview("--png --rows 25 --cell 9 top.png fifty.bin").Code, 0);
  EXPECT_EQ(size("top.png"), "720x400");
  for (const char* bad :
       {"--rows 30 o.png x.bin", "--cell 7 o.png x.bin", "--rows", "--bold 1 o.png x.bin", "o.png x.bin y.bin"}) {
    Result r = Scrview(std::string("--png ") + bad);
    EXPECT_EQ(r.Code, 2) << bad;
    // A missing x.bin would also end with code 2, so the usage text is what proves that the
    // command line was refused.
    EXPECT_THAT(r.Out, HasSubstr("Usage: scrview --png [--rows 25|50] [--cell 8|9]")) << bad;
  }
  EXPECT_FALSE(fs::exists(dir_ / "o.png"));
}

TEST_F(CliTest, PngIntoAPlaceThatCannotTakeTheFileIsTheRunTimesError) {
  // A regular file, used below as if it were a folder: "file/out.png" must fail like a path
  // through a missing folder.
  Put("file", "x");
  const struct {
    const char* Out;
    int Code;
  } cases[] = {{"missing/out.png", 3}, {"file/out.png", 3}, {".", 5}};
  for (const auto& c : cases) {
    Result r = Scrview(std::string("--png ") + c.Out + " '" + sample_ + "'");
    EXPECT_EQ(r.Code, c.Code) << c.Out;
    EXPECT_THAT(r.Out, ::testing::MatchesRegex("Runtime error [0-9]+ at [0-9A-F]{4}:[0-9A-F]{4}\n")) << c.Out;
    EXPECT_THAT(r.Err, HasSubstr(c.Out));
  }
  if (::geteuid() != 0) {  // a folder without write access stops anyone but the superuser
    fs::create_directory(dir_ / "locked");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    Result r = Scrview("--png locked/out.png '" + sample_ + "'");
    EXPECT_EQ(r.Code, 5);
    EXPECT_THAT(r.Err, HasSubstr("locked/out.png"));
    EXPECT_TRUE(fs::is_empty(dir_ / "locked"));
    fs::remove(dir_ / "locked");
  }
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
  // Both redirected outputs and the test's own file are all that may remain; a temporary file left
  // by a failed run would show up here.
  EXPECT_EQ(names, (std::set<std::string>{"err.txt", "file", "out.txt"}));
}

}  // namespace

namespace {

TEST_F(CliTest, PicturesAreRefusedBeforeAnythingIsShown) {
  // With a 4-byte start this makes 4000 bytes, one full 25-row screen, so only the first bytes can
  // be the reason for a refusal.
  const std::string screenBytes(3996, '\x07');
  const struct {
    const char* Name;
    std::string First;
    const char* What;  // empty: a screen image
  } files[] = {
      {"photo.png", std::string("\x89PNG\r\n\x1A\n", 8), "a PNG picture"},
      {"photo.jpg", "\xFF\xD8\xFF\xE0", "a JPEG picture"},
      {"anim.gif", "GIF89a", "a GIF picture"},
      {"gif.bin", "GIF8", ""},               // too short a signature to be one
      {"ffd8.bin", "\xFF\xD8\xFF\xFF", ""},  // no JPEG marker behind the start
  };
  // A script without keys lets the viewer run without a terminal; the run ends with code 0 when
  // the viewer asks for a key.
  Put("empty.script", "");
  for (const auto& f : files) {
    SCOPED_TRACE(f.Name);
    Put(f.Name, f.First + screenBytes);
    for (const std::string& args : {std::string(f.Name), "--script empty.script " + std::string(f.Name),
                                    "--png out.png " + std::string(f.Name)}) {
      Result r = Scrview(args);
      if (*f.What == '\0') {
        // Only the bare name has no space. That run has no script and no terminal, so it cannot
        // show even a valid image, and its code is not checked.
        if (args.find(" ") != std::string::npos) {
          EXPECT_EQ(r.Code, 0) << args << r.Out << r.Err;  // shown, or drawn
        }
        continue;
      }
      EXPECT_EQ(r.Code, 1) << args;
      // Code 1 is also what a run without a terminal gives, so the text is needed to tell a
      // refusal from that.
      EXPECT_THAT(r.Err, HasSubstr(std::string(f.Name) + " is " + f.What + ", not a screen image"));
      EXPECT_EQ(r.Out, "") << args;  // no screen printed, not even an empty one

      EXPECT_FALSE(fs::exists(dir_ / "out.png"));
    }
    // The valid images leave an out.png behind; without this the check that a refused picture
    // writes none would find the old file.
    fs::remove(dir_ / "out.png");
  }
}

}  // namespace
