// pcxtext --save on 256-colour pictures of several sizes, as a process,
// beside netpbm's pcxtoppm decoding the same file in the same run; and the
// loader alone (ReadPcx) inside one process. Both programs are timed as
// whole processes, the way a script would run them.
//
// pcxtext --save puts its file on disk (flushed, then renamed into place);
// pcxtoppm only writes to its output. "pcxtoppm+sync" is the peer with the
// same durability, as a script would get it: pcxtoppm FILE > out && sync out.
//
// A 4000 x 3000 photo-like JPEG (made once by ImageMagick) goes through
// pcxtext --save --fit beside ImageMagick's own scaling and colour
// reduction of the same file, convert -resize 320x200 -colors 256.
//
// PCXTEXT_BASELINE=/path/to/an/older/pcxtext adds that program's figures
// beside this one's, to compare two builds in one run.
//
// The machine is shared: by default the benchmarks run 10 repetitions each,
// interleaved at random, so that each figure and its peer see the same load,
// and the summary gives the medians. Options on the command line come after
// these and win (--benchmark_repetitions=20, --benchmark_filter='Save|Pcxtoppm').
// Libraries: zoxel_pcxtext, zoxel_platform, zoxel_runtime, zoxel_codepage.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/pair_reporter.h"
#include "pcxtext/batch.h"
#include "pcxtext/pcx_reader.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Size {
  int Width, Height;
};
constexpr Size kSizes[] = {{320, 200}, {640, 480}, {1280, 1024}, {4096, 4096}};

// A folder for the pictures and the outputs, made once, removed at the end.
const fs::path& WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("pcxtext-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void Put16(std::vector<uint8_t>& b, std::size_t at, int v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A picture of soft gradients with noise and flat bands, its rows
// run-length coded one by one, behind a header and before the palette.
fs::path MakePicture(int width, int height) {
  std::vector<uint8_t> file(128, 0);
  file[0] = 10;
  file[1] = 5;
  file[2] = 1;
  file[3] = 8;
  Put16(file, 8, width - 1);
  Put16(file, 10, height - 1);
  file[65] = 1;
  Put16(file, 66, width);
  uint32_t noise = 1;
  std::vector<uint8_t> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const bool flat = (x / 64 + y / 48) % 3 == 0;
      row[static_cast<std::size_t>(x)] =
          static_cast<uint8_t>(flat ? (y / 48) & 255 : (x * 3 + y * 2) / 7 + (noise >> 29));
    }
    for (std::size_t i = 0; i < row.size();) {
      std::size_t n = 1;
      while (i + n < row.size() && n < 63 && row[i + n] == row[i]) ++n;
      if (n > 1 || row[i] >= 0xC0) file.push_back(static_cast<uint8_t>(0xC0 | n));
      file.push_back(row[i]);
      i += n;
    }
  }
  file.push_back(12);
  for (int i = 0; i < 768; ++i) file.push_back(static_cast<uint8_t>(i * 5));
  fs::path name = WorkDir() / ("pic" + std::to_string(width) + "x" + std::to_string(height) + ".pcx");
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return name;
}

const fs::path& Picture(int index) {
  static std::vector<fs::path> made;
  if (made.empty())
    for (const Size& s : kSizes) made.push_back(MakePicture(s.Width, s.Height));
  return made[static_cast<std::size_t>(index)];
}

// The pcxtext program beside this benchmark in the build tree.
std::string PcxtextProgram() {
  fs::path self = fs::read_symlink("/proc/self/exe");
  fs::path program = self.parent_path().parent_path() / "pcxtext" / "pcxtext";
  return fs::exists(program) ? program.string() : std::string();
}

// Runs a program with standard output to `out`; the wall time in seconds, or
// a negative value when it failed.
double TimeCommand(const std::vector<std::string>& argv, const fs::path& out) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(end - start).count();
}

void RunTimed(benchmark::State& state, const std::vector<std::string>& argv, const fs::path& out) {
  for (auto _ : state) {
    double s = TimeCommand(argv, out);
    if (s < 0) {
      state.SkipWithError(("could not run " + argv[0]).c_str());
      return;
    }
    state.SetIterationTime(s);
  }
}

void SaveCommand(benchmark::State& state, const std::string& program) {
  if (program.empty()) {
    state.SkipWithError("the pcxtext program is not built");
    return;
  }
  const fs::path& pic = Picture(static_cast<int>(state.range(0)));
  RunTimed(state, {program, "--save", (WorkDir() / "ART").string(), pic.string()}, WorkDir() / "pcxtext.out");
}

// pcxtext --save, as a process.
void BM_PcxtextSave(benchmark::State& state) { SaveCommand(state, PcxtextProgram()); }

