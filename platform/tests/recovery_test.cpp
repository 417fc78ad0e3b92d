// After a run that ended early, the next run repairs what it left: every
// final name has its earlier file or the new one, a set all alike, and
// nothing beside; a living run's files and files no run made stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/output_set.h"
#include "platform/recovery.h"
#include "platform/runtime.h"
#include "testing/crash.h"
#include "testing/fault_injection.h"
#include "testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using zoxel::testing::Listing;
using zoxel::testing::ReadFile;
using zoxel::testing::RunInChild;
using zoxel::testing::ScratchDir;
using zoxel::testing::WriteFile;

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override { Earlier(); }
  void TearDown() override { rt::faults::Reset(); }

  void Earlier() {
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove_all(e.path());
    fs::create_directory(dir_.File("sub"));
    WriteFile(dir_.File("a.bin"), "earlier a");
    WriteFile(dir_.File("sub/b.txt"), "earlier b");
  }

  // Three files in two folders (each with its private folder), one of them new.
  void WriteSet() {
    rt::OutputSet set;
    set.Add(dir_.File("a.bin")).WriteExact("new a");
    set.Add(dir_.File("sub/b.txt")).WriteExact("new b");
    set.Add(dir_.File("sub/c.bin")).WriteExact("new c");
    set.Commit();
  }

  // Every final name has its earlier file or its new one, the set all of one
  // kind, and nothing else is there.
  void ExpectOneOfTheTwo(const std::string& why) {
    const std::string a = ReadFile(dir_.File("a.bin"));
    const bool isNew = a == "new a";
    EXPECT_TRUE(isNew || a == "earlier a") << why << ": " << a;
    EXPECT_EQ(ReadFile(dir_.File("sub/b.txt")), isNew ? "new b" : "earlier b") << why;
    EXPECT_EQ(fs::exists(dir_.File("sub/c.bin")), isNew) << why;
    if (isNew) { EXPECT_EQ(ReadFile(dir_.File("sub/c.bin")), "new c") << why; }
    const std::set<std::string> sub = isNew ? std::set<std::string>{"b.txt", "c.bin"} : std::set<std::string>{"b.txt"};
    EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"a.bin", "sub"})) << why;
    EXPECT_EQ(Listing(dir_.File("sub")), sub) << why;
  }

  // The private folder of a set of two files whose run was killed.
  std::string DeadPrivateFolder() {
    RunInChild([&] {
      rt::OutputSet set;
      set.Add(dir_.File("x.bin")).WriteExact("x");
      set.Add(dir_.File("y.bin")).WriteExact("y");
      ::raise(SIGKILL);
    });
    for (const auto& e : fs::directory_iterator(dir_.path()))
      if (e.path().filename().string().rfind(".zoxel-", 0) == 0) return fs::canonical(e.path()).string();
    return {};
  }

  ScratchDir dir_{"zoxel_recovery"};
};

TEST_F(RecoveryTest, AKillAtEveryCallIsRepairedToTheEarlierOrTheNewFiles) {
  for (const bool links : {true, false}) {
    const auto body = [&] {
      rt::faults::RefuseHardLinks(!links);
      WriteSet();
    };
    Earlier();
    const long calls = zoxel::testing::CallsOf(body);
    ASSERT_GT(calls, 10);
    for (long n = 1; n <= calls; ++n) {
      const std::string why = "killed at call " + std::to_string(n) + (links ? "" : " without hard links");
      Earlier();
      EXPECT_TRUE(zoxel::testing::KilledAt(RunInChild(body, n))) << why;
      rt::RepairFolder(dir_.path().string(), true);
      ExpectOneOfTheTwo(why);
    }
  }
}

TEST_F(RecoveryTest, ALivingRunsFilesStayAndGoOnceItIsDead) {
  int ready[2], hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    rt::OutputSet one, several;
    one.Add(dir_.File("x.bin")).WriteExact("x");
    several.Add(dir_.File("y.bin")).WriteExact("y");
    several.Add(dir_.File("z.bin")).WriteExact("z");
    (void)!::write(ready[1], "r", 1);
    char c;
    (void)!::read(hold[0], &c, 1);  // until the test lets go: never
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const std::set<std::string> during = Listing(dir_.path());
  EXPECT_EQ(during.size(), 4u);  // a.bin, sub, a temporary and a private folder
  const rt::Repairs none = rt::RepairFolder(dir_.path().string());
  EXPECT_EQ(none.Removed + none.Unjudged, 0);
  EXPECT_EQ(Listing(dir_.path()), during);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  const rt::Repairs after = rt::RepairFolder(dir_.path().string());
  EXPECT_EQ(after.Removed, 3);  // x.bin's, y.bin's and z.bin's temporaries
  EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"a.bin", "sub"}));
  EXPECT_NE(after.Summary("here").find("3 temporaries removed"), std::string::npos) << after.Summary("here");
}

TEST_F(RecoveryTest, APrivateFolderWithAForeignFileIsLeftAndNamed) {
  // A dead run's folder into which someone put a file of their own.
  const std::string folder = DeadPrivateFolder();
  ASSERT_FALSE(folder.empty());
  WriteFile(folder + "/.notes", "mine");
  const rt::Repairs r = rt::RepairFolder(dir_.path().string());
  EXPECT_EQ(r.Unjudged, 1);
  EXPECT_EQ(ReadFile(folder + "/.notes"), "mine");
  EXPECT_NE(r.Summary("here").find(folder), std::string::npos) << r.Summary("here");
}

