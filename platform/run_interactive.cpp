// The runner of the interactive programs: picks the host, runs the program on
// a machine and turns every way the program can end into an exit code, with
// the terminal given back before any message is printed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/ending_signals.h"
#include "platform/pc.h"
#include "platform/run_end.h"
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
// before the end's own report is printed.
int RunWith(Machine& m, const Program& program, const std::vector<std::string>& args,
            const std::function<void()>& finish) {
  const rt::Outcome o = RunOn(m, program, args);
  finish();
  rt::Report(o);
  std::fflush(stdout);
  return o.ExitCode;
}

// A line on standard error about the command line or the script, its names
// and words mapped for the terminal.
void Complain(const std::string& line) {
  const std::string text = con::MessageText(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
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

int RunInteractive(int argc, char** argv, const Program& program, const Refusal& refuse) {
  // An interrupted run leaves no temporaries; while the terminal host has
  // the screen, its own handlers do this and give the terminal back too.
  rt::EndingSignals signals;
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
        Complain(self + ": --script needs the name of a script file");
        return 2;
      }
      script = args[2];
      args.erase(args.begin() + 1, args.begin() + 3);
    } else {
      break;
    }
  }

  if (refuse) {
    if (std::optional<std::string> why = refuse(args)) {
      Complain(self + ": " + *why);
      return 1;
    }
  }

  if (script) {
    const std::string scriptName = *script;
    std::string text, why;
    if (!ReadScript(scriptName, text, why)) {
      Complain(self + ": cannot read the script " + scriptName + ": " + why);
      return 2;
    }
    std::vector<ScriptEvent> events;
    try {
      events = ParseScript(text);
    } catch (const ScriptError& e) {
      Complain(self + ": " + scriptName + ": " + e.what());
      return 2;
    }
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
  options.StatusLine = statusLine;
  TerminalHost host(options);
  Machine m(host);
  return RunWith(m, program, args, [&] { host.Shutdown(&m); });
}

}  // namespace pc
