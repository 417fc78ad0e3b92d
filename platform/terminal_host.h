// The terminal host: the PC model shown in a real terminal through ncursesw,
// and the terminal's keys and mouse turned into the model's input. Only the
// cells that changed since the last picture are sent. The terminal is set up
// on the first call that needs it and given back on every way out, with the
// last text screen left visible, as the DOS screen kept the last view.
//
// Its parts, one file each: set-up, signals and the way out
// (terminal_host.cpp), text drawing (terminal_text.cpp), graphics drawing
// (terminal_graphics.cpp), input (terminal_host_input.cpp) and the last
// screen (terminal_last_screen.cpp), all placing the screen through
// terminal_layout.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/terminal_input.h"
#include "platform/terminal_layout.h"

struct screen;  // the terminal library's screen

namespace pc {

class TerminalHost : public Host {
 public:
  struct Options {
    // Streams of the terminal; null means standard input and output, which
    // must then both be terminals.
    std::FILE* In = nullptr;
    std::FILE* Out = nullptr;
    // Terminal type for `out`; null means $TERM.
    const char* Term = nullptr;
    // Restore the terminal on Ctrl-C, SIGTERM, SIGHUP and crash signals.
    bool CatchSignals = true;
    // Show the machine's status text on a spare row below the screen.
    bool StatusLine = true;
    // The pointer resting on the edge of a window over a larger screen moves
    // it a row or column this often.
    int WindowStepMs = 40;
  };

  TerminalHost();
  explicit TerminalHost(const Options& options);
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void Poll(Machine& m) override;
  void WaitKey(Machine& m) override;
  void Sleep(Machine& m, int ms) override;
  void Bell(Machine& m) override;
  void ModeChanged(Machine& m) override;

  // Brings the terminal up to date with the machine (sets the terminal up
  // first if needed). Throws rt::Halt with exit code 1 when there is no
  // terminal to draw on.
  void Present(Machine& m);
  // Gives the terminal back (idempotent). When `m` is given, the machine's
  // last text screen is then printed on the terminal's normal screen, with
  // colours (as plain text when the host never started and the output is no
  // terminal).
  void Shutdown(const Machine* m);
  bool Started() const { return screen_ != nullptr; }
  // Pretends the terminal has this size (for output captured into a file).
  void SetSize(int lines, int cols);

  // The text screen as ANSI-coloured lines of UTF-8, as left on the terminal
  // when the host ends, each cut at `cols` columns so that a narrower
  // terminal does not wrap it. Writes at most `cap` bytes into `buf` and
  // allocates nothing, so that a signal handler can use it; returns the length.
  static std::size_t RenderAnsi(const Machine& m, char* buf, std::size_t cap, int cols = kColumns);
  static std::string RenderAnsi(const Machine& m, int cols = kColumns);

 private:
  struct Cell {
    uint32_t A = 0xFFFFFFFFu, B = 0xFFFFFFFFu;  // what the terminal shows; ~0 unknown
    bool operator==(const Cell&) const = default;
  };
  void Start(Machine& m);
  void Invalidate();
  void Resume();
  void CheckSize();
  void PresentText(Machine& m);
  void PresentGraphics(Machine& m);
  void PresentPicture(const Picture& p);
  void DrawPicture(const uint8_t* pixels, int width, int height, const uint8_t* rgb, const PictureFit& fit, int top,
                   int left);
  void FollowPointer(Machine& m, const TextLayout& layout);
  void DrawStatus(int row);
  void ReadInput(Machine& m, int timeoutMs);
  void ApplyEvents(Machine& m);
  void Tick(Machine& m);
  int ColourPair(int fg, int bg) const;
  void WriteOut(const std::string& bytes);

  Options opt_;
  int fdIn_ = -1, fdOut_ = -1;
  ::screen* screen_ = nullptr;
  bool ended_ = false;
  int lines_ = 0, cols_ = 0;  // terminal size as last drawn
  bool fixedSize_ = false;    // SetSize was called: do not ask the terminal
  int shownMode_ = -1, shownRows_ = -1;
  bool shownPictureUp_ = false;            // a picture is over the screen
  const Picture* shownPicture_ = nullptr;  // the picture drawn, if any
  bool noticeShown_ = false;               // the "smaller than the screen" line is up
  bool noticeDone_ = false;                // input came after it: it has gone for good
  int winTop_ = 0, winLeft_ = 0;           // the window's origin on a larger screen
  int termCol_ = -1, termRow_ = -1;        // the pointer's terminal cell; -1 not known
  uint64_t lastWindowStepMs_ = 0;
  int followedPointer_ = -1, followedCursor_ = -1;  // positions the window last followed
  unsigned followedReveal_ = 0;                     // the machine's RevealCount last followed
  unsigned followedRevealColumns_ = 0;              // and its RevealColumnsCount
  bool statusDrawn_ = false;
  std::string statusShown_;
  bool trueColour_ = false;
  bool brightColours_ = false;  // 16 colours; else bold for the bright ones
  bool colours_ = false;
  int pairScheme_ = 0;               // 16: pair 1 + fg * 8 + bg; 8: fg & 7
  int lastCursor_ = -2;              // -1 hidden, else row * 256 + column
  std::vector<Cell> shadow_;         // lines_ x cols_
  std::vector<uint8_t> shownFrame_;  // frame and colour registers last drawn
  std::string gfx_;                  // escape sequences of a graphics frame
  std::string pending_;              // input bytes not yet decoded
  std::vector<TermEvent> events_;    // decoded, not yet given to the machine
  uint64_t startMs_ = 0;
  uint64_t lastPollMs_ = 0;
  uint8_t heldButtons_ = 0;
  bool inputClosed_ = false;
};

}  // namespace pc
