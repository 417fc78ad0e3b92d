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

// Runs small programs through pc::RunInteractive in this process and checks the exit code and both
// output streams. RunProgram builds the argument array, captures the streams around the call and
// returns the three results as a Result. Script writes a key script into the test's temporary
// folder, and its path then follows --script; a run without that option gets the terminal host.
// HelloThenKey returns 7 only after its key arrives, so a test can tell a finished program from
// one that was ended while waiting.
struct Result {
  int Code;
  std::string Out, Err;
};

Result RunProgram(std::vector<std::string> args, const pc::Program& program) {
  // The pointers lead into the strings of args, so args must not be resized or changed until
  // RunInteractive has returned.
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
  // The runner takes --script and its path out of the arguments, so the program finds "arg" at
  // args[1].
  EXPECT_EQ(r.Code, 7);
  EXPECT_EQ(r.Out, "hello arg\n");
}

TEST(RunInteractive, ScriptUsedUpWhileWaitingEndsWithZero) {
  Result r = RunProgram({"prog", "--script", Script("empty.script", "# nothing\n")}, HelloThenKey);
  // ReadKey does not return here, so the program's own 7 is lost, while the screen written before
  // the wait is still printed.
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Out, "hello ?\n");
}

TEST(RunInteractive, BadScriptsAreUsageErrors) {
  Result missing = RunProgram({"prog", "--script", "/nonexistent/x.script"}, HelloThenKey);
  EXPECT_EQ(missing.Code, 2);
  EXPECT_THAT(missing.Err, HasSubstr("/nonexistent/x.script"));

  Result bad = RunProgram({"prog", "--script", Script("bad.script", "key a\nwait soon\n")}, HelloThenKey);
  EXPECT_EQ(bad.Code, 2);
  EXPECT_THAT(bad.Err, HasSubstr("line 2"));
  EXPECT_EQ(bad.Out, "");

  Result noName = RunProgram({"prog", "--script"}, HelloThenKey);
  EXPECT_EQ(noName.Code, 2);

  // A word of the script reaches the terminal only as characters.
  Result escape = RunProgram({"prog", "--script",
                              Script("esc.script",
                                     "key \x1b[2J\x9b"
                                     "1m\n")},
                             HelloThenKey);
  EXPECT_EQ(escape.Code, 2);
  EXPECT_THAT(escape.Err, HasSubstr("unknown key"));
  EXPECT_EQ(escape.Err.find('\x1b'), std::string::npos) << escape.Err;
  // C2 9B is the UTF-8 form of the C1 control 0x9B, which a terminal could act on just as it does
  // on ESC [.
  EXPECT_EQ(escape.Err.find("\xC2\x9B"), std::string::npos) << escape.Err;
}

TEST(RunInteractive, EndsBecomeExitCodesAfterTheScreen) {
  const std::string script = Script("k.script", "key a\n");
  Result halt = RunProgram({"prog", "--script", script}, [](pc::Machine& m, const std::vector<std::string>&) -> int {
    m.Write("screen");
    rt::Stop(1, "Chyba: soubor nenalezen");
  });
  EXPECT_EQ(halt.Code, 1);
  // The halt message starts a line of its own below the screen text, though the program wrote no
  // line end.
  EXPECT_EQ(halt.Out, "screen\nChyba: soubor nenalezen\n");

  Result err = RunProgram({"prog", "--script", script}, [](pc::Machine&, const std::vector<std::string>&) -> int {
    rt::File f;
    f.Open("/nonexistent/file.bin");
    return 0;
  });
  EXPECT_EQ(err.Code, 3);
  EXPECT_THAT(err.Out, ::testing::MatchesRegex("Runtime error 3 at [0-9A-F]{4}:[0-9A-F]{4}\n"));
  EXPECT_THAT(err.Err, HasSubstr("/nonexistent/file.bin"));

  Result heap = RunProgram({"prog", "--script", script},
                           [](pc::Machine&, const std::vector<std::string>&) -> int { throw std::bad_alloc(); });
  EXPECT_EQ(heap.Code, 203);
}

TEST(RunInteractive, TerminalHostRefusesWhatIsNotATerminal) {
  // Standard output is captured into a file here, so it is no terminal.
  Result r = RunProgram({"prog"}, [](pc::Machine& m, const std::vector<std::string>&) {
    // Asking for a key is what needs a real terminal; the second program below never asks, and so
    // ends normally with its own code.
    m.KeyPressed();
    return 0;
  });
  EXPECT_EQ(r.Code, 1);
  EXPECT_THAT(r.Err, HasSubstr("prog: This program draws its screen in a terminal"));
  EXPECT_THAT(r.Out, ::testing::Not(HasSubstr("draws its screen")));

  // A program that ends without waiting for input still leaves its screen.
  Result quick = RunProgram({"prog"}, [](pc::Machine& m, const std::vector<std::string>&) {
    m.WriteLn(" Usage: prog <file>");
    return 2;
  });
  EXPECT_EQ(quick.Code, 2);
  EXPECT_EQ(quick.Out, " Usage: prog <file>\n");
}

}  // namespace
