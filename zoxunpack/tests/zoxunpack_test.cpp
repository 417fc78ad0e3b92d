// zoxunpack reads back what issuepack writes, and refuses what is no data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "common/bytes.h"
#include "issuepack/converter.h"
#include "issuepack/data_file.h"
#include "issuepack/material/material.h"
#include "issuepack/packer.h"
#include "issuepack/tables.h"
#include "issuepack/tests/old_program_fixture.h"
#include "testing/crash.h"
#include "testing/fault_injection.h"
#include "testing/giflib_reader.h"
#include "zoxunpack/zoxunpack.h"

namespace issuepack {
namespace {

using fixture::ReadFile;
using Bytes = std::vector<uint8_t>;

// Runs the unpacker inside the test process, with the program's name put in front as on a real
// command line. What it prints lands in console and its exit code is returned, so a test can check
// both.
int Unpack(std::vector<std::string> args, std::string& console) {
  args.insert(args.begin(), "zoxunpack");
  return fixture::RunCaptured([&] { return RunZoxunpack(args); }, console);
}

// std::span has no == of its own, so the expected screens and texts are copied into vectors to
// compare them with what ReadFile returns.
Bytes AsBytes(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }

// A data file made by issuepack from a synthetic program.
Bytes MakeDataFile(int issue, bool noPictures, fixture::WrittenProgram* written = nullptr) {
  // The directory belongs to this call alone. That is why the data file is returned as bytes,
  // which each test then writes into its own directory.
  fixture::ScratchDir dir;
  fixture::OldProgram program;
  program.Issue = issue;
  auto w = fixture::WriteOldProgram("zoxel" + std::to_string(issue) + ".exe", program);
  // Hands the caller the articles and pictures the program was built from, the source to compare
  // the unpacked files with.
  if (written) *written = w;
  std::string console;
  EXPECT_EQ(fixture::RunCaptured(
                [&] {
                  // The argument "s" asks for a data file without pictures. In both forms no file
                  // is named: issuepack has to find the program in the current directory.
                  return RunIssuepack(noPictures ? std::vector<std::string>{"issuepack", "s"}
                                                 : std::vector<std::string>{"issuepack"});
                },
                console),
            0);
  return ReadFile("zoxel." + std::to_string(issue));
}

TEST(Zoxunpack, GivesBackTextPicturesScreensAndClosingText) {
  // Each issue is packed with and without pictures, six runs in all. Issue 3 is among them because
  // its text has to be compared with another source, see below.
  for (int issue : {2, 3, 5}) {
    for (bool noPictures : {false, true}) {
      fixture::WrittenProgram written;
      const Bytes data = MakeDataFile(issue, noPictures, &written);
      fixture::ScratchDir dir;
      // The data file lies in a subdirectory to show that the outputs go beside it and not into
      // the current directory.
      std::filesystem::create_directory("issue");
      fixture::WriteFile("issue/zoxel." + std::to_string(issue), data);
      std::string console;
      ASSERT_EQ(Unpack({"issue/zoxel." + std::to_string(issue)}, console), 0) << console;
      const std::string stem = "issue/zoxel" + std::to_string(issue);

      std::vector<std::string> expected = {
          "zoxel" + std::to_string(issue) + "-closing.txt", "zoxel" + std::to_string(issue) + "-credits.bin",
          "zoxel" + std::to_string(issue) + "-title.bin", "zoxel" + std::to_string(issue) + ".txt"};
      if (!noPictures) expected.push_back("zoxel" + std::to_string(issue) + ".dat");
      expected.push_back("zoxel." + std::to_string(issue));
      // A directory iterator gives names in no set order, so both lists are sorted before they are
      // compared. The list holds the input as well, so the check also finds a surplus file or a
      // lost input.
      std::sort(expected.begin(), expected.end());
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator("issue")) names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, expected);

      const Bytes text = ReadFile(stem + ".txt");
      if (issue == 3) {
        // For issue 3 the expected text is the unpacked ReplacementText and not the articles of
        // the synthetic program.
        EXPECT_EQ(text, UnpackText(ReplacementText));
      } else {
        const std::string t(text.begin(), text.end());
        // Only the end of the text is compared, since the articles need not begin at its first
        // byte. The text must be at least as long as the articles, or substr throws.
        EXPECT_EQ(t.substr(t.size() - written.Articles.size()), written.Articles);
      }
      EXPECT_EQ(ReadFile(stem + "-credits.bin"), AsBytes(CreditsScreen(issue)));
      EXPECT_EQ(ReadFile(stem + "-title.bin"), AsBytes(TitleScreen(issue)));
      EXPECT_EQ(ReadFile(stem + "-closing.txt"), AsBytes(ClosingText(issue)));
      if (!noPictures) {
        const uint32_t area = le::Get32(&data[kPictureAreaOffsetAt]);
        // The picture data runs from the offset stored in the header to the closing text, which is
        // the last thing in the file. Cutting the closing text's length off the end therefore
        // gives the expected .dat.
        EXPECT_EQ(ReadFile(stem + ".dat"), Bytes(data.begin() + area, data.end() - ClosingTextLengths[issue]));
      }
    }
  }
}

