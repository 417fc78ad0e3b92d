// The run time: error numbers of failed file operations, the two-line report,
// the text line reader and the injected failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/runtime.h"
#include "testing/console_run.h"
#include "testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Drives the run time's File, TextReader and TextWriter on real files in a scratch folder, and
// checks the bytes that were kept and the error numbers that were thrown. Path and Put name and
// fill files there, CodeOf turns a thrown RuntimeError into its number, and RunCaptured shows what
// a whole program reports. Injected failures are state in rt::faults that outlives a single file
// object, so the fixture resets it before and after each test. A test arms a failure first, and
// the operations that follow count towards it.
class RuntimeTest : public ::testing::Test {
 protected:
  zoxel::testing::ScratchDir scratch_{"zoxel_rt"};
  void SetUp() override { rt::faults::Reset(); }
  void TearDown() override { rt::faults::Reset(); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  // Initialised from scratch_, so it must stay declared after it: members are built in the order
  // of their declaration.
  fs::path dir_ = scratch_.path();
};

// Returns 0 when f ends without an error. Only RuntimeError is caught, so another exception would
// fail the test instead of passing for a number.
int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const rt::RuntimeError& e) { return e.Code; }
  return 0;
}

TEST_F(RuntimeTest, FailedOperationsCarryTheirErrorNumbers) {
  const std::string file = Put("short.bin", "abc");
  struct Case {
    const char* What;
    std::function<void()> Op;
    int Code;
  } cases[] = {
      {"missing file",
       [&] {
         rt::File f;
         f.Open(Path("nothing.bin"));
       },
       2},
      {"missing folder",
       [&] {
         rt::File f;
         // The folder on the path is what is missing, which gives 3, where a missing file in an
         // existing folder gives 2.
         f.Create(Path("no/such/dir/x.bin"));
       },
       3},
      {"a directory",
       [&] {
         rt::File f;
         f.Open(dir_.string());
       },
       5},
      {"read past end",
       [&] {
         rt::File f;
         f.Open(file);
         char b[4];
         // The file holds the three bytes "abc", so an exact read of four cannot be met; ReadExact
         // reports the shortage as 100.
         f.ReadExact(b, 4);
       },
       100},
      {"file not open",
       [&] {
         rt::File f;
         char b[1];
         f.Read(b, 1);
       },
       103},
      {"missing text file",
       [&] {
         rt::TextReader r;
         r.Open(Path("none.txt"));
       },
       2},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.Op), c.Code) << c.What;
}

TEST_F(RuntimeTest, OpeningAttemptsReportFailureWithoutStopping) {
  rt::File f;
  EXPECT_FALSE(f.TryOpen(Path("nothing.bin")));
  // The same folder makes Open throw error 5 in the test above; the Try form turns that into
  // false.
  EXPECT_FALSE(f.TryOpen(dir_.string()));
  EXPECT_TRUE(f.TryCreate(Path("new.bin")));
}

TEST_F(RuntimeTest, ReportHasTheNumberedLineAndTheReason) {
  const zoxel::testing::ConsoleRun run = zoxel::testing::RunCaptured([&] {
    rt::File f;
    f.Open(Path("gone.bin"));
    return 0;
  });
  EXPECT_EQ(run.Code, 2);
  EXPECT_THAT(run.Console, MatchesRegex("Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}\n"));
  EXPECT_THAT(run.Err, HasSubstr("gone.bin"));
  EXPECT_THAT(run.Err, HasSubstr("No such file or directory"));
}

TEST_F(RuntimeTest, RunMainTurnsHaltAndHeapOverflowIntoExitCodes) {
  const zoxel::testing::ConsoleRun halt = zoxel::testing::RunCaptured([] {
    // Stop does not return; the line after it gives the lambda its int result type.
    rt::Stop(1, "Soubor nenalezen");
    return 0;
  });
  EXPECT_EQ(halt.Code, 1);
  EXPECT_EQ(halt.Console, "Soubor nenalezen\n");
  const zoxel::testing::ConsoleRun heap = zoxel::testing::RunCaptured([]() -> int { throw std::bad_alloc(); });
  EXPECT_EQ(heap.Code, 203);
  EXPECT_THAT(heap.Console, HasSubstr("Runtime error 203"));
}

