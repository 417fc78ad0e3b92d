// The output set: files appear together or not at all, under every injected
// failure and on the ending signals, and nothing is left beside them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ending_signals.h"
#include "platform/output_set.h"
#include "platform/runtime.h"
#include "testing/crash.h"
#include "testing/fault_injection.h"
#include "testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using zoxel::testing::Listing;
using zoxel::testing::ReadFile;
using zoxel::testing::ScratchDir;
using zoxel::testing::WriteFile;

class OutputSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::faults::Reset();
    MakeEarlierFiles();
  }
  void TearDown() override { rt::faults::Reset(); }

  // a.bin, b.txt and a link to a file outside, and nothing else.
  void MakeEarlierFiles() {
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove_all(e.path());
    WriteFile(dir_.File("a.bin"), "earlier a");
    WriteFile(dir_.File("b.txt"), "earlier b");
    WriteFile(outside_.File("target"), "not ours");
    fs::create_symlink(outside_.File("target"), dir_.File("link"));
  }

  // Four files of three kinds, in four writes: a.bin in two, b.txt through
  // the text writer, link over a symbolic link, c.bin new.
  void WriteAll(rt::OutputSet& set) {
    rt::File& a = set.Add(dir_.File("a.bin"));
    a.WriteExact("new ");
    a.WriteExact("a");
    set.AddText(dir_.File("b.txt")).WriteLn("new b");
    set.Add(dir_.File("link")).WriteExact("new link");
    rt::File& c = set.Add(dir_.File("c.bin"));
    c.WriteExact("new c");
    c.Close();  // a writer may close its file itself
  }

  void ExpectEarlierFiles(const std::string& why) {
    EXPECT_EQ(ReadFile(dir_.File("a.bin")), "earlier a") << why;
    EXPECT_EQ(ReadFile(dir_.File("b.txt")), "earlier b") << why;
    EXPECT_TRUE(fs::is_symlink(dir_.File("link"))) << why;
    EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"a.bin", "b.txt", "link"})) << why;
    EXPECT_EQ(ReadFile(outside_.File("target")), "not ours") << why;
  }

  void ExpectNewFiles() {
    EXPECT_EQ(ReadFile(dir_.File("a.bin")), "new a");
    EXPECT_EQ(ReadFile(dir_.File("b.txt")), "new b\r\n");
    EXPECT_FALSE(fs::is_symlink(dir_.File("link")));
    EXPECT_EQ(ReadFile(dir_.File("link")), "new link");
    EXPECT_EQ(ReadFile(dir_.File("c.bin")), "new c");
    EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"a.bin", "b.txt", "c.bin", "link"}));
    EXPECT_EQ(ReadFile(outside_.File("target")), "not ours");
  }

  ScratchDir dir_{"zoxel_out"};
  ScratchDir outside_{"zoxel_out_other"};
};

TEST_F(OutputSetTest, CommitPutsEveryFileInPlaceAndReplacesALinkInsteadOfWritingThroughIt) {
  rt::OutputSet set;
  WriteAll(set);
  // Before the commit only the private folder is new.
  EXPECT_EQ(Listing(dir_.path()).size(), 4u);
  EXPECT_EQ(ReadFile(dir_.File("a.bin")), "earlier a");
  set.Commit();
  ExpectNewFiles();
}

TEST_F(OutputSetTest, EveryInjectedFailureLeavesAllEarlierFilesAndNothingBeside) {
  // With hard links the earlier files are kept as links; without them they
  // are moved aside, one more rename each for the three that exist.
  for (const bool links : {true, false}) {
    const zoxel::testing::OperationCounts counts{.Writes = 5, .Fsyncs = 4, .Closes = 5, .Renames = links ? 4 : 7};
    for (const auto& fault : zoxel::testing::EveryFault(counts)) {
      const std::string why = fault.What + (links ? "" : " without hard links");
      fault.Arm();
      rt::faults::RefuseHardLinks(!links);
      int code = 0;
      std::string file;
      try {
        rt::OutputSet set;
        WriteAll(set);
        set.Commit();
      } catch (const rt::RuntimeError& e) {
        code = e.Code;
        file = e.File;
      }
      EXPECT_EQ(code, rt::kDiskWriteError) << why;
      EXPECT_EQ(fs::path(file).parent_path(), dir_.path()) << why << ": " << file;
      ExpectEarlierFiles(why);
    }
  }
  // One more of each than a run makes: nothing fails.
  rt::faults::Reset();
  rt::faults::FailRenameAt(8);
  rt::faults::RefuseHardLinks(true);
  rt::OutputSet set;
  WriteAll(set);
  set.Commit();
  ExpectNewFiles();
}

