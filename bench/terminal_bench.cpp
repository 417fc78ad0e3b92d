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
    out = std::tmpfile();
    in = std::fopen("/dev/null", "r");
    pc::TerminalHost::Options o;
    o.In = in;
    o.Out = out;
    o.Term = "xterm-256color";
    o.CatchSignals = false;
    host = std::make_unique<pc::TerminalHost>(o);
    host->SetSize(25, 80);
    m = std::make_unique<pc::Machine>(*host);
    for (int i = 0; i < pc::kTextBytes; i += 2) {  // a busy screen: every cell its own colour
      m->Text[i] = static_cast<uint8_t>('A' + i % 26);
      m->Text[i + 1] = static_cast<uint8_t>(i * 7 % 128);
    }
    host->Present(*m);
  }
  ~Capture() {
    host->Shutdown(nullptr);
    std::fclose(out);
    std::fclose(in);
  }
  long Size() {
    std::fflush(out);
    struct stat st {};
    ::fstat(::fileno(out), &st);
    return static_cast<long>(st.st_size);
  }
  std::FILE* out = nullptr;
  std::FILE* in = nullptr;
  std::unique_ptr<pc::TerminalHost> host;
  std::unique_ptr<pc::Machine> m;
};

void Report(benchmark::State& state, Capture& c, long bytes, long frames) {
  state.counters["bytes_per_frame"] = frames ? static_cast<double>(bytes) / static_cast<double>(frames) : 0;
  state.counters["full_repaint_bytes"] = static_cast<double>(pc::TerminalHost::RenderAnsi(*c.m).size() + 3);
}

void BM_UnchangedScreen(benchmark::State& state) {
  Capture c;
  long start = c.Size(), frames = 0;
  for (auto _ : state) {
    c.host->Present(*c.m);
    ++frames;
  }
  Report(state, c, c.Size() - start, frames);
}
BENCHMARK(BM_UnchangedScreen);

void BM_OneCellChanged(benchmark::State& state) {
  Capture c;
  long start = c.Size(), frames = 0;
  for (auto _ : state) {
    c.m->Text[160 * 12 + 80] ^= 1;
    c.host->Present(*c.m);
    ++frames;
  }
  Report(state, c, c.Size() - start, frames);
}
BENCHMARK(BM_OneCellChanged);

void BM_PointerMoved(benchmark::State& state) {
  Capture c;
  c.m->MouseShow();
  long start = c.Size(), frames = 0;
  for (auto _ : state) {
    c.m->Deliver(pc::Machine::Input::MouseAt((c.m->MouseX() + 8) % 640, c.m->MouseY(), 0));
    c.host->Present(*c.m);
    ++frames;
  }
  Report(state, c, c.Size() - start, frames);
}
BENCHMARK(BM_PointerMoved);

void BM_WholeScreenChanged(benchmark::State& state) {
  Capture c;
  long start = c.Size(), frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < 4000; i += 2) c.m->Text[i] ^= 1;
    c.host->Present(*c.m);
    ++frames;
  }
  Report(state, c, c.Size() - start, frames);
}
BENCHMARK(BM_WholeScreenChanged);

// A 16 x 16 pixel block of the 320 x 200 picture changes between frames.
void BM_GraphicsBlockChanged(benchmark::State& state) {
  Capture c;
  c.m->SetVideoMode(0x13);
  uint32_t seed = 12345;  // colour registers with no pattern to them
  for (int i = 0; i < 768; ++i) c.m->Dac[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 26);
  for (int i = 0; i < 64000; ++i) c.m->Frame[i] = static_cast<uint8_t>(i % 251);
  long before = c.Size();
  c.host->Present(*c.m);
  long start = c.Size(), frames = 0;
  const long first = start - before;
  for (auto _ : state) {
    for (int y = 96; y < 112; ++y)
      for (int x = 152; x < 168; ++x) c.m->Frame[static_cast<std::size_t>(y * 320 + x)] ^= 0x80;
    c.host->Present(*c.m);
    ++frames;
  }
  state.counters["bytes_per_frame"] = static_cast<double>(c.Size() - start) / static_cast<double>(frames);
  state.counters["full_frame_bytes"] = static_cast<double>(first);
}
BENCHMARK(BM_GraphicsBlockChanged);

}  // namespace

BENCHMARK_MAIN();
