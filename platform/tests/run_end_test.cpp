// The end of a run: one outcome for every way a program ends, the same
// through the line programs' runner, the scripted host and the interactive
// runner, with every byte of a report safe for a terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/pc.h"
#include "platform/run_end.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "testing/console_run.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

struct Ending {
  const char* What;
  std::function<int()> Body;
  int Code;
  std::string Message;  // a pattern
  std::string Detail;   // a part of the line on standard error
};

void OpenMissing(const std::string& name) {
  rt::File f;
  f.Open(name);
}

const std::vector<Ending>& Endings() {
  static const std::vector<Ending> endings = {
      {"return", [] { return 4; }, 4, "", ""},
      {"halt", []() -> int { rt::Stop(1, "Chyba: soubor nenalezen"); }, 1, "Chyba: soubor nenalezen", ""},
      {"halt naming the file", []() -> int { rt::Stop(1, "Chyba: soubor nenalezen", "a.txt: cannot be opened"); }, 1,
       "Chyba: soubor nenalezen", ": a.txt: cannot be opened"},
      {"a folder opened as a file",
       []() -> int {
         OpenMissing("/");
         return 0;
       },
       5, "Runtime error 5 at 0001:[0-9A-F]{4}", ": /: a folder, where a file is wanted"},
      {"run-time error",
       []() -> int {
         OpenMissing("/nonexistent/file.bin");
         return 0;
       },
       3, "Runtime error 3 at 0001:[0-9A-F]{4}", "/nonexistent/file.bin: No such file or directory"},
      {"no memory", []() -> int { throw std::bad_alloc(); }, 203, "Runtime error 203 at 0001:0000", "out of memory"},
      {"a library's exception", []() -> int { throw std::runtime_error("PNG encoder: no rows"); }, 1, "",
       "internal error: PNG encoder: no rows"},
      {"a name with control bytes",
       []() -> int {
         rt::Fail(rt::kDiskWriteError,
                  "\x1b[2J\x9b"
                  "31mx\a.gif",
                  "full");
       },
       101, "Runtime error 101 at 0001:[0-9A-F]{4}", ".gif: full"},
  };
  return endings;
}

// What reached standard error: nothing a terminal would act on.
void ExpectNoControls(const std::string& err, const std::string& what) {
  for (std::size_t i = 0; i < err.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(err[i]);
    EXPECT_TRUE((b >= 0x20 && b != 0x7F) || (b == '\n' && i + 1 == err.size())) << what << " byte " << i;
    if (b == 0xC2 && i + 1 < err.size()) {
      EXPECT_FALSE(static_cast<unsigned char>(err[i + 1]) < 0xA0) << what << ": a C1 control";
    }
  }
}

TEST(RunEnd, EveryEndingIsTheSameOutcomeThroughAllThreeRunners) {
  const std::string script = ::testing::TempDir() + "run_end.script";
  std::ofstream(script) << "# nothing\n";
  // Each runner names the program as it was started.
  const std::string self = program_invocation_short_name;
  for (const Ending& e : Endings()) {
    SCOPED_TRACE(e.What);
    const std::string line = e.Message.empty() ? "" : e.Message + "\n";

    const zoxel::testing::ConsoleRun run = zoxel::testing::RunCaptured(e.Body);
    const std::string& console = run.Console;
    const std::string& err = run.Err;
    EXPECT_EQ(run.Code, e.Code);
    EXPECT_THAT(console, MatchesRegex(line));
    EXPECT_THAT(err, HasSubstr(e.Detail));
    if (e.Detail.empty()) { EXPECT_EQ(err, ""); }
    ExpectNoControls(err, e.What);

    pc::ScriptedHost host("");
    pc::Machine m(host);
    const rt::Outcome o = pc::RunOn(m, [&](pc::Machine&, const std::vector<std::string>&) { return e.Body(); }, {self});
    EXPECT_EQ(o.ExitCode, e.Code);
    EXPECT_EQ(o.Message + (o.Message.empty() ? "" : "\n"), console);
    EXPECT_EQ(o.Detail.empty() ? "" : con::MessageText(o.Detail) + "\n", err);

    std::vector<std::string> args = {"/some/where/" + self, "--script", script};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int interactive = pc::RunInteractive(static_cast<int>(argv.size()), argv.data(),
                                               [&](pc::Machine&, const std::vector<std::string>&) { return e.Body(); });
    const std::string iOut = ::testing::internal::GetCapturedStdout();
    const std::string iErr = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(interactive, e.Code);
    EXPECT_EQ(iOut, console);  // the blank screen prints as nothing
    EXPECT_EQ(iErr, err);
  }
}

TEST(RunEnd, TheScriptUsedUpIsANormalEnd) {
  pc::ScriptedHost host("");
  pc::Machine m(host);
  const rt::Outcome o = pc::RunOn(m,
                                  [](pc::Machine& mm, const std::vector<std::string>&) {
                                    mm.ReadKey();
                                    return 9;
                                  },
                                  {"prog"});
  EXPECT_EQ(o.ExitCode, 0);
  EXPECT_EQ(o.Message, "");
}

TEST(RunEnd, MessageTextKeepsUtf8AndMapsControlBytes) {
  const struct {
    std::string Bytes, Text;
  } cases[] = {
      {"plain.gif", "plain.gif"},
      {"\xC4\x8Dl\xC3\xA1nek.txt", "\xC4\x8Dl\xC3\xA1nek.txt"},  // UTF-8 from the command line stays
      {"\x1b[2J", "\xE2\x86\x90[2J"},                            // ESC as the screen shows it
      {"a\nb\r\a",
       "a\xE2\x97\x99"
       "b\xE2\x99\xAA\xE2\x80\xA2"},
      {"\xC2\x9B"
       "31m",
       "\xC5\xA0"
       "31m"},                               // a C1 control in UTF-8: its code page letter
      {"\x87\x9F", "\xC4\x8D\xC5\xA5"},      // Kamenicky bytes of article text: their letters
      {"\xE2\x82", "\xCE\x93\xC3\xA9"},      // a cut sequence, byte by byte
      {"\xC0\xAF", "\xE2\x94\x94\xC2\xBB"},  // an overlong one too
  };
  for (const auto& c : cases) EXPECT_EQ(con::MessageText(c.Bytes), c.Text) << c.Bytes;
}

// The way back, for a name from the command line shown on the screen.
TEST(RunEnd, CodePageTextInvertsTheCodePage) {
  EXPECT_EQ(con::CodePageByte(U'A'), 'A');
  EXPECT_EQ(con::CodePageByte(U'Č'), 0x80);
  EXPECT_EQ(con::CodePageByte(U'ř'), 0xA9);
  EXPECT_EQ(con::CodePageByte(U'■'), 0xFE);
  EXPECT_EQ(con::CodePageByte(U'€'), 0);
  const struct {
    std::string Bytes, Text;
  } cases[] = {
      {"plain.bin", "plain.bin"},
      {"\xC4\x8Dl\xC3\xA1nek.bin", "\x87l\xA0nek.bin"},  // UTF-8: its code page bytes
      {"cena\xE2\x82\xAC.bin", "cena?.bin"},             // a character the code page lacks
      {"\x87\xE2\x82", "\x87\xE2\x82"},                  // no UTF-8: kept as code page bytes
  };
  for (const auto& c : cases) EXPECT_EQ(con::CodePageText(c.Bytes), c.Text) << c.Bytes;
}

}  // namespace
