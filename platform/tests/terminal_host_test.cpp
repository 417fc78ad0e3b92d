// The terminal host drawing into a file as an xterm would receive it, and
// reading input from a pipe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/pc.h"
#include "platform/terminal_host.h"
#include "platform/terminal_layout.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the terminal host with a temporary file as its output and a pipe as its input, so that a
// test can read back the exact bytes a terminal would get and type by writing to the pipe. A test
// builds a host from opt_, sets the terminal's size by hand, changes a Machine and calls Present;
// it notes Size() beforehand and looks at Since() that offset. Typed bytes wait in the pipe until
// the host reads them in WaitKey, Poll or a picture view. Options must be changed before the host
// is built from them. The TerminalAnsi tests at the end need no fixture: they check the text that
// RenderAnsi returns.
class TerminalHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = std::tmpfile();
    ASSERT_EQ(::pipe(pipe_), 0);
    in_ = ::fdopen(pipe_[0], "r");
    opt_.In = in_;
    opt_.Out = out_;
    opt_.Term = "xterm-256color";
    opt_.CatchSignals = false;
  }
  void TearDown() override {
    std::fclose(out_);
    // Closes pipe_[0] as well, which fdopen handed over to in_; the write end is left to be closed
    // by itself.
    std::fclose(in_);
    ::close(pipe_[1]);
  }
  long Size() {
    // fstat sees just what has left the stdio buffer; without the flush the sizes would lag behind
    // what the host has written.
    std::fflush(out_);
    struct stat st {};
    ::fstat(::fileno(out_), &st);
    return static_cast<long>(st.st_size);
  }
  std::string Since(long from) {
    // Size() also flushes, so the bytes are there to read. pread leaves the file offset where it
    // is, and the host's next output still goes to the end.
    long to = Size();
    std::string s(static_cast<std::size_t>(to - from), '\0');
    ::pread(::fileno(out_), s.data(), s.size(), from);
    return s;
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(pipe_[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
  }

  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  int pipe_[2] = {-1, -1};
  pc::TerminalHost::Options opt_;
};

TEST_F(TerminalHostTest, SendsOnlyWhatChanged) {
  pc::TerminalHost host(opt_);
  host.SetSize(30, 100);
  pc::Machine m(host);
  m.Text[0] = 'Z';
  m.Text[1] = 0x1E;
  host.Present(m);
  long first = Size();
  EXPECT_GT(first, 0);
  EXPECT_THAT(Since(0), HasSubstr("Z"));

  host.Present(m);
  EXPECT_EQ(Size(), first) << "an unchanged screen sends nothing";

  // Column 40 of row 12: two bytes a cell and 160 a row. The code page's 0x87 must come out as the
  // UTF-8 pair c4 8d.
  m.Text[2 * 40 + 160 * 12] = 0x87;  // č in the middle of the screen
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
  // Draws the screen once without the pointer, so that what follows holds just the pointer's cell.
  host.Present(m);
  long before = Size();
  m.MouseShow();
  // Mouse positions count 8 units a cell, so this is column 5, row 3.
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

TEST_F(TerminalHostTest, SmallTerminalNoticeFitsItsWidthAndGoesAtTheFirstInput) {
  struct Case {
    int Lines, Cols;
    const char* Notice;
  } cases[] = {
      {24, 100, " Terminal 100 x 24 is smaller than the 80 x 25 screen: move the mouse to an edge to see the rest "},
      {24, 80, " Screen 80 x 25: move the mouse to an edge to see the rest "},
      {20, 60, " Screen 80 x 25: move the mouse to an edge to see the rest "},
      {10, 40, " Move the mouse to an edge to see more "},
      {10, 20, " Mouse to an edge "},
      {10, 12, " 80 x 25 "},
  };
  // The longest notice that fits is expected: 97 characters on 100 columns, 59 on 80 and on 60, 39
  // on 40, 18 on 20 and 9 on 12. The first text would need 96 characters at 80 columns, so the
  // shorter one is taken there.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Cols) + "x" + std::to_string(c.Lines));
    // The cases share one output file; each looks only at what its own host has added.
    long from = Size();
    pc::TerminalHost host(opt_);
    host.SetSize(c.Lines, c.Cols);
    pc::Machine m(host);
    host.Present(m);
    EXPECT_THAT(Since(from), HasSubstr(c.Notice));
    EXPECT_LE(static_cast<int>(std::string(c.Notice).size()), c.Cols);
    long shown = Size();
    Type("x");
    host.WaitKey(m);
    EXPECT_THAT(Since(shown), Not(HasSubstr(c.Notice))) << "the notice is gone after a key";
    // WaitKey leaves the key in the queue; this takes it out.
    m.ReadKey();
    host.Shutdown(nullptr);
  }
}

// A terminal smaller than the screen: the pointer resting on the terminal's
// last row or column moves the window until the screen's last row or column
// is under it, where the program's own edge scrolling starts.
TEST_F(TerminalHostTest, WindowOverALargerScreenReachesEveryRowAndColumn) {
  struct Case {
    int Lines, Cols;
  } cases[] = {{24, 80}, {20, 80}, {24, 60}, {10, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Cols) + "x" + std::to_string(c.Lines));
    // The loops below poll without sleeping, so a pause between window steps could use up their
    // 200 turns.
    opt_.WindowStepMs = 0;
    pc::TerminalHost host(opt_);
    host.SetSize(c.Lines, c.Cols);
    pc::Machine m(host);
    m.MouseShow();
    host.Present(m);
    // Button code 35 is motion with no button held, and cells count from 1. The report is sent
    // once: the later polls must go on moving the window while the pointer rests. At 40 x 10 it
    // has 40 columns and 15 rows to go.
    Type("\x1b[<35;" + std::to_string(c.Cols) + ";" + std::to_string(c.Lines) + "M");  // bottom right corner
    for (int i = 0; i < 200 && (m.MouseY() < 24 * 8 || m.MouseX() < 79 * 8); ++i) host.Poll(m);
    EXPECT_EQ(m.MouseY(), 24 * 8);
    EXPECT_EQ(m.MouseX(), 79 * 8);
    Type("\x1b[<35;1;1M");  // top left corner
    for (int i = 0; i < 200 && (m.MouseY() > 0 || m.MouseX() > 0); ++i) host.Poll(m);
    EXPECT_EQ(m.MouseY(), 0);
    EXPECT_EQ(m.MouseX(), 0);
    // One row in from the edge does not move the window.
    Type("\x1b[<35;2;2M");
    for (int i = 0; i < 5; ++i) host.Poll(m);
    // Terminal row 2 over a window at the top is screen row 1, so y is 8. Had the window moved
    // down, each row would add another 8.
    EXPECT_EQ(m.MouseY(), 8);
    host.Shutdown(nullptr);
  }
}