// When the renames stop working halfway through a commit, the earlier files
// that cannot be given back are the only copies of the user's files: each
// must still be somewhere under the folder, never removed.
TEST_F(OutputSetTest, AnEarlierFileThatCannotBePutBackIsKept) {
  for (const bool links : {true, false}) {
    for (long from = 2; from <= (links ? 4 : 7); ++from) {
      const std::string why =
          "renames failing from number " + std::to_string(from) + (links ? "" : " without hard links");
      MakeEarlierFiles();
      rt::faults::Reset();
      rt::faults::FailRenamesFrom(from);
      rt::faults::RefuseHardLinks(!links);
      int code = 0;
      try {
        rt::OutputSet set;
        WriteAll(set);
        set.Commit();
      } catch (const rt::RuntimeError& e) { code = e.Code; }
      rt::faults::Reset();
      EXPECT_EQ(code, rt::kDiskWriteError) << why;
      std::multiset<std::string> contents;
      for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
        if (e.is_regular_file() && !e.is_symlink()) contents.insert(ReadFile(e.path().string()));
      EXPECT_EQ(contents.count("earlier a"), 1u) << why;
      EXPECT_EQ(contents.count("earlier b"), 1u) << why;
      EXPECT_EQ(ReadFile(outside_.File("target")), "not ours") << why;
    }
  }
}

// A set of one file writes it beside its final name, without the private
// folder and without keeping the earlier file: every failure must still leave
// the earlier file (or the link, or no file) and nothing beside it.
TEST_F(OutputSetTest, ASingleFileAppearsWholeOrNotAtAll) {
  for (const char* name : {"a.bin", "link", "c.bin"}) {
    for (const auto& fault : zoxel::testing::EveryFault({.Writes = 2, .Fsyncs = 1, .Closes = 1, .Renames = 1})) {
      const std::string why = std::string(name) + ", " + fault.What;
      fault.Arm();
      int code = 0;
      try {
        rt::OutputSet set;
        rt::File& f = set.Add(dir_.File(name));
        f.WriteExact("new ");
        f.WriteExact(name);
        set.Commit();
      } catch (const rt::RuntimeError& e) {
        code = e.Code;
        EXPECT_EQ(e.File, dir_.File(name)) << why;
      }
      EXPECT_EQ(code, rt::kDiskWriteError) << why;
      ExpectEarlierFiles(why);
    }
    rt::faults::Reset();
    rt::OutputSet set;
    set.Add(dir_.File(name)).WriteExact(std::string("new ") + name);
    set.Commit();
    EXPECT_EQ(ReadFile(dir_.File(name)), std::string("new ") + name);
    EXPECT_FALSE(fs::is_symlink(dir_.File(name)));
    EXPECT_EQ(ReadFile(outside_.File("target")), "not ours");
    EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"a.bin", "b.txt", "link", name})) << name;
    MakeEarlierFiles();
  }
}

TEST_F(OutputSetTest, ASetNotCommittedLeavesNothing) {
  {
    rt::OutputSet set;
    WriteAll(set);
  }
  ExpectEarlierFiles("destroyed");
  rt::OutputSet set;
  WriteAll(set);
  set.Discard();
  ExpectEarlierFiles("discarded");
}

TEST_F(OutputSetTest, AddFailsAsCreatingTheNameWouldAndNamesIt) {
  fs::create_directory(dir_.File("folder"));
  WriteFile(dir_.File("readonly"), "kept");
  fs::permissions(dir_.File("readonly"), fs::perms::owner_read);
  struct Case {
    std::string Name;
    int Code;
  } cases[] = {
      {dir_.File("no/such/folder/x.bin"), rt::kPathNotFound},
      {dir_.File("folder"), rt::kAccessDenied},
      {dir_.File("folder/"), rt::kAccessDenied},
  };
  for (const Case& c : cases) {
    rt::OutputSet set;
    try {
      set.Add(c.Name);
      ADD_FAILURE() << c.Name;
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.Code, c.Code) << c.Name;
      EXPECT_EQ(e.File, c.Name);
    }
  }
  if (::geteuid() != 0) {  // the superuser may write anything
    rt::OutputSet set;
    EXPECT_THROW(set.Add(dir_.File("readonly")), rt::RuntimeError);
  }
  EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"a.bin", "b.txt", "folder", "link", "readonly"}));
}