TEST_F(RuntimeTest, FullDiskOnTheNthWriteIsError101) {
  rt::File f;
  f.Create(Path("out.bin"));
  // Counted from here: "one" and "two" are writes 1 and 2 and reach the file, 3 + 3 = 6 bytes, and
  // "three" is the write that fails.
  rt::faults::FailWriteAt(3);
  f.WriteExact("one", 3);
  f.WriteExact("two", 3);
  EXPECT_EQ(CodeOf([&] { f.WriteExact("three", 5); }), 101);
  f.Close();
  EXPECT_EQ(fs::file_size(Path("out.bin")), 6u);  // the first two writes stayed

  rt::faults::Reset();
  rt::faults::FailWriteAt(1);
  rt::TextWriter w;
  w.Create(Path("text.txt"));
  w.WriteLn("line");
  // WriteLn passes without an error because the text is still buffered; the write, and with it the
  // failure, comes at Close.
  EXPECT_EQ(CodeOf([&] { w.Close(); }), 101);
}

// A file only read has nothing to lose when its close fails; the close of a
// file written still reports it.
TEST_F(RuntimeTest, AFailedCloseOfAFileOnlyReadIsNoError) {
  rt::File in;
  in.Open(Put("in.bin", "x"));
  rt::faults::FailCloseAt(1);
  EXPECT_EQ(CodeOf([&] { in.Close(); }), 0);
  rt::File out;
  out.Create(Path("out.bin"));
  // No second failure is armed before this close. It still gives 101, because this file was
  // written.
  EXPECT_EQ(CodeOf([&] { out.Close(); }), 101);
}