// The same with an older build, when PCXTEXT_BASELINE names one.
void BM_PcxtextSaveBaseline(benchmark::State& state) {
  const char* baseline = std::getenv("PCXTEXT_BASELINE");
  if (baseline == nullptr) {
    state.SkipWithError("PCXTEXT_BASELINE is not set");
    return;
  }
  SaveCommand(state, baseline);
}

// The peer: pcxtoppm decoding the same file into a PPM picture.
void BM_Pcxtoppm(benchmark::State& state) {
  RunTimed(state, {"pcxtoppm", Picture(static_cast<int>(state.range(0))).string()}, WorkDir() / "peer.ppm");
}

// The peer with the file on disk: pcxtoppm FILE > out && sync out, through
// the shell as a script runs it (the names are the shell's arguments).
void BM_PcxtoppmSync(benchmark::State& state) {
  const fs::path out = WorkDir() / "peer-synced.ppm";
  RunTimed(state,
           {"/bin/sh", "-c", "pcxtoppm \"$1\" > \"$2\" && sync \"$2\"", "sh",
            Picture(static_cast<int>(state.range(0))).string(), out.string()},
           WorkDir() / "peer-sh.out");
}

// The loader alone, inside one process.
void BM_ReadPcx(benchmark::State& state) {
  const std::string pic = Picture(static_cast<int>(state.range(0))).string();
  pc::ScriptedHost host(std::vector<pc::ScriptEvent>{});
  pc::Machine m(host);
  pcxtext::PcxPalette palette{};
  m.SetVideoMode(0x13);
  for (auto _ : state) {
    if (pcxtext::ReadPcx(m, pic, palette) != pcxtext::PcxFault::kNone) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(m.Frame.data());
  }
}

// The photo, or an empty path when ImageMagick cannot make it.
const fs::path& Photo() {
  static const fs::path photo = [] {
    fs::path p = WorkDir() / "photo.jpg";
    const std::string make =
        "convert -size 4000x3000 -seed 5 plasma:fractal -blur 0x1 -quality 90 '" + p.string() + "' 2>/dev/null";
    return std::system(make.c_str()) == 0 ? p : fs::path();
  }();
  return photo;
}

// pcxtext --save --fit of the photo, as a process.
void BM_PcxtextFitJpeg(benchmark::State& state) {
  const std::string program = PcxtextProgram();
  if (program.empty() || Photo().empty()) {
    state.SkipWithError("the pcxtext program is not built, or ImageMagick could not make the photo");
    return;
  }
  RunTimed(state, {program, "--save", (WorkDir() / "PHOTO").string(), "--fit", Photo().string()},
           WorkDir() / "pcxtext.out");
}

// The peer: ImageMagick scaling the same photo into 320 x 200 and bringing
// it down to 256 colours, into a PCX file.
void BM_ConvertFitJpeg(benchmark::State& state) {
  if (Photo().empty()) {
    state.SkipWithError("ImageMagick could not make the photo");
    return;
  }
  RunTimed(state,
           {"convert", Photo().string(), "-resize", "320x200", "-colors", "256", (WorkDir() / "peer.pcx").string()},
           WorkDir() / "convert.out");
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i) b->Arg(i);
}
BENCHMARK(BM_PcxtextSave)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcxtextSaveBaseline)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcxtoppm)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcxtoppmSync)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPcx)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcxtextFitJpeg)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertFitJpeg)->UseManualTime()->Unit(benchmark::kMillisecond);

void Summary(const bench::PairReporter& r) {
  std::printf(
      "\nThe same picture, as whole processes (picture index: 0 = 320x200, 1 = 640x480, "
      "2 = 1280x1024, 3 = 4096x4096):\n");
  for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i) {
    std::string at = "/";
    at += std::to_string(i);
    at += "/manual_time";
    const std::string size = std::to_string(kSizes[i].Width) + "x" + std::to_string(kSizes[i].Height);
    r.Pair(size, "BM_PcxtextSave" + at, "pcxtext --save", "BM_Pcxtoppm" + at, "pcxtoppm");
    r.Pair(size, "BM_PcxtextSave" + at, "pcxtext --save", "BM_PcxtoppmSync" + at, "pcxtoppm+sync");
    r.Pair(size, "BM_PcxtextSave" + at, "pcxtext --save", "BM_PcxtextSaveBaseline" + at, "baseline");
  }
  std::printf("\nA 4000x3000 JPEG scaled into the screen in 256 colours, as whole processes:\n");
  r.Pair("4000x3000 JPEG", "BM_PcxtextFitJpeg/manual_time", "pcxtext --fit", "BM_ConvertFitJpeg/manual_time",
         "convert");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args{argv[0]};
  std::string defaults[] = {"--benchmark_repetitions=10", "--benchmark_enable_random_interleaving=true",
                            "--benchmark_report_aggregates_only=true"};
  for (std::string& d : defaults) args.push_back(d.data());
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  bench::PairReporter reporter(Summary);
  const int rc = bench::RunWith(count, args.data(), reporter);
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
  return rc;
}
