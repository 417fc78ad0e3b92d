// A run of a line program in the test's process, as main runs it (through
// rt::RunMain), with the line console captured.
#pragma once

#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/runtime.h"

namespace zoxel::testing {

// The line console goes to `text` while this lives; `terminal` says whether
// it counts as a terminal (progress counters are written in place).
struct ConsoleCapture {
  explicit ConsoleCapture(bool terminal = false) { con::CaptureTo(&text, terminal); }
  ~ConsoleCapture() { con::Release(); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  std::string text;
};

struct ConsoleRun {
  int code = 0;
  std::string console;
};

inline ConsoleRun RunCaptured(const std::function<int()>& body, bool terminal = false) {
  ConsoleCapture capture(terminal);
  const int code = rt::RunMain(body);
  return {code, capture.text};
}

}  // namespace zoxel::testing
