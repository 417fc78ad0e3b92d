// Terminal input into the machine: bytes read from the terminal, decoded
// into keys and mouse reports, delivered through the machine's one input
// entry point; the waits of the program spent reading input.
#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include <ncurses.h>

#include "platform/runtime.h"
#include "platform/terminal_host.h"
#include "platform/terminal_host_internal.h"

namespace pc {

using terminal::NowMs;

namespace {

constexpr int kEscapeWaitMs = 25;  // a lone Esc: no sequence follows within this time
constexpr int kIdleWaitMs = 5;     // a poll with no input waits this long at most

}  // namespace

void TerminalHost::Tick(Machine& m) { m.ClockMs = NowMs() - startMs_; }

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
    noticeDone_ = true;
    if (e.Kind == TermEvent::Key) {
      m.Deliver(Machine::Input::KeyOf(e.Code));
      continue;
    }
    if (e.Kind == TermEvent::Extended) {
      m.Deliver(Machine::Input::ExtendedKeyOf(e.Code));
      continue;
    }
    int col = std::max(e.Col, 0), row = std::max(e.Row, 0);
    int x = 0, y = 0;
    if (m.Mode == 0x13) {
      Mode13Pointer(FitMode13(cols_, lines_), col, row, x, y);
    } else {
      termCol_ = col;
      termRow_ = row;
      x = std::min(winLeft_ + col, kColumns - 1) * 8;
      y = std::min(winTop_ + row, m.Rows - 1) * 8;
    }
    uint8_t before = heldButtons_;
    switch (e.Action) {
      case TermEvent::Press: heldButtons_ |= e.Button; break;
      case TermEvent::Release: heldButtons_ &= static_cast<uint8_t>(~e.Button); break;
      case TermEvent::ReleaseAll: heldButtons_ = 0; break;
      case TermEvent::Motion:
        if (e.ButtonsKnown && e.Button == 0) heldButtons_ = 0;
        else if (e.ButtonsKnown) heldButtons_ |= e.Button;
        break;
    }
    m.Deliver(Machine::Input::MouseAt(x, y, heldButtons_));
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
  ReadInput(m, spinning && !m.KeyQueued() ? kIdleWaitMs : 0);
  lastPollMs_ = NowMs();
  Tick(m);
  Present(m);
}

void TerminalHost::WaitKey(Machine& m) {
  while (!m.KeyQueued()) {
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

}  // namespace pc
