// Scrolling the longest article of the sample issue: the bytes the terminal
// host sends per one-row scroll step beside a full-screen repaint of the same
// view, and the time per step of the copy, of the copy with the terminal
// picture, and of the whole viewer loop on the scripted host.
//
// Libraries: zoxel_zox2htm zoxel_platform zoxel_common zoxel_runtime zoxel_codepage
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "platform/terminal_host.h"
#include "zox2htm/article.h"
#include "zox2htm/state.h"
#include "zox2htm/viewer.h"
#include "zox2htm/zox2htm.h"

namespace {

const std::string kSample = std::string(ZOXEL_SOURCE_DIR) + "/samples/zoxel6.txt";

// The id of the sample's article with the most rows.
std::string LongestArticle() {
  static const std::string id = [] {
    rt::TextReader in;
    in.Open(kSample);
    std::vector<std::string> ids;
    std::string line;
    while (in.ReadLine(line))
      if (line.size() > 1 && line[0] == '$' && line != "$END" && line != "$PIC") ids.push_back(line);
    in.Close();
    std::string best;
    int bestTop = -1;
    for (const std::string& candidate : ids) {
      zox2htm::State s;
      try {
        zox2htm::ParseArticle(s, kSample, candidate);
      } catch (const rt::Halt&) { continue; }
      if (s.MaxTop > bestTop) {
        bestTop = s.MaxTop;
        best = candidate;
      }
    }
    return best;
  }();
  return id;
}

// The next Top of a view that scrolls down to its limit and back up, one row
// a step.
struct Bounce {
  int Top = 0, Dir = 1, Limit = 1;
  int Next() {
    if (Top + Dir < 0 || Top + Dir > Limit) Dir = -Dir;
    Top += Dir;
    return Top;
  }
};

// A terminal host drawing into a file, so the bytes it sends can be counted.
struct FileTerminal {
  FileTerminal() : In(std::fopen("/dev/null", "r")), Out(std::tmpfile()), Host(Options(In, Out)), M(Host) {
    Host.SetSize(25, 80);
  }
  ~FileTerminal() {
    Host.Shutdown(nullptr);
    std::fclose(In);
    std::fclose(Out);
  }
  static pc::TerminalHost::Options Options(std::FILE* in, std::FILE* out) {
    pc::TerminalHost::Options o;
    o.In = in;
    o.Out = out;
    o.Term = "xterm-256color";
    o.CatchSignals = false;
    return o;
  }
  long Sent() {
    std::fflush(Out);
    struct stat st {};
    ::fstat(::fileno(Out), &st);
    return static_cast<long>(st.st_size);
  }
  std::FILE* In;
  std::FILE* Out;
  pc::TerminalHost Host;
  pc::Machine M;
};

void BM_ScrollStepTerminal(benchmark::State& state) {
  zox2htm::State s;
  zox2htm::ParseArticle(s, kSample, LongestArticle());
  FileTerminal t;
  zox2htm::ShowView(s, t.M, 0);
  t.Host.Present(t.M);
  Bounce b{0, 1, s.MaxTop - 1};
  long before = t.Sent();
  for (auto _ : state) {
    zox2htm::ShowView(s, t.M, b.Next());
    t.Host.Present(t.M);
  }
  long sent = t.Sent() - before;
  state.counters["bytes_per_step"] = static_cast<double>(sent) / static_cast<double>(state.iterations());
  // The peer: the same view written out whole, every cell with its colours.
  state.counters["full_repaint_bytes"] = static_cast<double>(pc::TerminalHost::RenderAnsi(t.M).size());
  state.counters["rows"] = s.MaxTop + 24;
}
BENCHMARK(BM_ScrollStepTerminal);

// A view that does not change sends nothing.
void BM_UnchangedViewTerminal(benchmark::State& state) {
  zox2htm::State s;
  zox2htm::ParseArticle(s, kSample, LongestArticle());
  FileTerminal t;
  zox2htm::ShowView(s, t.M, 3);
  t.Host.Present(t.M);
  long before = t.Sent();
  for (auto _ : state) {
    zox2htm::ShowView(s, t.M, 3);
    t.Host.Present(t.M);
  }
  state.counters["bytes_per_step"] = static_cast<double>(t.Sent() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UnchangedViewTerminal);

// The 4000-byte copy alone.
void BM_ShowView(benchmark::State& state) {
  zox2htm::State s;
  zox2htm::ParseArticle(s, kSample, LongestArticle());
  pc::ScriptedHost host("");
  pc::Machine m(host);
  Bounce b{0, 1, s.MaxTop - 1};
  for (auto _ : state) {
    zox2htm::ShowView(s, m, b.Next());
    benchmark::DoNotOptimize(m.Text.data());
  }
}
BENCHMARK(BM_ShowView);

// The whole viewer on the scripted host: start-up, then Down to the limit
// and Up back to the top, one key per step; the time is given per step.
void BM_ViewerLoopScripted(benchmark::State& state) {
  zox2htm::State probe;
  zox2htm::ParseArticle(probe, kSample, LongestArticle());
  const int steps = 2 * (probe.MaxTop - 1);
  std::string script;
  for (int k = 0; k < steps; ++k) script += k < steps / 2 ? "key down\nwait 1\n" : "key up\nwait 1\n";
  std::vector<pc::ScriptEvent> events = pc::ParseScript(script);
  for (auto _ : state) {
    pc::ScriptedHost host(events);
    pc::Machine m(host);
    pc::RunOn(m, [](pc::Machine& mm, const std::vector<std::string>& a) { return zox2htm::RunZox2Htm(mm, a); },
              {"zox2htm", kSample, "", LongestArticle()});
    benchmark::DoNotOptimize(m.Text.data());
  }
  state.counters["steps"] = steps;
  state.counters["time_per_step"] =
      benchmark::Counter(static_cast<double>(steps) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ViewerLoopScripted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
