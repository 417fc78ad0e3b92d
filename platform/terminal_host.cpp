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
#include "platform/cleanup_registry.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "platform/terminal_host_internal.h"

namespace pc {

namespace terminal {

uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const int kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
}

}  // namespace terminal

using terminal::kCursesColour;
using terminal::NowMs;
using terminal::WriteAll;

namespace {

constexpr const char* kMouseOn = "\x1b[?1003h\x1b[?1006h";  // every motion, SGR reports
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l";

// ---------------------------------------------------------------- the way out
//
// What a signal handler needs to give the terminal back, prepared when the
// host starts so that the handler itself allocates nothing.
struct Emergency {
  std::atomic<bool> Armed{false};
  int FdIn = -1, FdOut = -1;
  bool HaveTermios = false;
  termios Saved{};
  char Restore[512] = {};
  std::size_t RestoreLen = 0;
  termios ProgramModes{};  // the modes the host set, for the way back from Ctrl-Z
  char Resume[512] = {};   // the alternate screen and mouse reports again
  std::size_t ResumeLen = 0;
  const pc::Machine* Machine = nullptr;
  std::atomic<int> Cols{kColumns};  // the terminal's width, to cut the last screen at
  char* ScreenBuf = nullptr;
  std::size_t ScreenCap = 0;
  struct sigaction Old[NSIG] = {};
};
Emergency g_exit;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void OnSignal(int sig) {
  // Files not yet put in place go first: a half-written output never stays.
  rt::RemoveTemporariesNow();
  if (g_exit.Armed.exchange(false)) {
    WriteAll(g_exit.FdOut, g_exit.Restore, g_exit.RestoreLen);
    if (g_exit.HaveTermios) ::tcsetattr(g_exit.FdIn, TCSANOW, &g_exit.Saved);
    if (g_exit.Machine && g_exit.ScreenBuf) {
      std::size_t n = TerminalHost::RenderAnsi(*g_exit.Machine, g_exit.ScreenBuf, g_exit.ScreenCap, g_exit.Cols.load());
      WriteAll(g_exit.FdOut, g_exit.ScreenBuf, n);
    }
  }
  // The handler was reset to the default on entry: the signal ends the
  // program as it would have without us (the parent sees 128 + the signal
  // number) once this handler returns.
  ::raise(sig);
}

// Set by the handler of Ctrl-Z when the program goes on: the host draws
// everything again at its next picture.
std::atomic<bool> g_resumed{false};
struct sigaction g_oldStop {};

// Ctrl-Z: gives the terminal back as at the end, stops, and on `fg` takes it
// again. Only calls that are safe in a signal handler.
void OnStop(int) {
  const int savedErrno = errno;
  const bool armed = g_exit.Armed.load();
  if (armed) {
    WriteAll(g_exit.FdOut, g_exit.Restore, g_exit.RestoreLen);
    if (g_exit.HaveTermios) ::tcsetattr(g_exit.FdIn, TCSADRAIN, &g_exit.Saved);
  }
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);  // the stop happens here; SIGCONT goes on
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (armed) {
    if (g_exit.HaveTermios) ::tcsetattr(g_exit.FdIn, TCSADRAIN, &g_exit.ProgramModes);
    WriteAll(g_exit.FdOut, g_exit.Resume, g_exit.ResumeLen);
  }
  g_resumed = true;
  errno = savedErrno;
}