TEST_F(TerminalHostTest, StatusLineOnASpareRowOnly) {
  struct Case {
    int Lines;
    bool StatusLine;
    bool Shown;
  } cases[] = {{26, true, true}, {30, true, true}, {25, true, false}, {26, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Lines) + (c.StatusLine ? "" : " --no-status"));
    long from = Size();
    opt_.StatusLine = c.StatusLine;
    pc::TerminalHost host(opt_);
    host.SetSize(c.Lines, 80);
    pc::Machine m(host);
    const std::vector<uint8_t> before(m.Text.begin(), m.Text.end());
    m.SetStatus("$BEGIN rows 1-25 \x87");
    host.Present(m);
    EXPECT_EQ(std::vector<uint8_t>(m.Text.begin(), m.Text.end()), before) << "the text memory is not touched";
    std::string sent = Since(from);
    // Compares two truth values, so the cases without a status line also check that its text is
    // absent. The 0x87 arrives as c4 8d here too.
    EXPECT_EQ(sent.find("rows 1-25 \xc4\x8d") != std::string::npos, c.Shown);
    if (c.Shown) {
      // The sequence moves the cursor to row 26, counted from 1: the first row after the screen's
      // 25.
      const std::size_t row26 = sent.find("\x1b[26d"), text = sent.find("rows 1-25");
      EXPECT_TRUE(row26 != std::string::npos && row26 < text) << "right below the screen";
    }
    long shown = Size();
    host.Present(m);
    EXPECT_EQ(Size(), shown) << "an unchanged status sends nothing";
    host.Shutdown(nullptr);
  }
}

