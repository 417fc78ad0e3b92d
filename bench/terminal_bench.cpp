// Bytes the terminal host sends per frame, beside what a full repaint of the
// same screen costs (the whole text screen as ANSI-coloured characters).
// Libraries: zoxel_platform (zoxel_runtime, zoxel_codepage), ncursesw.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <sys/stat.h>

#include "platform/pc.h"
#include "platform/terminal_host.h"

namespace {

// A terminal host drawing into a file, as an xterm would receive it.
struct Capture {
  Capture() {
    Out = std::tmpfile();
    In = std::fopen("/dev/null", "r");
    pc::TerminalHost::Options o;
    o.In = In;
    o.Out = Out;
    o.Term = "xterm-256color";
    o.CatchSignals = false;
    Host = std::make_unique<pc::TerminalHost>(o);
    Host->SetSize(25, 80);
    M = std::make_unique<pc::Machine>(*Host);
    for (int i = 0; i < pc::kTextBytes; i += 2) {  // a busy screen: every cell its own colour
      M->Text[i] = static_cast<uint8_t>('A' + i % 26);
      M->Text[i + 1] = static_cast<uint8_t>(i * 7 % 128);
    }
    Host->Present(*M);
  }
  ~Capture() {
    Host->Shutdown(nullptr);
    std::fclose(Out);
    std::fclose(In);
  }
  long Size() {
    std::fflush(Out);
    struct stat st {};
    ::fstat(::fileno(Out), &st);
    return static_cast<long>(st.st_size);
  }
  std::FILE* Out = nullptr;
  std::FILE* In = nullptr;
  std::unique_ptr<pc::TerminalHost> Host;
  std::unique_ptr<pc::Machine> M;
};

void Report(benchmark::State& state, Capture& c, long bytes, long frames) {
  state.counters["bytes_per_frame"] = frames ? static_cast<double>(bytes) / static_cast<double>(frames) : 0;
  state.counters["full_repaint_bytes"] = static_cast<double>(pc::TerminalHost::RenderAnsi(*c.M).size() + 3);
}

void BM_UnchangedScreen(benchmark::State& state) {
  Capture c;
  long start = c.Size(), frames = 0;
  for (auto _ : state) {
    c.Host->Present(*c.M);
    ++frames;
  }
  Report(state, c, c.Size() - start, frames);
}
BENCHMARK(BM_UnchangedScreen);

void BM_OneCellChanged(benchmark::State& state) {
  Capture c;
  long start = c.Size(), frames = 0;
  for (auto _ : state) {
    c.M->Text[160 * 12 + 80] ^= 1;
    c.Host->Present(*c.M);
    ++frames;
  }
  Report(state, c, c.Size() - start, frames);
}
BENCHMARK(BM_OneCellChanged);

void BM_PointerMoved(benchmark::State& state) {
  Capture c;
  c.M->MouseShow();
  long start = c.Size(), frames = 0;
  for (auto _ : state) {
    c.M->Deliver(pc::Machine::Input::MouseAt((c.M->MouseX() + 8) % 640, c.M->MouseY(), 0));
    c.Host->Present(*c.M);
    ++frames;
  }
  Report(state, c, c.Size() - start, frames);
}
BENCHMARK(BM_PointerMoved);

void BM_WholeScreenChanged(benchmark::State& state) {
  Capture c;
  long start = c.Size(), frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < 4000; i += 2) c.M->Text[i] ^= 1;
    c.Host->Present(*c.M);
    ++frames;
  }
  Report(state, c, c.Size() - start, frames);
}
BENCHMARK(BM_WholeScreenChanged);

// A 16 x 16 pixel block of the 320 x 200 picture changes between frames.
void BM_GraphicsBlockChanged(benchmark::State& state) {
  Capture c;
  c.M->SetVideoMode(0x13);
  uint32_t seed = 12345;  // colour registers with no pattern to them
  for (int i = 0; i < 768; ++i) c.M->Dac[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 26);
  for (int i = 0; i < 64000; ++i) c.M->Frame[i] = static_cast<uint8_t>(i % 251);
  long before = c.Size();
  c.Host->Present(*c.M);
  long start = c.Size(), frames = 0;
  const long first = start - before;
  for (auto _ : state) {
    for (int y = 96; y < 112; ++y)
      for (int x = 152; x < 168; ++x) c.M->Frame[static_cast<std::size_t>(y * 320 + x)] ^= 0x80;
    c.Host->Present(*c.M);
    ++frames;
  }
  state.counters["bytes_per_frame"] = static_cast<double>(c.Size() - start) / static_cast<double>(frames);
  state.counters["full_frame_bytes"] = static_cast<double>(first);
}
BENCHMARK(BM_GraphicsBlockChanged);

}  // namespace

BENCHMARK_MAIN();
