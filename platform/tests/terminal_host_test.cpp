// The terminal host drawing into a file as an xterm would receive it, and
// reading input from a pipe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/pc.h"
#include "platform/terminal_host.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class TerminalHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = std::tmpfile();
    ASSERT_EQ(::pipe(pipe_), 0);
    in_ = ::fdopen(pipe_[0], "r");
    opt_.in = in_;
    opt_.out = out_;
    opt_.term = "xterm-256color";
    opt_.catchSignals = false;
  }
  void TearDown() override {
    std::fclose(out_);
    std::fclose(in_);
    ::close(pipe_[1]);
  }
  long Size() {
    std::fflush(out_);
    struct stat st {};
    ::fstat(::fileno(out_), &st);
    return static_cast<long>(st.st_size);
  }
  std::string Since(long from) {
    long to = Size();
    std::string s(static_cast<std::size_t>(to - from), '\0');
    ::pread(::fileno(out_), s.data(), s.size(), from);
    return s;
  }
  void Type(const std::string& bytes) { ASSERT_EQ(::write(pipe_[1], bytes.data(), bytes.size()), (ssize_t)bytes.size()); }

  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  int pipe_[2] = {-1, -1};
  pc::TerminalHost::Options opt_;
};

TEST_F(TerminalHostTest, SendsOnlyWhatChanged) {
  pc::TerminalHost host(opt_);
  host.SetSize(30, 100);
  pc::Machine m(host);
  m.text[0] = 'Z';
  m.text[1] = 0x1E;
  host.Present(m);
  long first = Size();
  EXPECT_GT(first, 0);
  EXPECT_THAT(Since(0), HasSubstr("Z"));

  host.Present(m);
  EXPECT_EQ(Size(), first) << "an unchanged screen sends nothing";

  m.text[2 * 40 + 160 * 12] = 0x87;  // č in the middle of the screen
  host.Present(m);
  std::string one = Since(first);
  EXPECT_THAT(one, HasSubstr("\xc4\x8d"));
  EXPECT_LT(one.size(), 40u) << "one cell costs a few bytes, not the screen";

  host.Shutdown(&m);
}

TEST_F(TerminalHostTest, PointerIsItsCellInInvertedColours) {
  pc::TerminalHost host(opt_);
  host.SetSize(25, 80);
  pc::Machine m(host);
  host.Present(m);
  long before = Size();
  m.MouseShow();
  m.MouseSetPos(8 * 5, 8 * 3);
  host.Present(m);
  std::string shown = Since(before);
  EXPECT_FALSE(shown.empty());
  // Attribute 07 becomes 70: black on light grey.
  EXPECT_THAT(shown, HasSubstr("47"));
  long after = Size();
  m.MouseHide();
  host.Present(m);
  EXPECT_GT(Size(), after) << "hiding the pointer redraws its cell";
  host.Shutdown(nullptr);
}

TEST_F(TerminalHostTest, SmallTerminalSaysSoOnItsLastLine) {
  pc::TerminalHost host(opt_);
  host.SetSize(20, 60);
  pc::Machine m(host);
  host.Present(m);
  EXPECT_THAT(Since(0), HasSubstr("smaller than the screen's 80x25"));
  host.Shutdown(nullptr);
}

TEST_F(TerminalHostTest, GraphicsModeDrawsHalfBlocks) {
  pc::TerminalHost host(opt_);
  host.SetSize(25, 80);
  pc::Machine m(host);
  m.SetVideoMode(0x13);
  m.OutPort(0x3C8, 1);
  for (uint8_t v : {63, 0, 0}) m.OutPort(0x3C9, v);  // colour 1: red
  for (int i = 0; i < 320 * 100; ++i) m.frame[i] = 1;  // upper half red
  host.Present(m);
  std::string frame = Since(0);
  EXPECT_THAT(frame, HasSubstr("\xe2\x96\x80"));
  long sent = Size();
  host.Present(m);
  EXPECT_EQ(Size(), sent) << "an unchanged frame sends nothing";
  m.SetVideoMode(3);
  host.Present(m);
  host.Shutdown(&m);
}

TEST_F(TerminalHostTest, TerminalInputBecomesKeysAndMouse) {
  pc::TerminalHost host(opt_);
  host.SetSize(25, 80);
  pc::Machine m(host);
  Type("x\x1b[B\xc5\x99");
  host.WaitKey(m);
  while (m.keys.size() < 4) host.Poll(m);
  EXPECT_EQ(std::vector<uint8_t>(m.keys.begin(), m.keys.end()), (std::vector<uint8_t>{'x', 0, 0x50, 0xA9}));
  m.keys.clear();

  // A press and its release in one read: the program still sees both.
  Type("\x1b[<0;11;4M\x1b[<0;11;4m");
  uint8_t seen = 0;
  for (int i = 0; i < 50 && !(seen & 2); ++i) {
    host.Poll(m);
    if (m.mouseButtons & pc::kLeft) seen |= 1;
    else if (seen & 1) seen |= 2;
  }
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(m.mouseX, 80);
  EXPECT_EQ(m.mouseY, 24);

  Type("\x1b[<35;80;40M");  // motion without a button, below the screen
  for (int i = 0; i < 5; ++i) host.Poll(m);
  EXPECT_EQ(m.mouseX, 79 * 8);
  EXPECT_EQ(m.mouseY, 24 * 8);
  host.Shutdown(nullptr);
}

TEST_F(TerminalHostTest, LastScreenIsPrintedWithItsColours) {
  pc::TerminalHost host(opt_);
  host.SetSize(25, 80);
  pc::Machine m(host);
  m.text[0] = 'A';
  m.text[1] = 0x1E;   // yellow on blue
  m.text[2] = 'b';
  m.text[3] = 0x8C;   // blinking light red on black
  host.Present(m);
  long before = Size();
  host.Shutdown(&m);
  std::string tail = Since(before);
  EXPECT_THAT(tail, HasSubstr("\x1b[0;93;44mA\x1b[0;91;40;5mb\x1b[0m\n"));
  EXPECT_THAT(tail, HasSubstr("\x1b[?1003l"));
  EXPECT_EQ(pc::TerminalHost::RenderAnsi(m), "\x1b[0;93;44mA\x1b[0;91;40;5mb\x1b[0m\n");
}

TEST(TerminalAnsi, BlankRowsAtTheEndAreLeftOut) {
  pc::TerminalHost host;
  pc::Machine m(host);
  EXPECT_EQ(pc::TerminalHost::RenderAnsi(m), "");
  m.text[160 * 2] = 0xB0;
  m.text[160 * 2 + 1] = 0x07;
  EXPECT_EQ(pc::TerminalHost::RenderAnsi(m), "\n\n\x1b[0;37;40m\xe2\x96\x91\x1b[0m\n");
  char small[8];
  EXPECT_LE(pc::TerminalHost::RenderAnsi(m, small, sizeof small), sizeof small);
}

}  // namespace