TEST(Zoxunpack, RefusesWhatIsNoDataFileAndWritesNothing) {
  const Bytes good = MakeDataFile(4, false);
  const uint32_t area = le::Get32(&good[kPictureAreaOffsetAt]);
  // Each case changes a fresh copy of the good file, so one refusal cannot come from the change of
  // another case.
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  auto setArea = [](Bytes& b, uint32_t v) { le::Put32(&b[kPictureAreaOffsetAt], v); };
  // Each row breaks one thing and names a piece of the reason expected for it, so a refusal on
  // other grounds fails the test. The cuts and offsets count from the start of the file: 8246 +
  // 40, for instance, lets the picture area begin 40 bytes after offset 8246 and so leaves the
  // packed text too little room.
  const struct {
    const char* What;
    Bytes File;
    const char* Reason;
  } cases[] = {
      {"empty", {}, "shorter than banner"},
      {"banner only", Bytes(good.begin(), good.begin() + 242), "shorter than banner"},
      {"issue digit 7", with([](Bytes& b) { b[123] = '7'; }), "issue digit"},
      {"banner changed", with([](Bytes& b) { b[10] = 'x'; }), "banner differs"},
      {"no room for the closing text", Bytes(good.begin(), good.begin() + 8246 + 100), "too short"},
      {"picture area inside the text's length field", with([&](Bytes& b) { setArea(b, 8248); }), "picture area"},
      {"picture area past the closing text", with([&](Bytes& b) { setArea(b, static_cast<uint32_t>(b.size())); }),
       "picture area"},
      {"packed text cut short", with([&](Bytes& b) { setArea(b, 8246 + 40); }), "packed text"},
      {"length field beyond what the code holds", with([&](Bytes& b) { b[8246 + 3] = 0x7F; }), "length field"},
  };
  (void)area;
  for (const auto& c : cases) {
    fixture::ScratchDir dir;
    fixture::WriteFile("zoxel.4", c.File);
    std::string console;
    EXPECT_EQ(Unpack({"zoxel.4"}, console), 1) << c.What;
    EXPECT_NE(console.find("zoxel.4 is not a Zoxel data file"), std::string::npos) << c.What << ": " << console;
    EXPECT_NE(console.find(c.Reason), std::string::npos) << c.What << ": " << console;
    // The input is still the only name, so no output and no temporary file was left behind.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"zoxel.4"}) << c.What;
  }
}