// The renames stop working halfway through: the earlier files that could
// not go back stay in the private folder, the message says where, and the
// next run gives them back.
TEST_F(RecoveryTest, EarlierFilesKeptByAFailedRollbackAreNamedAndPutBackByTheNextRun) {
  for (const bool links : {true, false})
    for (long from = 2; from <= (links ? 3 : 5); ++from) {
      const std::string why =
          "renames failing from number " + std::to_string(from) + (links ? "" : " without hard links");
      Earlier();
      rt::faults::Reset();
      rt::faults::FailRenamesFrom(from);
      rt::faults::RefuseHardLinks(!links);
      std::string reason;
      try {
        WriteSet();
      } catch (const rt::RuntimeError& e) { reason = e.Reason; }
      rt::faults::Reset();
      ASSERT_FALSE(reason.empty()) << why;
      if (ReadFile(dir_.File("a.bin")) != "earlier a" || ReadFile(dir_.File("sub/b.txt")) != "earlier b") {
        EXPECT_NE(reason.find("kept in " + dir_.path().string()), std::string::npos) << why << ": " << reason;
      }
      rt::RepairFolder(dir_.path().string(), true);
      EXPECT_EQ(ReadFile(dir_.File("a.bin")), "earlier a") << why;
      EXPECT_EQ(ReadFile(dir_.File("sub/b.txt")), "earlier b") << why;
      EXPECT_EQ(Listing(dir_.File("sub")), (std::set<std::string>{"b.txt"})) << why;
      EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"a.bin", "sub"})) << why;
    }
}

// A record names the files it moves; one that names a file elsewhere (or
// is not whole) moves nothing.
TEST_F(RecoveryTest, ARecordNamingOtherFilesMovesNothing) {
  ScratchDir elsewhere("zoxel_recovery_other");
  WriteFile(elsewhere.File("victim"), "kept");
  const std::string folder = DeadPrivateFolder();
  ASSERT_FALSE(folder.empty());
  WriteFile(folder + "/.1~", "planted");
  WriteFile(folder + "/.commit", "zoxel commit 1\nfolder\t" + folder + "\nfile\t" + elsewhere.File("victim") + "\t" +
                                     folder + "/.1\t" + folder + "/.1~\t0\t0\nend\t1\n");
  rt::RepairFolder(dir_.path().string());
  EXPECT_EQ(ReadFile(elsewhere.File("victim")), "kept");
  EXPECT_TRUE(fs::exists(folder));  // an earlier file without a whole record: left as it is
}

TEST_F(RecoveryTest, AFailedFolderFlushIsAFailedWriteNamingTheFolderWithTheNewFilesInPlace) {
  for (const bool several : {false, true}) {
    Earlier();
    rt::faults::Reset();
    // A set of several files flushes its record's two folders first.
    rt::faults::FailFolderFlushAt(several ? 3 : 1);
    int code = 0;
    std::string file, reason;
    try {
      rt::OutputSet set;
      set.Add(dir_.File("a.bin")).WriteExact("new a");
      if (several) set.Add(dir_.File("sub/b.txt")).WriteExact("new b");
      set.Commit();
    } catch (const rt::RuntimeError& e) {
      code = e.Code;
      file = e.File;
      reason = e.Reason;
    }
    EXPECT_EQ(code, rt::kDiskWriteError) << several;
    EXPECT_EQ(fs::path(file), dir_.path()) << several;
    EXPECT_NE(reason.find("in place"), std::string::npos) << reason;
    EXPECT_EQ(ReadFile(dir_.File("a.bin")), "new a");
    EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"a.bin", "sub"}));
  }
}

// The scan reads a folder entry by entry, and a dead run's private folder
// of many files too: its peak memory is the same for 10 files as for 10,000.
TEST_F(RecoveryTest, TheScansMemoryDoesNotGrowWithTheNumberOfFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer keeps freed memory";
#endif
  auto peakGrowth = [&](int files) {
    Earlier();
    for (int i = 0; i < files; ++i)
      WriteFile(dir_.File("file-with-a-long-name-" + std::string(60, 'x') + std::to_string(i)), "");
    RunInChild([&] {
      rt::OutputSet set;
      for (int i = 0; i < files; ++i) set.Add(dir_.File("new-" + std::to_string(i))).WriteExact("n");
      ::raise(SIGKILL);
    });
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    RunInChild([&] {
      struct rusage before {
      }, after{};
      ::getrusage(RUSAGE_SELF, &before);
      const rt::Repairs r = rt::RepairFolder(dir_.path().string());
      ::getrusage(RUSAGE_SELF, &after);
      const long grown[2] = {after.ru_maxrss - before.ru_maxrss, r.Removed};
      (void)!::write(fds[1], grown, sizeof grown);
    });
    long grown[2] = {0, 0};
    EXPECT_EQ(::read(fds[0], grown, sizeof grown), static_cast<ssize_t>(sizeof grown));
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(grown[1], files);  // every temporary of the dead run
    EXPECT_EQ(Listing(dir_.path()).size(), static_cast<std::size_t>(files) + 2);
    return grown[0];  // kilobytes
  };
  const long small = peakGrowth(10);
  const long large = peakGrowth(10000);
  EXPECT_LT(large - small, 512) << small << " KB against " << large << " KB";
}

}  // namespace
