#include "platform/terminal_host.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <ncurses.h>

#include "common/codepage.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"

namespace pc {

namespace {

constexpr int kEscapeWaitMs = 25;   // a lone Esc: no sequence follows within this time
constexpr int kIdleWaitMs = 5;      // a poll with no input waits this long at most
constexpr const char* kMouseOn = "\x1b[?1003h\x1b[?1006h";   // every motion, SGR reports
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l";

uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// DOS colour numbers (blue = 1, red = 4) to the terminal's (red = 1, blue = 4).
constexpr int kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// DOS colour numbers to the ANSI colour numbers of SGR 30 to 37.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool Blank(uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

// ---------------------------------------------------------------- the way out
//
// What a signal handler needs to give the terminal back, prepared when the
// host starts so that the handler itself allocates nothing.
struct Emergency {
  std::atomic<bool> armed{false};
  int fdIn = -1, fdOut = -1;
  bool haveTermios = false;
  termios saved{};
  char restore[512] = {};
  std::size_t restoreLen = 0;
  const Machine* machine = nullptr;
  char* screenBuf = nullptr;
  std::size_t screenCap = 0;
  struct sigaction old[NSIG] = {};
};
Emergency g_exit;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
}

void OnSignal(int sig) {
  if (g_exit.armed.exchange(false)) {
    WriteAll(g_exit.fdOut, g_exit.restore, g_exit.restoreLen);
    if (g_exit.haveTermios) ::tcsetattr(g_exit.fdIn, TCSANOW, &g_exit.saved);
    if (g_exit.machine && g_exit.screenBuf) {
      std::size_t n = TerminalHost::RenderAnsi(*g_exit.machine, g_exit.screenBuf, g_exit.screenCap);
      WriteAll(g_exit.fdOut, g_exit.screenBuf, n);
    }
  }
  // The handler was reset to the default on entry: the signal ends the
  // program as it would have without us once this handler returns.
  ::raise(sig);
}

void AppendCap(std::string& s, const char* name) {
  char* v = tigetstr(const_cast<char*>(name));
  if (v && v != reinterpret_cast<char*>(-1)) s += v;
}

// Bounded appends for RenderAnsi.
struct Out {
  char* buf;
  std::size_t cap, len = 0;
  void Put(const char* s, std::size_t n) {
    if (len + n > cap) n = cap - len;
    std::memcpy(buf + len, s, n);
    len += n;
  }
  void Put(const char* s) { Put(s, std::strlen(s)); }
  void Num(int v) {
    char t[12];
    int k = 0;
    do {
      t[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0 && k < 11);
    while (k > 0) Put(&t[--k], 1);
  }
  void Utf8(char32_t c) {
    char t[4];
    std::size_t k = 0;
    if (c < 0x80) t[k++] = static_cast<char>(c);
    else if (c < 0x800) {
      t[k++] = static_cast<char>(0xC0 | (c >> 6));
      t[k++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      t[k++] = static_cast<char>(0xE0 | (c >> 12));
      t[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      t[k++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    Put(t, k);
  }
};

// 8-bit red, green, blue of a colour register.
void DacRgb(const Machine& m, uint8_t index, int& r, int& g, int& b) {
  const uint8_t* p = m.dac.data() + index * 3;
  r = (p[0] & 63) * 255 / 63;
  g = (p[1] & 63) * 255 / 63;
  b = (p[2] & 63) * 255 / 63;
}

// The nearest colour of the xterm 256-colour palette.
int Xterm256(int r, int g, int b) {
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  static constexpr int kSteps[6] = {0, 95, 135, 175, 215, 255};
  int lr = level(r), lg = level(g), lb = level(b);
  int cube = 16 + 36 * lr + 6 * lg + lb;
  int cr = kSteps[lr], cg = kSteps[lg], cb = kSteps[lb];
  int grey = (r + g + b) / 3;
  int gi = grey > 238 ? 23 : grey < 8 ? 0 : (grey - 8) / 10;
  int gv = 8 + gi * 10;
  auto dist = [&](int x, int y, int z) { return (x - r) * (x - r) + (y - g) * (y - g) + (z - b) * (z - b); };
  return dist(gv, gv, gv) < dist(cr, cg, cb) ? 232 + gi : cube;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

TerminalHost::TerminalHost() : TerminalHost(Options{}) {}

TerminalHost::TerminalHost(const Options& options) : opt_(options) { startMs_ = NowMs(); }

TerminalHost::~TerminalHost() { Shutdown(nullptr); }

void TerminalHost::Start(Machine& m) {
  FILE* in = opt_.in ? opt_.in : stdin;
  FILE* out = opt_.out ? opt_.out : stdout;
  fdIn_ = ::fileno(in);
  fdOut_ = ::fileno(out);
  if (!opt_.in && !opt_.out && (!::isatty(fdIn_) || !::isatty(fdOut_)))
    rt::Stop(1, "This program draws its screen in a terminal, but standard input or output is not one "
                "(run it in a terminal, or give --script FILE).");
  const char* term = opt_.term ? opt_.term : std::getenv("TERM");
  if (!term || !*term) term = "xterm-256color";

  // The code page goes out as Unicode characters: make the library speak UTF-8.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  g_exit.haveTermios = ::isatty(fdIn_) && ::tcgetattr(fdIn_, &g_exit.saved) == 0;
  std::fflush(out);
  screen_ = newterm(term, out, in);
  if (!screen_) rt::Stop(1, std::string("Cannot draw the screen on terminal type '") + term + "': the type is unknown.");
  set_term(screen_);
  char* cup = tigetstr(const_cast<char*>("cup"));
  if (!cup || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    rt::Stop(1, std::string("Cannot draw the screen on terminal type '") + term + "': it cannot place the cursor.");
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // input is read and decoded here, not by the library
  leaveok(stdscr, TRUE);  // the cursor stays where drawing ended while it is hidden
  curs_set(0);
  lastCursor_ = -1;

  colours_ = has_colors();
  if (colours_) {
    start_color();
    use_default_colors();  // outside the machine's screen the terminal keeps its own colours
    brightColours_ = COLORS >= 16 && COLOR_PAIRS > 128;
    pairScheme_ = brightColours_ ? 16 : 8;
    int fgs = brightColours_ ? 16 : 8;
    for (int fg = 0; fg < fgs; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        int pair = ColourPair(fg, bg);
        if (pair > 0 && pair < COLOR_PAIRS)
          init_pair(static_cast<short>(pair), static_cast<short>(kCursesColour[fg & 7] + (fg & 8)),
                    static_cast<short>(kCursesColour[bg]));
      }
    }
  }
  const char* ct = std::getenv("COLORTERM");
  trueColour_ = (ct && (std::strstr(ct, "truecolor") || std::strstr(ct, "24bit"))) ||
                tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0;

  if (!fixedSize_) {
    lines_ = LINES;
    cols_ = COLS;
  } else {
    resize_term(lines_, cols_);
  }
  Invalidate();
  erase();
  refresh();
  WriteOut(kMouseOn);

  // What the signal handler writes: mouse reports off, attributes and
  // cursor back, the normal screen.
  std::string restore = kMouseOff;
  AppendCap(restore, "sgr0");
  AppendCap(restore, "cnorm");
  AppendCap(restore, "rmcup");
  restore.resize(std::min(restore.size(), sizeof g_exit.restore));
  std::memcpy(g_exit.restore, restore.data(), restore.size());
  g_exit.restoreLen = restore.size();
  g_exit.fdIn = fdIn_;
  g_exit.fdOut = fdOut_;
  g_exit.machine = &m;
  static std::vector<char> screenBuf(200000);
  g_exit.screenBuf = screenBuf.data();
  g_exit.screenCap = screenBuf.size();
  if (opt_.catchSignals) {
    for (int sig : kSignals) {
      struct sigaction sa {};
      sa.sa_handler = OnSignal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESETHAND;
      ::sigaction(sig, &sa, &g_exit.old[sig]);
    }
    g_exit.armed = true;
  }
}

void TerminalHost::Shutdown(const Machine* m) {
  if (ended_) return;
  if (!screen_) {
    // The program ended before it ever waited for input: nothing was drawn,
    // but what it wrote on its screen is shown all the same.
    ended_ = true;
    if (m) {
      const int fd = ::fileno(opt_.out ? opt_.out : stdout);
      std::string last = ::isatty(fd) ? RenderAnsi(*m) : ScreenText(*m);
      std::fflush(opt_.out ? opt_.out : stdout);
      WriteAll(fd, last.data(), last.size());
    }
    return;
  }
  ended_ = true;
  bool hadSignals = g_exit.armed.exchange(false);
  if (hadSignals)
    for (int sig : kSignals) ::sigaction(sig, &g_exit.old[sig], nullptr);
  g_exit.machine = nullptr;
  set_term(screen_);
  WriteOut(kMouseOff);
  if (m && m->mode == 0x13) WriteOut("\x1b[0m\x1b[2J\x1b[H");
  curs_set(1);
  endwin();
  delscreen(screen_);
  if (m) {
    std::string last = RenderAnsi(*m);
    WriteAll(fdOut_, last.data(), last.size());
  }
}

void TerminalHost::SetSize(int lines, int cols) {
  fixedSize_ = true;
  lines_ = lines;
  cols_ = cols;
  if (screen_ && !ended_) {
    set_term(screen_);
    resize_term(lines, cols);
    Invalidate();
  }
}

void TerminalHost::WriteOut(const std::string& bytes) { WriteAll(fdOut_, bytes.data(), bytes.size()); }

void TerminalHost::Invalidate() {
  shadow_.assign(static_cast<std::size_t>(std::max(lines_, 1) * std::max(cols_, 1)), Cell{});
  shownFrame_.clear();
  messageShown_ = false;
  lastCursor_ = -2;
}

void TerminalHost::CheckSize() {
  if (fixedSize_ || !::isatty(fdOut_)) return;
  winsize ws{};
  if (::ioctl(fdOut_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row == lines_ && ws.ws_col == cols_) return;
  lines_ = ws.ws_row;
  cols_ = ws.ws_col;
  resize_term(lines_, cols_);
  Invalidate();
  clearok(curscr, TRUE);
  erase();
}

// ---------------------------------------------------------------- the picture

int TerminalHost::ColourPair(int fg, int bg) const {
  if (pairScheme_ == 16) return 1 + fg * 8 + bg;
  fg &= 7;
  if (fg == 7 && bg == 7) fg = 0;  // no pair left for it; the cell shows only its background
  return 1 + fg * 8 + bg;
}

void TerminalHost::Present(Machine& m) {
  if (ended_) return;
  if (!screen_) Start(m);
  set_term(screen_);
  CheckSize();
  if (m.mode != shownMode_ || m.rows != shownRows_) {
    if (shownMode_ == 0x13 && m.mode != 0x13) {
      WriteOut("\x1b[0m");
      clearok(curscr, TRUE);  // the graphics went around the library: repaint all
    }
    if (m.mode == 0x13) {
      curs_set(0);
      WriteOut("\x1b[0m\x1b[2J");
    }
    erase();
    Invalidate();
    shownMode_ = m.mode;
    shownRows_ = m.rows;
  }
  if (m.mode == 0x13) PresentGraphics(m);
  else PresentText(m);
}

void TerminalHost::PresentText(Machine& m) {
  const int rows = m.rows;
  const bool fits = lines_ >= rows && cols_ >= kColumns;
  const int visRows = fits ? rows : std::max(0, std::min(rows, lines_ - 1));
  const int visCols = std::min(kColumns, cols_);
  int px = -1, py = -1;
  if (m.PointerVisible()) {
    px = std::clamp(m.mouseX / 8, 0, kColumns - 1);
    py = std::clamp(m.mouseY / 8, 0, rows - 1);
  }
  bool changed = false;
  for (int r = 0; r < visRows; ++r) {
    const uint8_t* row = m.text.data() + r * kRowBytes;
    for (int c = 0; c < visCols; ++c) {
      uint8_t ch = row[c * 2];
      uint8_t at = row[c * 2 + 1];
      if (c == px && r == py) at ^= 0x77;  // the driver's text pointer: colours inverted
      Cell want{static_cast<uint32_t>(ch << 8 | at), 0};
      Cell& have = shadow_[static_cast<std::size_t>(r * cols_ + c)];
      if (have == want) continue;
      have = want;
      changed = true;
      int fg = at & 15, bg = (at >> 4) & 7;
      attr_t attrs = (at & 0x80) ? A_BLINK : A_NORMAL;
      wchar_t wc[2] = {static_cast<wchar_t>(cp::kKamenickyToUnicode[ch]), 0};
      short pair = 0;
      if (colours_) {
        if (!brightColours_ && fg >= 8) attrs |= A_BOLD;
        if (!brightColours_ && (fg & 7) == 7 && bg == 7) wc[0] = L' ';
        pair = static_cast<short>(ColourPair(fg, bg));
      } else if (bg != 0) {
        attrs |= A_REVERSE;
      }
      cchar_t cc;
      setcchar(&cc, wc, attrs, pair, nullptr);
      mvwadd_wch(stdscr, r, c, &cc);
    }
  }
  if (!fits && !messageShown_ && lines_ > 0) {
    char msg[128];
    std::snprintf(msg, sizeof msg, " Terminal %dx%d is smaller than the screen's %dx%d: showing what fits ",
                  cols_, lines_, kColumns, rows);
    wattrset(stdscr, A_REVERSE);
    mvwaddnstr(stdscr, lines_ - 1, 0, msg, cols_);
    wattrset(stdscr, A_NORMAL);
    wclrtoeol(stdscr);
    messageShown_ = true;
    changed = true;
  }
  int want = -1;
  if (m.CursorVisible() && m.cursorX < visCols && m.cursorY < visRows && m.cursorX >= 0 && m.cursorY >= 0)
    want = m.cursorY * 256 + m.cursorX;
  if (want != lastCursor_) {
    curs_set(want >= 0 ? 1 : 0);
    lastCursor_ = want;
    changed = true;
  }
  if (!changed) return;  // an unchanged screen sends nothing
  leaveok(stdscr, want < 0 ? TRUE : FALSE);
  if (want >= 0) wmove(stdscr, want / 256, want % 256);
  wrefresh(stdscr);
}

void TerminalHost::PresentGraphics(Machine& m) {
  // Unchanged frame and colour registers: nothing to do.
  if (shownFrame_.size() == m.frame.size() + m.dac.size() &&
      std::memcmp(shownFrame_.data(), m.frame.data(), m.frame.size()) == 0 &&
      std::memcmp(shownFrame_.data() + m.frame.size(), m.dac.data(), m.dac.size()) == 0)
    return;
  shownFrame_.assign(m.frame.begin(), m.frame.end());
  shownFrame_.insert(shownFrame_.end(), m.dac.begin(), m.dac.end());

  // Scale 320 x 200 (a 4:3 picture) into the terminal; a cell is two square-ish
  // pixels high, its upper half drawn by "▀" in the foreground colour.
  int w = std::min(cols_, kGfxWidth);
  int h = w * 3 / 4;  // in half cells
  if (h > 2 * lines_) {
    h = 2 * lines_;
    w = std::min(cols_, h * 4 / 3);
  }
  if (w <= 0 || h <= 0) return;
  auto sample = [&](int cx, int hy, int& r, int& g, int& b) {
    int x0 = cx * kGfxWidth / w, x1 = std::max(x0 + 1, (cx + 1) * kGfxWidth / w);
    int y0 = hy * kGfxHeight / h, y1 = std::max(y0 + 1, (hy + 1) * kGfxHeight / h);
    int sr = 0, sg = 0, sb = 0, n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        int pr, pg, pb;
        DacRgb(m, m.frame[static_cast<std::size_t>(y * kGfxWidth + x)], pr, pg, pb);
        sr += pr;
        sg += pg;
        sb += pb;
        ++n;
      }
    }
    r = sr / n;
    g = sg / n;
    b = sb / n;
  };
  gfx_.clear();
  int lastRow = -1, lastCol = -1;
  uint32_t lastFg = ~0u, lastBg = ~0u;
  char seq[64];
  for (int row = 0; row * 2 < h && row < lines_; ++row) {
    for (int col = 0; col < w; ++col) {
      int r1, g1, b1, r2 = 0, g2 = 0, b2 = 0;
      sample(col, row * 2, r1, g1, b1);
      if (row * 2 + 1 < h) sample(col, row * 2 + 1, r2, g2, b2);
      uint32_t fg, bg;
      if (trueColour_) {
        fg = static_cast<uint32_t>(r1 << 16 | g1 << 8 | b1);
        bg = static_cast<uint32_t>(r2 << 16 | g2 << 8 | b2);
      } else {
        fg = static_cast<uint32_t>(Xterm256(r1, g1, b1));
        bg = static_cast<uint32_t>(Xterm256(r2, g2, b2));
      }
      Cell want{fg, bg};
      Cell& have = shadow_[static_cast<std::size_t>(row * cols_ + col)];
      if (have == want) continue;
      have = want;
      if (row != lastRow || col != lastCol) {
        std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row + 1, col + 1);
        gfx_ += seq;
      }
      if (fg != lastFg || bg != lastBg) {
        if (trueColour_)
          std::snprintf(seq, sizeof seq, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um", fg >> 16, (fg >> 8) & 255, fg & 255,
                        bg >> 16, (bg >> 8) & 255, bg & 255);
        else
          std::snprintf(seq, sizeof seq, "\x1b[38;5;%u;48;5;%um", fg, bg);
        gfx_ += seq;
        lastFg = fg;
        lastBg = bg;
      }
      gfx_ += "\xE2\x96\x80";  // ▀
      lastRow = row;
      lastCol = col + 1;
    }
  }
  if (!gfx_.empty()) {
    gfx_ += "\x1b[0m";
    WriteOut(gfx_);
  }
}

// ---------------------------------------------------------------- input

void TerminalHost::Tick(Machine& m) { m.clockMs = NowMs() - startMs_; }

void TerminalHost::ReadInput(Machine& m, int timeoutMs) {
  if (!events_.empty()) {
    ApplyEvents(m);
    return;
  }
  if (inputClosed_) rt::Stop(1, "The terminal's input was closed.");
  pollfd p{fdIn_, POLLIN, 0};
  int wait = pending_.empty() ? timeoutMs : std::max(timeoutMs, kEscapeWaitMs);
  int r = ::poll(&p, 1, wait);
  if (r > 0) {
    char buf[512];
    ssize_t n = ::read(fdIn_, buf, sizeof buf);
    if (n > 0) pending_.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN)) inputClosed_ = true;
  }
  std::size_t used = DecodeTerminalInput(pending_, r == 0, events_);
  pending_.erase(0, used);
  ApplyEvents(m);
}

// Gives the machine the decoded input up to and including the first change of
// a mouse button, so that a program polling the driver sees every press and
// every release.
void TerminalHost::ApplyEvents(Machine& m) {
  std::size_t i = 0;
  for (; i < events_.size(); ++i) {
    const TermEvent& e = events_[i];
    if (e.kind == TermEvent::Key) {
      m.PushKey(e.code);
      continue;
    }
    if (e.kind == TermEvent::Extended) {
      m.PushExtendedKey(e.code);
      continue;
    }
    int col = std::max(e.col, 0), row = std::max(e.row, 0);
    if (m.mode == 0x13) {
      int w = std::min(cols_, kGfxWidth);
      int h = std::max(1, std::min(w * 3 / 4, 2 * lines_));
      w = std::max(1, w);
      m.mouseX = std::clamp(col * 640 / w, 0, 639);
      m.mouseY = std::clamp(row * 2 * kGfxHeight / h, 0, kGfxHeight - 1);
    } else {
      m.mouseX = std::clamp(col, 0, kColumns - 1) * 8;
      m.mouseY = std::clamp(row, 0, m.rows - 1) * 8;
    }
    uint8_t before = heldButtons_;
    switch (e.action) {
      case TermEvent::Press: heldButtons_ |= e.button; break;
      case TermEvent::Release: heldButtons_ &= static_cast<uint8_t>(~e.button); break;
      case TermEvent::ReleaseAll: heldButtons_ = 0; break;
      case TermEvent::Motion:
        if (e.buttonsKnown && e.button == 0) heldButtons_ = 0;
        else if (e.buttonsKnown) heldButtons_ |= e.button;
        break;
    }
    m.mouseButtons = heldButtons_;
    if (heldButtons_ != before) {
      ++i;
      break;
    }
  }
  events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(i));
}

void TerminalHost::Poll(Machine& m) {
  Present(m);
  // A program that polls in a loop gets a short wait when nothing came, so
  // that waiting for input does not spin the processor.
  uint64_t now = NowMs();
  bool spinning = now - lastPollMs_ < 2;
  ReadInput(m, spinning && m.keys.empty() ? kIdleWaitMs : 0);
  lastPollMs_ = NowMs();
  Tick(m);
  Present(m);
}

void TerminalHost::WaitKey(Machine& m) {
  while (m.keys.empty()) {
    Present(m);
    ReadInput(m, 100);
    Tick(m);
  }
  Present(m);
}

void TerminalHost::Sleep(Machine& m, int ms) {
  uint64_t until = NowMs() + static_cast<uint64_t>(std::max(ms, 0));
  for (;;) {
    Present(m);
    uint64_t now = NowMs();
    if (now >= until) break;
    ReadInput(m, static_cast<int>(std::min<uint64_t>(until - now, 20)));
  }
  Tick(m);
}

void TerminalHost::Bell(Machine& m) {
  Present(m);
  if (screen_ && !ended_) {
    set_term(screen_);
    beep();
  }
}

void TerminalHost::ModeChanged(Machine&) {
  // The next picture starts afresh (Present compares the mode it last drew).
}

// ---------------------------------------------------------------- last screen

std::size_t TerminalHost::RenderAnsi(const Machine& m, char* buf, std::size_t cap) {
  Out o{buf, cap};
  if (m.mode != 3) return 0;
  const int rows = std::clamp(m.rows, 1, 50);
  auto blankCell = [&](int r, int c) {
    const uint8_t* cell = m.text.data() + r * kRowBytes + c * 2;
    return Blank(cell[0]) && (cell[1] & 0xF0) == 0;
  };
  int lastRow = rows - 1;
  while (lastRow >= 0) {
    bool blank = true;
    for (int c = 0; c < kColumns && blank; ++c) blank = blankCell(lastRow, c);
    if (!blank) break;
    --lastRow;
  }
  for (int r = 0; r <= lastRow; ++r) {
    int end = kColumns;
    while (end > 0 && blankCell(r, end - 1)) --end;
    int prev = -1;
    for (int c = 0; c < end; ++c) {
      uint8_t ch = m.text[static_cast<std::size_t>(r * kRowBytes + c * 2)];
      uint8_t at = m.text[static_cast<std::size_t>(r * kRowBytes + c * 2 + 1)];
      if (at != prev) {
        int fg = at & 15, bg = (at >> 4) & 7;
        o.Put("\x1b[0;");
        o.Num((fg < 8 ? 30 : 90) + kAnsiColour[fg & 7]);
        o.Put(";");
        o.Num(40 + kAnsiColour[bg]);
        if (at & 0x80) o.Put(";5");
        o.Put("m");
        prev = at;
      }
      o.Utf8(cp::kKamenickyToUnicode[ch]);
    }
    o.Put(prev >= 0 ? "\x1b[0m\n" : "\n");
  }
  return o.len;
}

std::string TerminalHost::RenderAnsi(const Machine& m) {
  std::string s(200000, '\0');
  s.resize(RenderAnsi(m, s.data(), s.size()));
  return s;
}

}  // namespace pc
