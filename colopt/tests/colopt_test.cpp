/*
 * Runs colopt inside the test process on files in scratch directories and checks four things: the
 * exit code, the console text, the bytes of the file and what is left beside it. Colopt() feeds
 * the arguments and a typed answer to RunColopt and hands back an Outcome. Whether a rewritten
 * text still looks the same is judged by check::Compare, which renders both versions. Failures are
 * staged through rt::faults, armed before a run and Reset after it so that they do not reach the
 * next one. Where a run may be killed by a signal or must give up root, it gets a process of its
 * own.
 */
#include "colopt/colopt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "colopt/optimizer.h"
#include "colopt/tests/render_check.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "testing/child_process.h"
#include "testing/console_run.h"
#include "testing/crash.h"
#include "testing/scratch_dir.h"

namespace colopt {
namespace {

using zoxel::testing::ReadFile;
using zoxel::testing::ScratchDir;
using zoxel::testing::WriteFile;

const std::string kBanner = "\nZoxel Ansi Optimizer v.1.00 - rebuilt for the Zoxel tool set\n";
const std::string kQuestion =
    "File is longer than 64k.\n"
    "Press \"Y\" if you want to optimize it, any other will stop the program.\n";

struct Outcome {
  int Code;
  std::string Console;
};

// One run of the program as main runs it, the console captured.
Outcome Colopt(const std::vector<std::string>& args, const std::string& answer = "") {
  // With the default empty answer the program meets the end of its input at the question, which
  // has to count as a refusal.
  std::istringstream answers(answer);
  zoxel::testing::ConsoleRun run = zoxel::testing::RunCaptured([&] { return RunColopt(args, answers); });
  return {run.Code, run.Console};
}

// Files in the directory other than `keep`: a run leaves no temporary file.
std::vector<std::string> Others(const ScratchDir& dir, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename() != keep) names.push_back(e.path().filename().string());
  return names;
}

// An article text of exactly `size` bytes with codes to drop on every line.
std::string TextOfSize(std::size_t size) {
  // The empty line matters: an article's first row is not shown, so codes placed there would
  // escape the render comparison.
  std::string t = "$BEGIN\r\n\r\n";
  while (t.size() + 16 < size) t += "|07abc |04de|04f\r\n";
  t.append(size - t.size(), 'x');
  return t;
}

TEST(ColoptTest, OptimizesTheFileInPlaceAndReports) {
  ScratchDir dir;
  const std::string name = dir.File("zoxel6.txt");
  const std::string before = "$BEGIN\r\n\r\nx|07y|04 z\r\n$END\r\n";
  WriteFile(name, before);
  ::chmod(name.c_str(), 0640);

  Outcome r = Colopt({"colopt", name});
  EXPECT_EQ(r.Code, 0);
  // The first "|07" is the start colour and goes; "|04" only moves behind the blank. That saves 3
  // of 28 bytes, and 25/28 is 89.2857 percent: the two decimals are cut off, not rounded up to
  // 89.29.
  EXPECT_EQ(r.Console, kBanner + "Done.\nOptimization : 25/28 (89.28%)\n");
  const std::string after = ReadFile(name);
  EXPECT_EQ(after, "$BEGIN\r\n\r\nxy |04z\r\n$END\r\n");
  EXPECT_EQ(check::Compare(before, after, dir.File("a.tmp"), dir.File("b.tmp")), "");
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  // The optimized file must keep the permission bits set above, although the run puts its text in
  // a temporary file first.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Compare wrote these two files into the same directory, so they must go before Others can show
  // that the run itself left nothing.
  std::filesystem::remove(dir.File("a.tmp"));
  std::filesystem::remove(dir.File("b.tmp"));
  EXPECT_TRUE(Others(dir, "zoxel6.txt").empty());
}

TEST(ColoptTest, ALinkStaysALinkToTheOptimizedFile) {
  ScratchDir dir;
  WriteFile(dir.File("real.txt"), "x|07y");
  // The relative target resolves against the directory of the link, so it finds real.txt whatever
  // the working directory is.
  std::filesystem::create_symlink("real.txt", dir.File("link.txt"));
  EXPECT_EQ(Colopt({"colopt", dir.File("link.txt")}).Code, 0);
  // Renaming the new text over the link's own name would turn the link into a plain file and leave
  // real.txt unoptimized.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.txt")));
  EXPECT_EQ(ReadFile(dir.File("real.txt")), "xy");
}

TEST(ColoptTest, WithoutAFileNameShowsTheUsage) {
  Outcome r = Colopt({"colopt"});
  EXPECT_EQ(r.Code, 2);
  EXPECT_EQ(r.Console, kBanner + "\nParameter missing !\nCOLOPT.EXE file.00x\n");
}

TEST(ColoptTest, EmptyFilesAndFilesOfOnlyCodes) {
  struct Case {
    std::string Before, After, Statistics;
  };
  // Nothing out of nothing counts as 100 percent, so no division by zero. In the second case 16
  // bytes shrink to the two line ends, 4 bytes, because codes with no text behind them change
  // nothing that shows.
  const std::vector<Case> cases = {
      {"", "", "Optimization : 0/0 (100.00%)"},
      {"|04||1|07\r\n||0\r\n", "\r\n\r\n", "Optimization : 4/16 (25.00%)"},
      {"$BEGIN\r\n\r\nab\r\n$END\r\n", "$BEGIN\r\n\r\nab\r\n$END\r\n", "Optimization : 20/20 (100.00%)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Before);
    ScratchDir dir;
    WriteFile(dir.File("f.txt"), c.Before);
    Outcome r = Colopt({"colopt", dir.File("f.txt")});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Console, kBanner + "Done.\n" + c.Statistics + "\n");
    EXPECT_EQ(ReadFile(dir.File("f.txt")), c.After);
  }
}

TEST(ColoptTest, AFileLongerThan65535BytesBringsTheQuestion) {
  struct Case {
    std::size_t Size;
    std::string Answer;
    bool Asked, Optimized;
  };
  // The limit lies between 65535 and 65536 bytes. A lower-case "y" and a whole "Yes" both count as
  // consent; "n" and no answer at all leave the file alone, and still end with code 0.
  const std::vector<Case> cases = {
      {65535, "", false, true},   {65536, "n\n", true, false},   {65536, "", true, false},
      {65536, "y\n", true, true}, {131071, "Yes\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Size) + " " + c.Answer);
    ScratchDir dir;
    const std::string before = TextOfSize(c.Size);
    WriteFile(dir.File("f.txt"), before);
    Outcome r = Colopt({"colopt", dir.File("f.txt")}, c.Answer);
    EXPECT_EQ(r.Code, 0);
    const std::string after = ReadFile(dir.File("f.txt"));
    std::string expected = kBanner + (c.Asked ? kQuestion : "");
    if (c.Optimized) {
      expected += "Done.\n" + StatisticsLine(after.size(), before.size()) + "\n";
      EXPECT_LT(after.size(), before.size());
      EXPECT_EQ(check::Compare(before, after, dir.File("a.tmp"), dir.File("b.tmp")), "");
    } else {
      EXPECT_EQ(after, before);
    }
    EXPECT_EQ(r.Console, expected);
  }
}

TEST(ColoptTest, AFailedWriteLeavesTheFileAsItWas) {
  ScratchDir dir;
  const std::string name = dir.File("f.txt");
  const std::string before = TextOfSize(200000);
  std::string optimized;
  // Optimizing in memory gives the bytes the file must hold after a good run, and the size from
  // which the number of writes follows.
  Optimize(before, optimized);
  // Rounds up to whole pieces of 65535 bytes: any size from 131071 to 196605 gives 3. The
  // assertion keeps the loop from silently covering fewer writes if the sample text changes.
  const long writes = static_cast<long>((optimized.size() + 65534) / 65535);
  ASSERT_EQ(writes, 3);
  for (long k = 1; k <= writes; ++k) {
    SCOPED_TRACE(k);
    WriteFile(name, before);
    rt::faults::Reset();
    rt::faults::FailWriteAt(k);
    Outcome r = Colopt({"colopt", name}, "y\n");
    rt::faults::Reset();
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Console, kBanner + kQuestion + "Error writing data.\n");
    EXPECT_EQ(ReadFile(name), before);
    EXPECT_TRUE(Others(dir, "f.txt").empty());
  }
  // With no fault armed the same file goes through, so the failures above came from the staged
  // writes alone.
  EXPECT_EQ(Colopt({"colopt", name}, "y\n").Code, 0);
  EXPECT_EQ(ReadFile(name), optimized);
}

TEST(ColoptTest, FilesThatCannotBeReadStopWithTheRunTimeError) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  WriteFile(dir.File("f.txt"), "x|07y");
  struct Case {
    std::string Name;
    long FailRead;
    int Code;
  };
  // The exit code is the run-time error number itself: 2 for a missing file, 5 for a folder, 100
  // for a failed read. A FailRead of 0 arms no fault.
  const std::vector<Case> cases = {
      {dir.File("missing.txt"), 0, 2},
      {dir.File("folder"), 0, 5},
      {dir.File("f.txt"), 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    rt::faults::Reset();
    if (c.FailRead) rt::faults::FailReadAt(c.FailRead);
    Outcome r = Colopt({"colopt", c.Name});
    rt::faults::Reset();
    EXPECT_EQ(r.Code, c.Code);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // what follows " at " is left open.
    EXPECT_EQ(r.Console.rfind(kBanner + "Runtime error " + std::to_string(c.Code) + " at ", 0), 0u) << r.Console;
  }
  EXPECT_EQ(ReadFile(dir.File("f.txt")), "x|07y");
}

// Runs colopt on `name` as an ordinary user (root may write anything) and
// returns the exit code.
int ColoptAsUser(const std::string& name) {
  if (::geteuid() != 0) return Colopt({"colopt", name}).Code;
  // Root given up cannot be taken back, so it is dropped in a child and the test process keeps its
  // rights.
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The group goes first, since after setuid the process may no longer change it. 99 differs
    // from the expected 5, so a failed drop cannot pass as a refusal. _exit keeps the child from
    // running the exit handlers it inherited from the test process.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    ::_exit(Colopt({"colopt", name}).Code);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ColoptTest, AFileOrFolderWeMayNotWriteStopsWithTheRunTimeErrorUnchanged) {
  struct Case {
    const char* What;
    mode_t File, Folder;
  };
  // Each case blocks one thing only: in the first the folder would allow a rename, so the refusal
  // must come from the file's own mode. Owner, group and others get equal bits, so it makes no
  // difference whether the run owns the file.
  const Case cases[] = {
      {"read-only file", 0444, 0777},
      {"read-only folder, where the temporary file cannot go", 0666, 0555},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ScratchDir dir;
    const std::string name = dir.File("f.txt");
    WriteFile(name, "x|07y");
    ::chmod(name.c_str(), c.File);
    ::chmod(dir.path().c_str(), c.Folder);
    EXPECT_EQ(ColoptAsUser(name), 5);
    EXPECT_EQ(ReadFile(name), "x|07y");
    EXPECT_TRUE(Others(dir, "f.txt").empty());
  }
}

TEST(ColoptTest, AnEndingSignalAtAnyMomentLeavesTheEarlierOrTheNewFileAndNothingBeside) {
  ScratchDir dir;
  const std::string name = dir.File("big.txt");
  const std::string before = TextOfSize(50u << 20);
  WriteFile(name, before);
  ASSERT_EQ(Colopt({"colopt", name}, "y\n").Code, 0);
  const std::string after = ReadFile(name);
  // If both texts were equal, the check for the earlier or the new file below would prove nothing.
  ASSERT_LT(after.size(), before.size());
  const std::string program = COLOPT_BIN;
  // A moment is a time from the start, or (-1) the moment the temporary
  // appears beside the file.
  const struct {
    int Sig;
    int AfterMs;
  } moments[] = {{SIGTERM, 0}, {SIGINT, 50}, {SIGHUP, 200}, {SIGTERM, -1}, {SIGINT, -1}, {SIGHUP, -1}};
  for (const auto& m : moments) {
    SCOPED_TRACE(std::to_string(m.Sig) + " after " + std::to_string(m.AfterMs) + " ms");
    WriteFile(name, before);
    zoxel::testing::ChildProcess child({program, name}, "y\n");
    ASSERT_TRUE(child.Started());
    if (m.AfterMs >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(m.AfterMs));
    } else {
      // Polls every 100 microseconds and gives up after 20000 tries, at least 2 seconds, so a
      // temporary file that is never seen cannot hang the test.
      for (int i = 0; i < 20000 && Others(dir, "big.txt").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    child.Signal(m.Sig);
    const int status = child.Wait();
    if (WIFSIGNALED(status)) EXPECT_EQ(WTERMSIG(status), m.Sig);
    else EXPECT_EQ(WEXITSTATUS(status), 0);  // done before the signal came
    const std::string now = ReadFile(name);
    // Comparing inside EXPECT_TRUE prints just the size on failure instead of two texts of up to
    // 50 MB.
    EXPECT_TRUE(now == before || now == after) << now.size();
    EXPECT_TRUE(Others(dir, "big.txt").empty());
  }
}

TEST(ColoptTest, StatisticsLine) {
  struct Case {
    uint64_t NewSize, OldSize;
    const char* Line;
  };
  // The last case has sizes beyond a signed 32-bit number, and scaling them to a percentage leaves
  // the unsigned 32-bit range too.
  const Case cases[] = {
      {9505, 10000, "Optimization : 9505/10000 (95.05%)"},
      {10000, 10000, "Optimization : 10000/10000 (100.00%)"},
      {5, 100, "Optimization : 5/100 (5.00%)"},
      {1, 3, "Optimization : 1/3 (33.33%)"},
      {0, 0, "Optimization : 0/0 (100.00%)"},
      {3000000000, 4000000000, "Optimization : 3000000000/4000000000 (75.00%)"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatisticsLine(c.NewSize, c.OldSize), c.Line);
}

// An editor saves the file while colopt runs, as a new file renamed over
// it or written in place: colopt replaces nothing, says so, and ends with 1.
TEST(ColoptTest, AFileChangedWhileItRunsIsNotReplaced) {
  ScratchDir dir;
  const std::string name = dir.File("f.txt");
  const std::string before = TextOfSize(200000);
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "written in place" : "saved as a new file");
    WriteFile(name, before);
    rt::faults::Reset();
    // The callback plays the editor in the middle of the run, when colopt has already read the old
    // text but not yet replaced the file.
    rt::faults::BeforeCommit([&] {
      if (inPlace) {
        WriteFile(name, "the editor's text");
      } else {
        WriteFile(dir.File("f.new"), "the editor's text");
        // The rename also takes f.new away, so anything Others finds afterwards was left by
        // colopt.
        std::filesystem::rename(dir.File("f.new"), name);
      }
    });
    const Outcome r = Colopt({"colopt", name}, "y\n");
    rt::faults::Reset();
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Console.find(name + " was changed by another program while it was optimized"), std::string::npos)
        << r.Console;
    EXPECT_EQ(ReadFile(name), "the editor's text");
    EXPECT_TRUE(Others(dir, "f.txt").empty());
  }
}

