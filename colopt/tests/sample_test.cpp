// End to end: the colopt program on the sample issue's article text.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "colopt/tests/render_check.h"
#include "testing/scratch_dir.h"

namespace colopt {
namespace {

using zoxel::testing::ReadFile;
using zoxel::testing::ScratchDir;
using zoxel::testing::WriteFile;

TEST(SampleIssueTest, ColoptShrinksItAndEveryArticleLooksTheSame) {
  ScratchDir dir;
  const std::string before = ReadFile(std::string(ZOXEL_SOURCE_DIR) + "/samples/zoxel6.txt");
  ASSERT_FALSE(before.empty());
  const std::string name = dir.File("zoxel6.txt");
  WriteFile(name, before);

  // The real program, answering the question of a long file.
  const std::string command = "echo y | " + std::string(COLOPT_BIN) + " " + name;
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string console;
  char buf[256];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) console.append(buf, n);
  const int status = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << console;
  EXPECT_NE(console.find("Done.\nOptimization : "), std::string::npos) << console;

  const std::string after = ReadFile(name);
  EXPECT_LT(after.size(), before.size());
  EXPECT_EQ(check::Compare(before, after, dir.File("before.txt"), dir.File("after.txt")), "");
  EXPECT_GT(check::ArticleIds(check::Lines(dir.File("before.txt"))).size(), 5u);

  // A second run keeps the look as well.
  ASSERT_EQ(::system((std::string(COLOPT_BIN) + " " + name + " > /dev/null").c_str()), 0);
  EXPECT_EQ(check::Compare(after, ReadFile(name), dir.File("before.txt"), dir.File("after.txt")), "");
}

}  // namespace
}  // namespace colopt
