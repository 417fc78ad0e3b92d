#include "platform/run_end.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>

#include "platform/console.h"
#include "platform/ending_signals.h"
#include "platform/runtime.h"

namespace rt {

namespace {

Outcome OfRuntimeError(const RuntimeError& e) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %d at 0001:%04X", e.code, e.address);
  Outcome o{e.code, line, {}};
  if (!e.file.empty()) o.detail = e.file + ": ";
  o.detail += e.reason.empty() ? "run-time error " + std::to_string(e.code) : e.reason;
  return o;
}

}  // namespace

Outcome RunClassified(const std::function<int()>& body, const std::string& program) {
  try {
    return Outcome{body(), {}, {}};
  } catch (const Halt& h) { return Outcome{h.code, h.message, {}}; } catch (const RuntimeError& e) {
    return OfRuntimeError(e);
  } catch (const std::bad_alloc&) {
    return OfRuntimeError(RuntimeError(kHeapOverflow, {}, "out of memory", 0));
  } catch (const std::exception& e) { return Outcome{1, {}, program + ": internal error: " + e.what()}; }
}

void Report(const Outcome& o) {
  if (!o.message.empty()) con::WriteLn(o.message);
  con::Flush();
  if (!o.detail.empty()) {
    const std::string line = con::MessageText(o.detail) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

int RunMain(const std::function<int()>& body) {
  EndingSignals signals;  // an interrupted run leaves no temporaries
  const Outcome o = RunClassified(body, program_invocation_short_name);
  Report(o);
  return o.exitCode;
}

}  // namespace rt
