// The runner: host choice, script errors, and every way a program ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/runtime.h"

namespace {

using ::testing::HasSubstr;

struct Result {
  int code;
  std::string out, err;
};

Result RunProgram(std::vector<std::string> args, const pc::Program& program) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int code = pc::RunInteractive(static_cast<int>(argv.size()), argv.data(), program);
  Result r{code, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
  return r;
}

std::string Script(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

int HelloThenKey(pc::Machine& m, const std::vector<std::string>& args) {
  m.Write("hello " + (args.size() > 1 ? args[1] : std::string("?")));
  m.ReadKey();
  return 7;
}

TEST(RunInteractive, ScriptedRunPrintsTheLastScreen) {
  Result r = RunProgram({"prog", "--script", Script("ok.script", "key a\n"), "arg"}, HelloThenKey);
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.out, "hello arg\n");
}

TEST(RunInteractive, ScriptUsedUpWhileWaitingEndsWithZero) {
  Result r = RunProgram({"prog", "--script", Script("empty.script", "# nothing\n")}, HelloThenKey);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "hello ?\n");
}

TEST(RunInteractive, BadScriptsAreUsageErrors) {
  Result missing = RunProgram({"prog", "--script", "/nonexistent/x.script"}, HelloThenKey);
  EXPECT_EQ(missing.code, 2);
  EXPECT_THAT(missing.err, HasSubstr("/nonexistent/x.script"));

  Result bad = RunProgram({"prog", "--script", Script("bad.script", "key a\nwait soon\n")}, HelloThenKey);
  EXPECT_EQ(bad.code, 2);
  EXPECT_THAT(bad.err, HasSubstr("line 2"));
  EXPECT_EQ(bad.out, "");

  Result noName = RunProgram({"prog", "--script"}, HelloThenKey);
  EXPECT_EQ(noName.code, 2);

  // A word of the script reaches the terminal only as characters.
  Result escape = RunProgram({"prog", "--script",
                              Script("esc.script",
                                     "key \x1b[2J\x9b"
                                     "1m\n")},
                             HelloThenKey);
  EXPECT_EQ(escape.code, 2);
  EXPECT_THAT(escape.err, HasSubstr("unknown key"));
  EXPECT_EQ(escape.err.find('\x1b'), std::string::npos) << escape.err;
  EXPECT_EQ(escape.err.find("\xC2\x9B"), std::string::npos) << escape.err;
}

TEST(RunInteractive, EndsBecomeExitCodesAfterTheScreen) {
  const std::string script = Script("k.script", "key a\n");
  Result halt = RunProgram({"prog", "--script", script}, [](pc::Machine& m, const std::vector<std::string>&) -> int {
    m.Write("screen");
    rt::Stop(1, "Chyba: soubor nenalezen");
  });
  EXPECT_EQ(halt.code, 1);
  EXPECT_EQ(halt.out, "screen\nChyba: soubor nenalezen\n");

  Result err = RunProgram({"prog", "--script", script}, [](pc::Machine&, const std::vector<std::string>&) -> int {
    rt::File f;
    f.Open("/nonexistent/file.bin");
    return 0;
  });
  EXPECT_EQ(err.code, 3);
  EXPECT_THAT(err.out, ::testing::MatchesRegex("Runtime error 3 at [0-9A-F]{4}:[0-9A-F]{4}\n"));
  EXPECT_THAT(err.err, HasSubstr("/nonexistent/file.bin"));

  Result heap = RunProgram({"prog", "--script", script},
                           [](pc::Machine&, const std::vector<std::string>&) -> int { throw std::bad_alloc(); });
  EXPECT_EQ(heap.code, 203);
}

TEST(RunInteractive, TerminalHostRefusesWhatIsNotATerminal) {
  // Standard output is captured into a file here, so it is no terminal.
  Result r = RunProgram({"prog"}, [](pc::Machine& m, const std::vector<std::string>&) {
    m.KeyPressed();
    return 0;
  });
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("prog: This program draws its screen in a terminal"));
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("draws its screen")));

  // A program that ends without waiting for input still leaves its screen.
  Result quick = RunProgram({"prog"}, [](pc::Machine& m, const std::vector<std::string>&) {
    m.WriteLn(" Usage: prog <file>");
    return 2;
  });
  EXPECT_EQ(quick.code, 2);
  EXPECT_EQ(quick.out, " Usage: prog <file>\n");
}

}  // namespace