// A data file cut short, or longer than its issue's tables allow, is
// refused with what is missing or too much, exit code 1, nothing written.
TEST(Zoxunpack, RefusesACutDataFileSayingWhatIsMissing) {
  // Two issues are needed because their refusals differ: for issue 4 the messages compare the
  // total size with the expected one, for issue 2 they follow the 56 pictures one by one and name
  // the picture that fails.
  const Bytes four = MakeDataFile(4, false);
  const Bytes two = MakeDataFile(2, false);
  const Bytes twoWithout = MakeDataFile(2, true);
  const uint32_t fourArea = le::Get32(&four[kPictureAreaOffsetAt]);
  const uint32_t twoArea = le::Get32(&two[kPictureAreaOffsetAt]);
  // n must not exceed the size of b, or the end iterator would lie outside the vector.
  auto cut = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); };
  // Takes its argument by value, so the byte is added to a copy and the good file stays as it is
  // for the other cases.
  auto longer = [](Bytes b) {
    b.push_back('x');
    return b;
  };
  // Together 931464 bytes. A file cut to 20000 bytes holds 20000 - fourArea of them, so the
  // message must report 931464 - (20000 - fourArea) as missing.
  const uint64_t fourNeeds = 928061 + 3403;
  const struct {
    const char* What;
    Bytes File;
    // A std::string and not a const char* as in the test above, because some reasons are put
    // together at run time from the offsets.
    std::string Reason;
  } cases[] = {
      {"issue 4 cut inside its pictures", cut(four, 20000),
       "cut short: the picture area (928061 bytes) and the closing text (3403 bytes) of Zoxel #4 take " +
           std::to_string(fourNeeds) + " bytes from offset " + std::to_string(fourArea) + ", the file holds " +
           std::to_string(20000 - fourArea) + "; " + std::to_string(fourNeeds - (20000 - fourArea)) +
           " bytes are missing"},
      {"issue 4 without its last byte", cut(four, four.size() - 1), "; 1 bytes are missing"},
      {"issue 4 with a byte too many", longer(four),
       std::to_string(fourNeeds + 1) + " bytes from offset " + std::to_string(fourArea) +
           ", where the picture area (928061 bytes) and the closing text (3403 bytes) of Zoxel #4 take " +
           std::to_string(fourNeeds)},
      {"issue 2 cut inside its first picture", cut(two, twoArea + 100),
       "cut short or broken: picture 1 of 56 (civ1.gif) at offset 0 of the picture area does not end in the file"},
      {"issue 2 cut before a picture's filler", cut(two, twoArea + 3),
       "cut short: picture 1 of 56 (civ1.gif) at offset 0"},
      {"issue 2 cut inside its closing text", cut(two, two.size() - 1),
       "cut short: the closing text of Zoxel #2 has 1901 of its 1902 bytes; 1 bytes are missing"},
      {"issue 2 with a byte too many", longer(two),
       "1903 bytes after the 56 pictures, where the closing text of Zoxel #2 takes 1902"},
      {"issue 2 with a picture's filler changed",
       [&] {
         Bytes b = two;
         // Changes the first byte of the picture area, where the filler before picture 1 begins.
         // The size stays right, so only a look at the filler itself can find it.
         b[twoArea] = 'G';
         return b;
       }(),
       "picture 1 of 56 (civ1.gif) at offset 0 of the picture area does not begin with the picture filler"},
      {"issue 2 without pictures, cut", cut(twoWithout, twoWithout.size() - 100), "the packed text is broken"},
  };
  for (const auto& c : cases) {
    fixture::ScratchDir dir;
    // The name carries no issue number, yet the messages speak of Zoxel #4 or #2: the issue must
    // come from the content.
    fixture::WriteFile("zoxel.x", c.File);
    std::string console;
    EXPECT_EQ(Unpack({"zoxel.x"}, console), 1) << c.What;
    // rfind with position 0 can match only at the very start, so nothing may be printed before
    // this message.
    EXPECT_EQ(console.rfind("zoxunpack: zoxel.x is not a Zoxel data file: ", 0), 0u) << c.What << ": " << console;
    EXPECT_NE(console.find(c.Reason), std::string::npos) << c.What << ": " << console;
    EXPECT_NE(console.find("; nothing written"), std::string::npos) << c.What << ": " << console;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"zoxel.x"}) << c.What;
  }
}

