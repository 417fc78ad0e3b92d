/*
 * Runs a program body, turns however it ends into one Outcome and prints that. RunMain sets up the
 * signal handling, lets RunClassified catch whatever the body throws, and hands the result to
 * Report, whose exit code becomes the program's. WhyNotAFile and FileFault stand apart from that
 * path and word the reason why a file cannot be read.
 */
#include "platform/run_end.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/ending_signals.h"
#include "platform/runtime.h"

namespace rt {

namespace {

constexpr const char* kFolderWanted = "a folder, where a file is wanted";

// The line on standard error of a run-time error: the file and the system's
// reason, in plain words where a folder was opened as a file.
Outcome OfRuntimeError(const RuntimeError& e, const std::string& program) {
  // The address has 16 bits, so at most four hex digits; code 203 at address 0x1F gives "Runtime
  // error 203 at 0001:001F".
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %d at 0001:%04X", e.code, e.address);
  Outcome o{e.code, line, program + ": "};
  if (!e.file.empty()) o.Detail += e.file + ": ";
  // The exception carries the reason only as text, so a folder is recognised by comparing with the
  // same strerror text that FailErrno stored.
  if (e.reason == std::strerror(EISDIR)) o.Detail += kFolderWanted;
  else o.Detail += e.reason.empty() ? "run-time error " + std::to_string(e.code) : e.reason;
  return o;
}

}  // namespace

std::string WhyNotAFile(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return kFolderWanted;
  if (!S_ISREG(st.st_mode)) return kNotRegularReason;
  // The file may have changed since the stat; O_NONBLOCK keeps the open from waiting if a pipe now
  // has the name.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return {};
}

std::string FileFault(const std::string& file, std::string_view what) {
  const std::string why = WhyNotAFile(file);
  return file + ": " + (why.empty() ? std::string(what.substr(0, what.find('\n'))) : why);
}

Outcome RunClassified(const std::function<int()>& body, const std::string& program) {
  try {
    return Outcome{body(), {}, {}};
  } catch (const Halt& h) {
    return Outcome{h.code, h.message, h.detail.empty() ? std::string() : program + ": " + h.detail};
  } catch (const RuntimeError& e) { return OfRuntimeError(e, program); } catch (const std::bad_alloc&) {
    // This goes through the same wording as a real run-time error; address 0 makes the line end in
    // "0001:0000".
    return OfRuntimeError(RuntimeError(kHeapOverflow, {}, "out of memory", 0), program);
  } catch (const std::exception& e) { return Outcome{1, {}, program + ": internal error: " + e.what()}; }
}

void Report(const Outcome& o) {
  if (!o.Message.empty()) con::WriteLn(o.Message);
  // Console text goes out before the detail, so the two lines keep their order when both streams
  // reach one terminal.
  con::Flush();
  if (!o.Detail.empty()) {
    const std::string line = con::MessageText(o.Detail) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

int RunMain(const std::function<int()>& body) {
  EndingSignals signals;  // an interrupted run leaves no temporaries
  const Outcome o = RunClassified(body, program_invocation_short_name);
  Report(o);
  return o.ExitCode;
}

}  // namespace rt