// 320 x 200 on a terminal much wider than it is tall: the picture is as wide
// as its height allows, and the pointer maps onto what is drawn.
TEST_F(TerminalHostTest, PointerInMode13hMatchesThePictureOnAWideShortTerminal) {
  pc::TerminalHost host(opt_);
  host.SetSize(25, 200);
  pc::Machine m(host);
  m.SetVideoMode(0x13);
  host.Present(m);
  const pc::PictureFit fit = pc::FitMode13(200, 25);
  // 25 terminal rows of half blocks give 50 half rows, and at a 4:3 shape 50 * 4 / 3 rounds to 67
  // columns, far fewer than the 200 there are.
  ASSERT_EQ(fit.HalfRows, 50);
  ASSERT_EQ(fit.Cols, 67);
  struct Case {
    int Col, Row;  // 1-based terminal cell
    int X, Y;      // the driver's pixel there, within a cell's width
  } cases[] = {{1, 1, 0, 0}, {34, 13, 320, 100}, {67, 25, 639, 199}};
  for (const Case& c : cases) {
    Type("\x1b[<35;" + std::to_string(c.Col) + ";" + std::to_string(c.Row) + "M");
    for (int i = 0; i < 5; ++i) host.Poll(m);
    // The expected values lie at most about one cell from the cell's first pixel. With 67 columns
    // the tolerance is 640 / 67 = 9 units across; down it is 2 * 200 / 50 = 8.
    EXPECT_NEAR(m.MouseX(), c.X, 640 / fit.Cols) << c.Col;
    EXPECT_NEAR(m.MouseY(), c.Y, 2 * 200 / fit.HalfRows) << c.Row;
  }
  host.Shutdown(nullptr);
}

TEST_F(TerminalHostTest, PictureViewDrawsThePictureUntilAKeyAndThenTheScreenAgain) {
  pc::TerminalHost host(opt_);
  host.SetSize(25, 80);
  pc::Machine m(host);
  m.Text[0] = 'Q';
  host.Present(m);
  pc::Picture p;
  p.Width = 16;
  p.Height = 8;
  p.Pixels.assign(16 * 8, 1);
  p.Rgb[3] = 255;  // colour 1: red
  long before = Size();
  // Typed before the view opens, because ViewPicture returns only after a key and nothing else
  // runs meanwhile to send one.
  Type("k");
  m.ViewPicture(p);
  std::string shown = Since(before);
  EXPECT_THAT(shown, HasSubstr("\xe2\x96\x80"));
  // In the 6 x 6 x 6 colour cube, full red is 16 + 36 * 5 = 196.
  EXPECT_THAT(shown, HasSubstr("196")) << "red, as the nearest of the 256 colours";
  EXPECT_FALSE(m.KeyQueued()) << "the key that ends the view is used up";
  EXPECT_EQ(m.PictureShown(), nullptr);
  long after = Size();
  host.Present(m);
  EXPECT_THAT(Since(after), HasSubstr("Q")) << "the text screen is drawn again";
  host.Shutdown(nullptr);
}