TEST_F(OutputSetTest, AReplacedFileKeepsItsPermissions) {
  fs::permissions(dir_.File("a.bin"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  rt::OutputSet set;
  set.Add(dir_.File("a.bin")).WriteExact("x");
  set.Commit();
  EXPECT_EQ(fs::status(dir_.File("a.bin")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(OutputSetTest, ScratchFilesGoWithTheSet) {
  {
    rt::OutputSet set;
    const std::string scratch = set.Scratch(dir_.File("a.bin"), "civ1.gif");
    EXPECT_EQ(fs::path(scratch).filename(), "civ1.gif");
    EXPECT_NE(fs::path(scratch).parent_path(), dir_.path());
    WriteFile(scratch, "work");
    set.Add(dir_.File("a.bin")).WriteExact("new a");
    set.Commit();
  }
  EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"a.bin", "b.txt", "link"}));
}

using OutputSetDeathTest = OutputSetTest;

TEST_F(OutputSetDeathTest, EndingSignalsRemoveEveryTemporaryAndEndTheProgramBySignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          rt::EndingSignals signals;
          rt::OutputSet set;
          WriteAll(set);
          WriteFile(set.Scratch(dir_.File("x"), "scratch"), "work");
          ::raise(sig);
        },
        ::testing::KilledBySignal(sig), "");
    ExpectEarlierFiles(std::to_string(sig));
    // A single file, written beside its final name.
    EXPECT_EXIT(
        {
          rt::EndingSignals signals;
          rt::OutputSet set;
          set.Add(dir_.File("a.bin")).WriteExact("new a");
          ::raise(sig);
        },
        ::testing::KilledBySignal(sig), "");
    ExpectEarlierFiles(std::to_string(sig) + ", one file");
  }
}

// Names of every length, made and let go in turn, reuse the registry's
// nodes: a signal must still find each temporary alive at that moment, and
// only those.
TEST_F(OutputSetDeathTest, TheCleanUpFindsTemporariesOfEveryNameLengthAfterNodesAreReused) {
  EXPECT_EXIT(
      {
        rt::EndingSignals signals;
        // Folders whose names make the temporaries' paths of many lengths.
        std::vector<std::string> folders;
        for (std::size_t length : {1, 30, 60, 64, 130, 250}) {
          folders.push_back(dir_.File(std::string(length, 'f')));
          fs::create_directory(folders.back());
        }
        for (int round = 0; round < 3; ++round)
          for (const std::string& folder : folders) {
            rt::OutputSet set;
            set.Add(folder + "/x").WriteExact("x");
            set.Add(folder + "/y").WriteExact("y");
          }
        rt::OutputSet kept;
        kept.Add(folders[4] + "/k").WriteExact("k");
        kept.Add(folders[0] + "/s").WriteExact("s");
        kept.Add(dir_.File("a.bin")).WriteExact("new a");
        ::raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  for (const auto& e : fs::directory_iterator(dir_.path()))
    if (e.is_directory()) {
      EXPECT_TRUE(fs::is_empty(e.path())) << e.path();
      fs::remove(e.path());
    }
  ExpectEarlierFiles("after reuse");
}

// Past the file size limit (ulimit -f) a write fails as on a full disk: a
// run-time error 101 naming the file, the earlier file kept, nothing left
// beside it, instead of the end by SIGXFSZ with the temporaries in place.
TEST_F(OutputSetTest, AWritePastTheFileSizeLimitIsAFailedWrite) {
  for (const bool several : {false, true}) {
    const int status = zoxel::testing::RunInChild([&] {
      const rlimit small{1000, 1000};
      ::setrlimit(RLIMIT_FSIZE, &small);
      ::_exit(rt::RunMain([&] {
        rt::OutputSet set;
        set.Add(dir_.File("a.bin")).WriteExact(std::string(4000, 'a'));
        if (several) set.Add(dir_.File("c.bin")).WriteExact("c");
        set.Commit();
        return 0;
      }));
    });
    EXPECT_TRUE(WIFEXITED(status)) << several;
    EXPECT_EQ(WEXITSTATUS(status), rt::kDiskWriteError) << several;
    ExpectEarlierFiles(several ? "several" : "one");
  }
}

}  // namespace