// Pieces written in one go: more than the system takes in a call, empty
// ones among them, a file size limit that cuts a call in the middle of a
// piece (the rest then does not fit: run-time error 101, the bytes before
// the cut kept), and an injected full disk, which stores nothing.
TEST_F(RuntimeTest, PiecesWrittenInOneGoKeepTheirOrder) {
  std::string bytes;
  // The numbers jump about instead of counting up, so pieces swapped, lost or repeated would show
  // in the comparison.
  for (int i = 0; bytes.size() < 150000; ++i) bytes += std::to_string(i * 7919 % 10007) + ";";
  std::vector<std::span<const uint8_t>> pieces;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  for (std::size_t at = 0, k = 0; at < bytes.size(); ++k) {
    // Every fifth piece, starting with the first, is empty and the others hold 37 bytes, the last
    // one perhaps fewer. That makes about 4,050 pieces with data and 1,000 empty ones, while Linux
    // takes at most 1,024 buffers in one vectored write.
    const std::size_t n = std::min<std::size_t>(k % 5 == 0 ? 0 : 37, bytes.size() - at);
    pieces.emplace_back(data + at, n);
    at += n;
  }
  ASSERT_GT(pieces.size(), 3000u);
  auto read = [&](const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  rt::File f;
  f.Create(Path("whole.bin"));
  f.WriteExact("<", 1);
  f.WriteExact(pieces);
  EXPECT_EQ(f.Pos(), bytes.size() + 1);
  f.Close();
  EXPECT_EQ(read("whole.bin"), "<" + bytes);

  // 2,702 full pieces make 99,974 bytes, so the limit falls 26 bytes into the next piece.
  constexpr rlim_t kLimit = 100000;
  // The size limit holds for a whole process and could not be raised again, so a child takes it
  // and hands its error number back as its exit status.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{kLimit, kLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    // By default this signal would kill the child at the limit; ignored, it lets the write fail
    // with an error that File can report.
    signal(SIGXFSZ, SIG_IGN);
    rt::File g;
    g.Create(Path("cut.bin"));
    _exit(CodeOf([&] { g.WriteExact(pieces); }));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(read("cut.bin"), bytes.substr(0, kLimit));

  // Write 1 is the "<". The pieces start with write 2, which fails and stores nothing, so the file
  // keeps a single byte.
  rt::faults::FailWriteAt(2);
  rt::File h;
  h.Create(Path("full.bin"));
  h.WriteExact("<", 1);
  EXPECT_EQ(CodeOf([&] { h.WriteExact(pieces); }), 101);
  h.Close();
  EXPECT_EQ(read("full.bin"), "<");
}

TEST_F(RuntimeTest, WriteBehindKeepsTheBytesAndAFailedDiskWriteReachesFlush) {
  std::string bytes;
  for (int i = 0; bytes.size() < (1u << 20); ++i) bytes += std::to_string(i) + ",";
  const std::size_t stretch = 64 * 1024;
  // Written in pieces that cross the stretches, the File moved on the way.
  rt::File first;
  first.Create(Path("behind.bin"));
  first.WriteBehind(stretch);
  first.WriteExact(bytes.data(), 300000);
  // 300,000 bytes are four stretches of 65,536 and 37,856 bytes more, so the move happens in the
  // middle of a stretch and the new File has to carry on from there.
  rt::File f = std::move(first);
  f.WriteExact(bytes.data() + 300000, bytes.size() - 300000);
  f.Flush();
  f.Close();
  std::ifstream in(Path("behind.bin"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);

  // A flush of the helper that fails: Flush reports it, as the disk lost it.
  rt::faults::FailWriteBehind(true);
  // The counter is not assumed to start at zero, so the wait below compares it with its value
  // before this file.
  const long flushes = rt::faults::WriteBehindFlushes();
  rt::File g;
  g.Create(Path("lost.bin"));
  g.WriteBehind(stretch);
  g.WriteExact(bytes.data(), 3 * stretch);
  // The helper flushes in its own time. Waiting up to about ten seconds for its first flush makes
  // sure the failure has happened before Flush is asked about it.
  for (int i = 0; i < 10000 && rt::faults::WriteBehindFlushes() == flushes; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(rt::faults::WriteBehindFlushes(), flushes);
  EXPECT_EQ(CodeOf([&] { g.Flush(); }), 101);
}

TEST_F(RuntimeTest, InjectedReadFailureStopsWithItsCode) {
  const std::string file = Put("in.bin", std::string(100, 'x'));
  rt::File f;
  f.Open(file);
  // The file has 100 bytes and the two reads ask for only 20, so the second one fails by injection
  // and not at the end of the file.
  rt::faults::FailReadAt(2, rt::kAccessDenied);
  char buf[10];
  EXPECT_EQ(f.Read(buf, 10), 10u);
  EXPECT_EQ(CodeOf([&] { f.Read(buf, 10); }), 5);
}

// The text line reader: where lines end and where the file ends.
TEST_F(RuntimeTest, LineReaderCutsAndEnds) {
  const std::string long300(300, 'a');
  // A line ends at LF, at Ctrl-Z or at the end of the file, and a CR directly before one of these
  // is dropped; elsewhere it is kept. Ctrl-Z at a line start adds no line, but a lone CR before it
  // does: "one\r\n\r\x1a" gives "one" and an empty line.
  struct Case {
    const char* What;
    std::string Bytes;
    std::vector<std::string> Lines;
  } cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"bare LF", "one\ntwo\n", {"one", "two"}},
      {"bare CR kept", "one\rtwo\r\nthree", {"one\rtwo", "three"}},
      {"CR at the very end", "one\r", {"one"}},
      {"CR before Ctrl-Z, as at the very end", "$END\r\x1a\n", {"$END"}},
      {"CR before Ctrl-Z at a line start", "one\r\n\r\x1a", {"one", ""}},
      {"255 cut, rest skipped", long300 + "\r\nnext\r\n", {std::string(255, 'a'), "next"}},
      {"exactly 255", std::string(255, 'b') + "\n", {std::string(255, 'b')}},
      {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"Ctrl-Z at a line start", "one\r\n\x1Atwo\r\n", {"one"}},
      {"last line without end", "one\r\ntwo", {"one", "two"}},
      {"empty lines", "\r\n\n\r\n", {"", "", ""}},
      {"empty file", "", {}},
      {"NUL bytes kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    rt::TextReader r;
    r.Open(Put("t.txt", c.Bytes));
    std::vector<std::string> got;
    std::string line;
    while (r.ReadLine(line)) got.push_back(line);
    EXPECT_TRUE(r.Eof()) << c.What;
    r.Close();
    EXPECT_EQ(got, c.Lines) << c.What;
  }
}

TEST_F(RuntimeTest, LineReaderHandlesLinesAcrossItsBuffer) {
  // Lines of 200 bytes up to the reader's 64 KiB block, so that one line and
  // then a CR LF pair straddle the block's end.
  std::string bytes;
  for (int i = 0; bytes.size() < (1 << 16) - 1; ++i)
    bytes += std::string(200, static_cast<char>('a' + i % 26)) + "\r\n";
  // 324 lines of 202 bytes make 65,448, so the cut leaves 87 letters of the next line. The CR
  // added below is then the last byte of the block and its LF the first of the next.
  bytes.resize((1 << 16) - 1);
  bytes += "\r\nlast";
  std::vector<std::string> want;
  for (std::size_t p = 0; p < bytes.size();) {
    // After "last" there is no CR LF: find gives npos, min turns it into the end of the text, and
    // p then passes the size and stops the loop.
    std::size_t e = std::min(bytes.find("\r\n", p), bytes.size());
    want.push_back(bytes.substr(p, e - p));
    p = e + 2;
  }
  rt::TextReader r;
  r.Open(Put("big.txt", bytes));
  std::vector<std::string> got;
  std::string line;
  while (r.ReadLine(line)) got.push_back(line);
  EXPECT_EQ(got, want);
}

}  // namespace
