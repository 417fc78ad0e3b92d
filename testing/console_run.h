// A run of a line program in the test's process, as main runs it (through
// rt::RunMain), with the line console and standard error captured.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/runtime.h"

namespace zoxel::testing {

// The line console goes to `text` while this lives; `terminal` says whether
// it counts as a terminal (progress counters are written in place).
struct ConsoleCapture {
  explicit ConsoleCapture(bool terminal = false) { con::CaptureTo(&Text, terminal); }
  ~ConsoleCapture() { con::Release(); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  std::string Text;
};

struct ConsoleRun {
  int Code = 0;
  std::string Console;  // what the line console printed (UTF-8)
  std::string Err;      // what reached standard error
};

// Standard error goes to a temporary file while this lives.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(::dup(2)) {
    std::fflush(stderr);
    if (file_) ::dup2(::fileno(file_), 2);
    else ::close(saved_);
  }
  ~StderrCapture() { Take(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // What was written, and standard error back where it was.
  std::string Take() {
    std::string text;
    if (!file_) return text;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    std::rewind(file_);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) text.append(buf, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
  }

 private:
  std::FILE* file_;
  int saved_;
};

inline ConsoleRun RunCaptured(const std::function<int()>& body, bool terminal = false) {
  ConsoleCapture capture(terminal);
  StderrCapture err;
  const int code = rt::RunMain(body);
  return {code, capture.Text, err.Take()};
}

}  // namespace zoxel::testing
