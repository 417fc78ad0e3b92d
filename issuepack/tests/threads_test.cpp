// issuepack with fewer threads than it asks for: a thread that cannot be
// started leaves its work to the threads that run, or to the main thread,
// and the data file is the same.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "issuepack/converter.h"
#include "issuepack/tests/old_program_fixture.h"
#include "platform/workers.h"
#include "testing/child_process.h"

namespace issuepack {
namespace {

using Bytes = std::vector<uint8_t>;

// Issue 2 in full: pictures made ahead, and a text long enough for the
// packer's tree workers.
void WriteIssue2() {
  fixture::OldProgram program;
  program.Issue = 2;
  program.TextSize = 300000;
  program.PictureSize = fixture::PictureSize::Large;
  fixture::WriteOldProgram("zoxel2.exe", program);
}

Bytes ConvertInProcess() {
  std::string console;
  EXPECT_EQ(fixture::RunCaptured([] { return RunIssuepack({"issuepack"}); }, console), 0) << console;
  return fixture::ReadFile("zoxel.2");
}

TEST(FewerThreads, RefusedThreadsGiveTheSameDataFile) {
  fixture::ScratchDir dir;
  WriteIssue2();
  const Bytes usual = ConvertInProcess();
  // None at all, only the first one, and some of the work ahead's but
  // none of the packer's.
  for (long refuseFrom : {1, 2, 4}) {
    rt::faults::RefuseThreadsFrom(refuseFrom);
    EXPECT_EQ(ConvertInProcess(), usual) << "threads refused from the " << refuseFrom << "th";
  }
  rt::faults::RefuseThreadsFrom(0);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZOXEL_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZOXEL_TEST_SANITIZED 1
#endif

// Under an address-space limit (ulimit -v, in KB) the threads' stacks come
// out of the limit: at each of these a thread or two could start and leave
// the main thread too little, and thread creation itself fails at some.
// The run does the work on the threads the limit leaves room for.
TEST(FewerThreads, AnAddressSpaceLimitStillConverts) {
#if defined(ZOXEL_TEST_SANITIZED)
  GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#else
  fixture::ScratchDir dir;
  WriteIssue2();
  const Bytes usual = ConvertInProcess();
  const std::string issuepack = std::string(ZOXEL_BINARY_DIR) + "/issuepack/issuepack";
  for (const char* limit : {"14000", "22000", "30000", "40000"}) {
    std::filesystem::remove("zoxel.2");
    zoxel::testing::ChildProcess child({"/bin/sh", "-c", "ulimit -v $1 && exec \"$0\"", issuepack, limit}, "");
    ASSERT_TRUE(child.Started());
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << limit;
    EXPECT_EQ(WEXITSTATUS(status), 0) << limit;
    EXPECT_EQ(fixture::ReadFile("zoxel.2"), usual) << limit;
  }
#endif
}

}  // namespace
}  // namespace issuepack
