// The runner of the interactive programs: picks the host, runs the program on
// a machine and turns every way the program can end into an exit code, with
// the terminal given back before any message is printed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "platform/terminal_host.h"

namespace pc {

namespace {

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs the program; `finish` gives the screen back (and shows the last view)
// before the end's own message is printed.
int RunWith(Machine& m, const Program& program, const std::vector<std::string>& args,
            const std::function<void()>& finish) {
  int code = 0;
  try {
    code = program(m, args);
    finish();
  } catch (const rt::Halt& h) {
    finish();
    if (!h.message.empty()) con::WriteLn(h.message);
    code = h.code;
  } catch (const ScriptEnd&) {
    finish();
    code = 0;
  } catch (const rt::RuntimeError& e) {
    finish();
    rt::ReportRuntimeError(e);
    code = e.code;
  } catch (const std::bad_alloc&) {
    finish();
    rt::ReportRuntimeError(rt::RuntimeError(rt::kHeapOverflow, {}, "out of memory", 0));
    code = rt::kHeapOverflow;
  } catch (const std::exception& e) {
    finish();
    con::Flush();
    std::fprintf(stderr, "%s: internal error: %s\n", args.empty() ? "program" : BaseName(args[0]).c_str(),
                 e.what());
    code = 1;
  }
  con::Flush();
  std::fflush(stdout);
  return code;
}

// Reads the whole script file; false with a message when it cannot be read.
bool ReadScript(const std::string& name, std::string& text, std::string& why) {
  try {
    rt::File f;
    if (!f.TryOpen(name)) {
      why = std::string(std::strerror(errno));
      return false;
    }
    uint64_t size = f.Size();
    if (size > (64u << 20)) {
      why = "too large for a script";
      return false;
    }
    text.resize(static_cast<std::size_t>(size));
    text.resize(f.Read(text.data(), text.size()));
    f.Close();
    return true;
  } catch (const rt::RuntimeError& e) {
    why = e.reason.empty() ? "read error" : e.reason;
    return false;
  }
}

}  // namespace

int RunInteractive(int argc, char** argv, const Program& program) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.empty()) args.emplace_back("program");
  const std::string self = BaseName(args[0]);

  // The host options, in front of the program's own arguments.
  bool statusLine = true;
  std::optional<std::string> script;
  for (;;) {
    if (args.size() >= 2 && args[1] == "--no-status") {
      statusLine = false;
      args.erase(args.begin() + 1);
    } else if (args.size() >= 2 && args[1] == "--script" && !script) {
      if (args.size() < 3) {
        std::fprintf(stderr, "%s: --script needs the name of a script file\n", self.c_str());
        return 2;
      }
      script = args[2];
      args.erase(args.begin() + 1, args.begin() + 3);
    } else {
      break;
    }
  }

  if (script) {
    const std::string scriptName = *script;
    std::string text, why;
    if (!ReadScript(scriptName, text, why)) {
      std::fprintf(stderr, "%s: cannot read the script %s: %s\n", self.c_str(), scriptName.c_str(), why.c_str());
      return 2;
    }
    std::vector<ScriptEvent> events;
    try {
      events = ParseScript(text);
    } catch (const ScriptError& e) {
      std::fprintf(stderr, "%s: %s: %s\n", self.c_str(), scriptName.c_str(), e.what());
      return 2;
    }
    rt::EndingSignals signals;  // no terminal to give back: the temporaries go
    ScriptedHost host(std::move(events));
    Machine m(host);
    return RunWith(m, program, args, [&] {
      con::Flush();
      std::string screen = ScreenText(m);
      std::fwrite(screen.data(), 1, screen.size(), stdout);
      std::fflush(stdout);
    });
  }

  TerminalHost::Options options;
  options.statusLine = statusLine;
  TerminalHost host(options);
  Machine m(host);
  return RunWith(m, program, args, [&] { host.Shutdown(&m); });
}

}  // namespace pc