void AppendCap(std::string& s, const char* name) {
  char* v = tigetstr(const_cast<char*>(name));
  if (v && v != reinterpret_cast<char*>(-1)) s += v;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

TerminalHost::TerminalHost() : TerminalHost(Options{}) {}

TerminalHost::TerminalHost(const Options& options) : opt_(options) { startMs_ = NowMs(); }

TerminalHost::~TerminalHost() { Shutdown(nullptr); }

void TerminalHost::Start(Machine& m) {
  FILE* in = opt_.In ? opt_.In : stdin;
  FILE* out = opt_.Out ? opt_.Out : stdout;
  fdIn_ = ::fileno(in);
  fdOut_ = ::fileno(out);
  if (!opt_.In && !opt_.Out && (!::isatty(fdIn_) || !::isatty(fdOut_)))
    rt::Stop(1, {},
             "This program draws its screen in a terminal, but standard input or output is not one "
             "(run it in a terminal, or give --script FILE).");
  const char* term = opt_.Term ? opt_.Term : std::getenv("TERM");
  if (!term || !*term) term = "xterm-256color";

  // The code page goes out as Unicode characters: make the library speak UTF-8.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  g_exit.HaveTermios = ::isatty(fdIn_) && ::tcgetattr(fdIn_, &g_exit.Saved) == 0;
  std::fflush(out);
  screen_ = newterm(term, out, in);
  if (!screen_)
    rt::Stop(1, {}, std::string("Cannot draw the screen on terminal type '") + term + "': the type is unknown.");
  set_term(screen_);
  char* cup = tigetstr(const_cast<char*>("cup"));
  if (!cup || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    rt::Stop(1, {}, std::string("Cannot draw the screen on terminal type '") + term + "': it cannot place the cursor.");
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
  restore.resize(std::min(restore.size(), sizeof g_exit.Restore));
  std::memcpy(g_exit.Restore, restore.data(), restore.size());
  g_exit.RestoreLen = restore.size();
  std::string resume;
  AppendCap(resume, "smcup");
  resume += kMouseOn;
  resume.resize(std::min(resume.size(), sizeof g_exit.Resume));
  std::memcpy(g_exit.Resume, resume.data(), resume.size());
  g_exit.ResumeLen = resume.size();
  if (g_exit.HaveTermios) ::tcgetattr(fdIn_, &g_exit.ProgramModes);
  g_exit.FdIn = fdIn_;
  g_exit.FdOut = fdOut_;
  g_exit.Machine = &m;
  g_exit.Cols = cols_ > 0 ? cols_ : kColumns;
  static std::vector<char> screenBuf(200000);
  g_exit.ScreenBuf = screenBuf.data();
  g_exit.ScreenCap = screenBuf.size();
  if (opt_.CatchSignals) {
    for (int sig : kSignals) {
      struct sigaction sa {};
      sa.sa_handler = OnSignal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESETHAND;
      ::sigaction(sig, &sa, &g_exit.Old[sig]);
    }
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &stop, &g_oldStop);
    g_exit.Armed = true;
  }
}

void TerminalHost::Shutdown(const Machine* m) {
  if (ended_) return;
  if (!screen_) {
    // The program ended before it ever waited for input: nothing was drawn,
    // but what it wrote on its screen is shown all the same.
    ended_ = true;
    if (m) {
      const int fd = ::fileno(opt_.Out ? opt_.Out : stdout);
      std::string last = ::isatty(fd) ? RenderAnsi(*m) : ScreenText(*m);
      std::fflush(opt_.Out ? opt_.Out : stdout);
      WriteAll(fd, last.data(), last.size());
    }
    return;
  }
  ended_ = true;
  bool hadSignals = g_exit.Armed.exchange(false);
  if (hadSignals)
    for (int sig : kSignals) ::sigaction(sig, &g_exit.Old[sig], nullptr);
  if (hadSignals) ::sigaction(SIGTSTP, &g_oldStop, nullptr);
  g_exit.Machine = nullptr;
  set_term(screen_);
  WriteOut(kMouseOff);
  if (m && m->Mode == 0x13) WriteOut("\x1b[0m\x1b[2J\x1b[H");
  curs_set(1);
  endwin();
  delscreen(screen_);
  if (m) {
    std::string last = RenderAnsi(*m, cols_ > 0 ? cols_ : kColumns);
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
  noticeShown_ = false;
  statusDrawn_ = false;
  lastCursor_ = -2;
}

void TerminalHost::CheckSize() {
  if (fixedSize_ || !::isatty(fdOut_)) return;
  winsize ws{};
  if (::ioctl(fdOut_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row == lines_ && ws.ws_col == cols_) return;
  lines_ = ws.ws_row;
  cols_ = ws.ws_col;
  g_exit.Cols = cols_;
  resize_term(lines_, cols_);
  Invalidate();
  clearok(curscr, TRUE);
  erase();
}

// ---------------------------------------------------------------- the picture

void TerminalHost::Present(Machine& m) {
  if (ended_) return;
  if (!screen_) Start(m);
  set_term(screen_);
  CheckSize();
  if (g_resumed.exchange(false)) Resume();
  const Picture* picture = m.PictureShown();
  const bool drawnAround = shownMode_ == 0x13 || shownPictureUp_;  // drawn around the library
  if (m.Mode != shownMode_ || m.Rows != shownRows_ || (picture != nullptr) != shownPictureUp_) {
    if (drawnAround) {
      WriteOut("\x1b[0m");
      clearok(curscr, TRUE);  // the graphics went around the library: repaint all
    }
    if (m.Mode == 0x13 || picture) {
      curs_set(0);
      lastCursor_ = -1;
      WriteOut("\x1b[0m\x1b[2J");
    }
    erase();
    Invalidate();
    shownMode_ = m.Mode;
    shownRows_ = m.Rows;
    shownPictureUp_ = picture != nullptr;
    shownPicture_ = nullptr;
  }
  if (picture) PresentPicture(*picture);
  else if (m.Mode == 0x13) PresentGraphics(m);
  else PresentText(m);
}

// Back from Ctrl-Z: the terminal showed the shell meanwhile, so everything is
// drawn again, mode 13h's picture included.
void TerminalHost::Resume() {
  clearok(curscr, TRUE);
  erase();
  Invalidate();
  shownPicture_ = nullptr;
  if (shownMode_ == 0x13 || shownPictureUp_) WriteOut("\x1b[0m\x1b[2J");
}

void TerminalHost::ModeChanged(Machine&) {
  // The next picture starts afresh (Present compares the mode it last drew).
}

}  // namespace pc
