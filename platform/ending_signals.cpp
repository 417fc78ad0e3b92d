#include "platform/ending_signals.h"

#include <unistd.h>

#include "platform/cleanup_registry.h"

namespace rt {

namespace {

struct sigaction g_previous[NSIG];
termios g_keptModes{};
volatile sig_atomic_t g_keptFd = -1;

void OnEndingSignal(int sig) {
  RemoveTemporariesNow();
  if (const int fd = g_keptFd; fd >= 0) ::tcsetattr(fd, TCSANOW, &g_keptModes);
  // SA_RESETHAND put the default action back: the signal ends the program
  // once this handler returns.
  ::raise(sig);
}

}  // namespace

void KeepTerminalModes(int fd, const termios& modes) {
  g_keptFd = -1;
  g_keptModes = modes;
  g_keptFd = fd;
}

void ForgetTerminalModes() { g_keptFd = -1; }

EndingSignals::EndingSignals() {
  for (int sig : kEndingSignals) {
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    if (now.sa_handler == SIG_IGN) continue;  // kept ignored, as under nohup
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &sa, &g_previous[sig]);
  }
  // A file that would pass the size limit (ulimit -f) fails to grow, with
  // EFBIG, as on a full disk, instead of ending the program with its
  // temporaries in place.
  previousFileSize_ = ::signal(SIGXFSZ, SIG_IGN);
  installed_ = true;
}

EndingSignals::~EndingSignals() {
  if (!installed_) return;
  for (int sig : kEndingSignals) {
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    if (now.sa_handler == OnEndingSignal) ::sigaction(sig, &g_previous[sig], nullptr);
  }
  ::signal(SIGXFSZ, previousFileSize_);
}

}  // namespace rt