TEST_F(TerminalHostTest, GraphicsModeDrawsHalfBlocks) {
  pc::TerminalHost host(opt_);
  host.SetSize(25, 80);
  pc::Machine m(host);
  m.SetVideoMode(0x13);
  // Port 3C8 selects the palette entry and 3C9 then takes red, green and blue in turn, 6 bits
  // each, so 63 is full red.
  m.OutPort(0x3C8, 1);
  for (uint8_t v : {63, 0, 0}) m.OutPort(0x3C9, v);    // colour 1: red
  for (int i = 0; i < 320 * 100; ++i) m.Frame[i] = 1;  // upper half red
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
  // Three keys but four queue entries: x, then 0 and 0x50 for the down arrow, then one code page
  // byte for the two UTF-8 bytes. The loop below waits for all four.
  Type("x\x1b[B\xc5\x99");
  host.WaitKey(m);
  while (m.KeysQueued() < 4) host.Poll(m);
  std::vector<uint8_t> keys;
  while (m.KeyQueued()) keys.push_back(m.ReadKey());
  EXPECT_EQ(keys, (std::vector<uint8_t>{'x', 0, 0x50, 0xA9}));

  // A press and its release in one read: the program still sees both.
  Type("\x1b[<0;11;4M\x1b[<0;11;4m");
  // Bit 0 is set once the button is seen down, bit 1 when it is seen up after that; 3 means both,
  // in that order.
  uint8_t seen = 0;
  for (int i = 0; i < 50 && !(seen & 2); ++i) {
    host.Poll(m);
    if (m.MouseButtonsHeld() & pc::kLeft) seen |= 1;
    else if (seen & 1) seen |= 2;
  }
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(m.MouseX(), 80);
  EXPECT_EQ(m.MouseY(), 24);

  Type("\x1b[<35;80;40M");  // motion without a button, below the screen
  for (int i = 0; i < 5; ++i) host.Poll(m);
  // Row 40 lies below the 25 rows, so y stays on the last one, 24 * 8.
  EXPECT_EQ(m.MouseX(), 79 * 8);
  EXPECT_EQ(m.MouseY(), 24 * 8);
  host.Shutdown(nullptr);
}

TEST_F(TerminalHostTest, LastScreenIsPrintedWithItsColours) {
  pc::TerminalHost host(opt_);
  host.SetSize(25, 80);
  pc::Machine m(host);
  m.Text[0] = 'A';
  m.Text[1] = 0x1E;  // yellow on blue
  m.Text[2] = 'b';
  m.Text[3] = 0x8C;  // blinking light red on black
  host.Present(m);
  long before = Size();
  host.Shutdown(&m);
  std::string tail = Since(before);
  // Attribute 1E is bright yellow (93) on blue (44). In 8C the top bit becomes blink (5), the rest
  // bright red (91) on black (40). The blanks after b are not sent.
  EXPECT_THAT(tail, HasSubstr("\x1b[0;93;44mA\x1b[0;91;40;5mb\x1b[0m\n"));
  EXPECT_THAT(tail, HasSubstr("\x1b[?1003l"));
  EXPECT_EQ(pc::TerminalHost::RenderAnsi(m), "\x1b[0;93;44mA\x1b[0;91;40;5mb\x1b[0m\n");
}

TEST(TerminalAnsi, BlankRowsAtTheEndAreLeftOut) {
  pc::TerminalHost host;
  pc::Machine m(host);
  EXPECT_EQ(pc::TerminalHost::RenderAnsi(m), "");
  m.Text[160 * 2] = 0xB0;
  m.Text[160 * 2 + 1] = 0x07;
  EXPECT_EQ(pc::TerminalHost::RenderAnsi(m), "\n\n\x1b[0;37;40m\xe2\x96\x91\x1b[0m\n");
  char small[8];
  // The whole text takes 20 bytes, so an 8-byte buffer checks that the length returned stays
  // within the buffer.
  EXPECT_LE(pc::TerminalHost::RenderAnsi(m, small, sizeof small), sizeof small);
}

TEST(TerminalAnsi, TheLastScreenIsCutAtTheTerminalsWidth) {
  pc::TerminalHost host;
  pc::Machine m(host);
  for (int c = 0; c < 80; ++c) {
    m.Text[static_cast<std::size_t>(c * 2)] = static_cast<uint8_t>('0' + c % 10);
    m.Text[static_cast<std::size_t>(c * 2 + 1)] = 0x07;
  }
  // All 80 cells share one attribute, so one colour sequence covers the 12 digits kept.
  EXPECT_EQ(pc::TerminalHost::RenderAnsi(m, 12), "\x1b[0;37;40m012345678901\x1b[0m\n");
  EXPECT_EQ(pc::TerminalHost::RenderAnsi(m).size(), pc::TerminalHost::RenderAnsi(m, 80).size());
}

}  // namespace