// The five files appear together: a write, flush, close or rename failing
// anywhere leaves every earlier file as it was (and absent ones absent),
// a complete run replaces them all, and nothing is left beside them. A
// link at an output name is replaced, not written through.
TEST(Zoxunpack, AFailureAnywhereLeavesAllTheEarlierFilesAndNothingElse) {
  const Bytes data = MakeDataFile(4, false);
  fixture::ScratchDir dir;
  fixture::WriteFile("zoxel.4", data);
  const std::vector<std::string> outputs = {"zoxel4.txt", "zoxel4.dat", "zoxel4-credits.bin", "zoxel4-title.bin",
                                            "zoxel4-closing.txt"};
  std::string console;
  // The counter starts at zero for this complete run, so that writes holds the number of its write
  // calls and the loop below can let each of them fail in turn.
  rt::faults::Reset();
  ASSERT_EQ(Unpack({"zoxel.4"}, console), 0) << console;
  const long writes = rt::faults::WritesSoFar();
  std::map<std::string, Bytes> complete;
  for (const auto& o : outputs) complete[o] = ReadFile(o);

  // Three earlier files, two names free.
  auto plantEarlier = [&] {
    // All five names are cleared first, since a round before this one may have left files where
    // absent ones are wanted.
    for (const auto& o : outputs) std::filesystem::remove(o);
    // The contents differ, "old0", "old1" and "old2", so files put back under each other's names
    // would be noticed.
    for (int i = 0; i < 3; ++i) fixture::WriteFile(outputs[i], Bytes{'o', 'l', 'd', static_cast<uint8_t>('0' + i)});
  };
  auto expectEarlier = [&](const std::string& what) {
    for (int i = 0; i < 5; ++i) {
      if (i < 3) {
        EXPECT_EQ(ReadFile(outputs[i]), (Bytes{'o', 'l', 'd', static_cast<uint8_t>('0' + i)})) << what;
      } else {
        EXPECT_FALSE(std::filesystem::exists(outputs[i])) << what << ": " << outputs[i];
      }
    }
    // The data file and the three earlier files, nothing more: a temporary file forgotten after a
    // failure would show up here.
    EXPECT_EQ(zoxel::testing::Listing("."), (std::set<std::string>{"zoxel.4", outputs[0], outputs[1], outputs[2]}))
        << what;
  };
  // One write for each file but the picture data file, which goes in blocks.
  for (const auto& fault : zoxel::testing::EveryFault({.Writes = writes, .Fsyncs = 5, .Closes = 5, .Renames = 5})) {
    plantEarlier();
    fault.Arm();
    const int code = Unpack({"zoxel.4"}, console);
    // Disarmed before the checks and the next planting, so that a fault still pending cannot
    // strike the test's own file work.
    rt::faults::Reset();
    EXPECT_NE(code, 0) << fault.What;
    expectEarlier(fault.What);
  }

  plantEarlier();
  fixture::WriteFile("elsewhere", Bytes{'x'});
  // The earlier file has to go first, because create_symlink fails on a name that exists.
  std::filesystem::remove(outputs[0]);
  std::filesystem::create_symlink("elsewhere", outputs[0]);
  ASSERT_EQ(Unpack({"zoxel.4"}, console), 0) << console;
  EXPECT_FALSE(std::filesystem::is_symlink(outputs[0]));
  // The link's target keeps its one byte, which shows that the output took the place of the link
  // itself.
  EXPECT_EQ(ReadFile("elsewhere"), Bytes{'x'});
  for (const auto& o : outputs) EXPECT_EQ(ReadFile(o), complete[o]) << o;
}

