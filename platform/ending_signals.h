// The signals that end a line program: they remove every temporary first,
// give back terminal modes changed for a moment, and then end the program
// by the same signal.
#pragma once

#include <csignal>

#include <termios.h>

#include "platform/cleanup_registry.h"

namespace rt {

// Makes the ending signals remove every temporary (RemoveTemporariesNow)
// and then end the program by the same signal, so that its parent sees
// 128 + the signal number. A host that installs its own handlers later calls
// RemoveTemporariesNow from them. SIGXFSZ is ignored meanwhile: a file that
// would pass the size limit is a failed write. The earlier handlers come
// back when the guard goes.
class EndingSignals {
 public:
  EndingSignals();
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  bool installed_ = false;
  sighandler_t previousFileSize_ = SIG_DFL;
};

// Terminal modes that a line program changes for a moment (colopt's one-key
// question): while kept, an ending signal gives them back before the program
// ends, so the shell is not left without echo. The caller restores them
// itself on its normal way out, then forgets them.
void KeepTerminalModes(int fd, const termios& modes);
void ForgetTerminalModes();

}  // namespace rt
