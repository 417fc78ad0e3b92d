// The export's files under injected faults: whichever write, flush, close or
// rename fails, the run says so in its exit code, every file holds either its
// earlier bytes or the whole new file, and nothing is left beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/console.h"
#include "platform/runtime.h"
#include "testing/console_run.h"
#include "testing/fault_injection.h"
#include "zox2htm/batch_export.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

const std::string kSamples = std::string(ZOXEL_SOURCE_DIR) + "/samples/";
// The gallery with its title row as a heading: a text dump, a page, a heading
// picture and two ripped pictures.
const std::vector<std::string> kFiles = {"OBRAZY.txt", "OBRAZY.htm", "pics/OBRAZY1.gif", "pics/obr1.gif",
                                         "pics/obr2.gif"};

int Export() {
  const std::vector<std::string> args = {
      "zox2htm", "--export", "--mark", "1", kSamples + "zoxel6.txt", kSamples + "zoxel6.dat", "$OBRAZKY", "pics/"};
  return zoxel::testing::RunCaptured([&args] { return RunBatchExport(args); }).Code;
}

TEST(ExportFaults, EveryFileHoldsItsEarlierBytesOrTheWholeNewFile) {
  ScratchDir dir;
  fs::create_directory("pics");
  ASSERT_EQ(Export(), 0);
  std::map<std::string, std::string> fresh;
  for (const std::string& f : kFiles) fresh[f] = ReadFile(f);
  const std::set<std::string> top = zoxel::testing::Listing("."), pics = zoxel::testing::Listing("pics");

  const struct {
    const char* What;
    void (*Inject)(long);
  } kinds[] = {{"write", rt::faults::FailWriteAt},
               {"fsync", rt::faults::FailFsyncAt},
               {"close", rt::faults::FailCloseAt},
               {"rename", rt::faults::FailRenameAt}};
  for (const auto& kind : kinds) {
    // The nth operation of the kind, for n = 1, 2, ... until the run makes
    // fewer than n of them and succeeds.
    for (long n = 1;; ++n) {
      SCOPED_TRACE(std::string(kind.What) + " " + std::to_string(n));
      for (const std::string& f : kFiles) WriteFile(f, "earlier " + f);
      rt::faults::Reset();
      kind.Inject(n);
      const int code = Export();
      rt::faults::Reset();
      for (const std::string& f : kFiles) {
        const std::string bytes = ReadFile(f);
        if (code == 0) {
          EXPECT_EQ(bytes, fresh[f]) << f;
        } else {
          EXPECT_TRUE(bytes == fresh[f] || bytes == "earlier " + f) << f << " holds " << bytes.size() << " bytes";
        }
      }
      EXPECT_EQ(zoxel::testing::Listing("."), top);
      EXPECT_EQ(zoxel::testing::Listing("pics"), pics);
      if (code == 0) {
        EXPECT_GT(n, 1) << "no " << kind.What << " to fail";
        break;
      }
      // A failed write is the run time's disk write error, whichever file.
      if (std::string(kind.What) == "write") { EXPECT_EQ(code, rt::kDiskWriteError); }
      ASSERT_LT(n, 1000);
    }
  }
}

// A symbolic link at an output name is replaced by the new file; what it
// pointed to stays as it was.
TEST(ExportFaults, ALinkAtAnOutputNameIsReplacedNotWrittenThrough) {
  ScratchDir dir;
  fs::create_directory("pics");
  fs::create_directory("elsewhere");
  for (const std::string& f : kFiles) {
    const std::string target = (fs::current_path() / "elsewhere" / fs::path(f).filename()).string();
    WriteFile(target, "keep");
    fs::create_symlink(target, f);
  }
  ASSERT_EQ(Export(), 0);
  for (const std::string& f : kFiles) {
    EXPECT_FALSE(fs::is_symlink(f)) << f;
    EXPECT_NE(ReadFile(f), "keep") << f;
    EXPECT_EQ(ReadFile("elsewhere/" + fs::path(f).filename().string()), "keep") << f;
  }
}

}  // namespace
}  // namespace zox2htm