// The whole chain with the real programs: an old issue 2 program through
// issuepack and zoxunpack to zox2htm's batch export of an article with
// picture buttons; giflib reads every ripped picture as the old one.
TEST(Chain, OldProgramToRippedPictures) {
  const std::string zox2htm = ZOX2HTM_BIN;
  fixture::ScratchDir dir;
  fixture::OldProgram program;
  program.Issue = 2;
  const fixture::WrittenProgram written = fixture::WriteOldProgram("zoxel2.exe", program);
  // Standard output and errors both go to log.txt, which each command starts afresh, so it holds
  // the last command's messages only.
  auto run = [](const std::string& command) { return std::system((command + " > log.txt 2>&1").c_str()); };
  ASSERT_EQ(run(ISSUEPACK_BIN), 0);
  ASSERT_EQ(run(std::string(ZOXUNPACK_BIN) + " zoxel.2"), 0);
  std::filesystem::create_directory("pictures");
  // The single quotes keep the shell from taking $BEGIN for a variable and putting its value in
  // its place.
  ASSERT_EQ(run(zox2htm + " --export zoxel2.txt zoxel2.dat '$BEGIN' pictures/"), 0)
      << std::string(ReadFile("log.txt").begin(), ReadFile("log.txt").end());
  EXPECT_TRUE(std::filesystem::exists("BEGIN.htm"));
  for (const char* name : fixture::kArticlePictures) {
    // The search ends only at a match, so each name in kArticlePictures has to stand in
    // PictureTable. The index found also serves for written.Pictures, which must keep the table's
    // order.
    int index = 0;
    while (std::string(PictureTable[index].PictureName) != name) ++index;
    const zoxel::testing::GiflibPicture gif = zoxel::testing::ReadWithGiflib("pictures/" + std::string(name));
    ASSERT_EQ(gif.Error, "") << name;
    const fixture::OldPicture& old = written.Pictures[index];
    EXPECT_EQ(gif.Width, old.Width) << name;
    EXPECT_EQ(gif.Height, old.Height) << name;
    EXPECT_EQ(gif.Pixels, old.Pixels) << name;
    Bytes palette(768);
    // The palette of the ripped GIF holds four times the old program's values: 63 becomes 252,
    // which still fits a byte. The 768 entries are three for each of 256 colours.
    for (int k = 0; k < 768; ++k) palette[k] = static_cast<uint8_t>(old.Palette[k] * 4);
    EXPECT_EQ(gif.Palette, palette) << name;
  }
}

TEST(Zoxunpack, UsageAndMissingFile) {
  fixture::ScratchDir dir;
  std::string console;
  // Code 2 comes up twice in this test for different causes, so the text on the console is checked
  // each time as well.
  EXPECT_EQ(Unpack({}, console), 2);
  EXPECT_NE(console.find("Usage: zoxunpack FILE"), std::string::npos);
  EXPECT_EQ(Unpack({"zoxel.9"}, console), 2);  // run-time error 2: file not found
  EXPECT_NE(console.find("Runtime error 2 at "), std::string::npos);
  // Neither call may create an output, not even an empty one.
  EXPECT_TRUE(dir.Names().empty());
}

TEST(Zoxunpack, AKillAtAnyCallIsRepairedByTheNextRun) {
  fixture::ScratchDir dir;
  fixture::WriteFile("zoxel.4", MakeDataFile(4, false));
  zoxel::testing::ExpectEveryKillRepaired(
      [] {
        std::string console;
        return Unpack({"zoxel.4"}, console);
      },
      [] {
        // Sets up a mixed start: two outputs with earlier contents and one name free. The credits
        // and closing files are left as they stand, so a repair has to cope with old, absent and
        // untouched names together.
        for (const char* o : {"zoxel4.txt", "zoxel4.dat"}) fixture::WriteFile(o, Bytes{'o', 'l', 'd'});
        std::filesystem::remove("zoxel4-title.bin");
      },
      {"zoxel4.txt", "zoxel4.dat", "zoxel4-credits.bin", "zoxel4-title.bin", "zoxel4-closing.txt"}, ".");
}

}  // namespace
}  // namespace issuepack