// However the write fails (the flush, the rename, the folder's flush after
// it), the message and exit code are those of a full disk.
TEST(ColoptTest, EveryFailedWriteIsErrorWritingData) {
  ScratchDir dir;
  const std::string name = dir.File("f.txt");
  const std::string before = TextOfSize(200000);
  for (void (*fail)(long) : {rt::faults::FailFsyncAt, rt::faults::FailRenameAt, rt::faults::FailFolderFlushAt}) {
    WriteFile(name, before);
    rt::faults::Reset();
    fail(1);
    const Outcome r = Colopt({"colopt", name}, "y\n");
    rt::faults::Reset();
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Console, kBanner + kQuestion + "Error writing data.\n");
    // The file's contents are not compared here: when the folder's flush fails, the rename has
    // already put the new text in place.
    EXPECT_TRUE(Others(dir, "f.txt").empty());
  }
}

TEST(ColoptTest, AKillAtAnyCallIsRepairedByTheNextRun) {
  ScratchDir dir;
  const std::string name = dir.File("f.txt");
  const std::string before = TextOfSize(200000);
  // The second callback puts the unoptimized text back, so that a run can start from the same
  // bytes again.
  zoxel::testing::ExpectEveryKillRepaired(
      [&] {
        return Colopt({"colopt", name}, "y\n").Code;
      },
      [&] { WriteFile(name, before); }, {name}, dir.path());
}

}  // namespace
}  // namespace colopt
