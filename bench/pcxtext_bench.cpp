// Batch conversion of a 320 x 200 picture (samples/sample.pcx) to a screen
// image, beside netpbm's ppmtopcx converting the same picture (as a PPM) to
// PCX in the same run. The two commands are timed as whole processes, the
// way a script would run them; the in-process figure shows what the
// conversion itself costs.
// Libraries: zoxel_pcxtext, zoxel_platform, zoxel_runtime, zoxel_codepage.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "pcxtext/batch.h"
#include "platform/runtime.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(ZOXEL_SOURCE_DIR) + "/samples/sample.pcx";

// A folder for the outputs, made once.
const fs::path& WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("pcxtext-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The sample as a binary PPM, from its 8-bit palette: ppmtopcx's input.
const fs::path& SamplePpm() {
  static const fs::path ppm = [] {
    std::ifstream in(kSample, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint8_t* pal = file.data() + file.size() - 768;
    std::vector<uint8_t> px;
    std::size_t i = 128;
    while (px.size() < 64000 && i < file.size() - 769) {
      uint8_t b = file[i++];
      if (b >= 0xC0) px.insert(px.end(), b & 0x3F, file[i++]);
      else px.push_back(b);
    }
    px.resize(64000);
    fs::path out = WorkDir() / "sample.ppm";
    std::ofstream f(out, std::ios::binary);
    f << "P6\n320 200\n255\n";
    for (uint8_t p : px) f.write(reinterpret_cast<const char*>(pal + 3 * p), 3);
    return out;
  }();
  return ppm;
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

// pcxtext --save, as a process.
void BM_PcxtextBatchCommand(benchmark::State& state) {
  std::string program = PcxtextProgram();
  if (program.empty()) {
    state.SkipWithError("the pcxtext program is not built");
    return;
  }
  fs::path name = WorkDir() / "ART";
  RunTimed(state, {program, "--save", name.string(), "--zoom", "4", kSample}, WorkDir() / "pcxtext.out");
}
BENCHMARK(BM_PcxtextBatchCommand)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peer: ppmtopcx writing the same picture as a 256-colour PCX.
void BM_PpmtopcxCommand(benchmark::State& state) {
  RunTimed(state, {"ppmtopcx", "-8bit", SamplePpm().string()}, WorkDir() / "peer.pcx");
}
BENCHMARK(BM_PpmtopcxCommand)->UseManualTime()->Unit(benchmark::kMillisecond);

// The conversion inside one process: load, reduce, draw, write ART.BIN.
void BM_PcxtextBatchInProcess(benchmark::State& state) {
  pcxtext::BatchJob job;
  job.pcxFile = kSample;
  job.saveName = (WorkDir() / "ART").string();
  job.view.step = 4;
  for (auto _ : state) pcxtext::RunBatchJob(job);
}
BENCHMARK(BM_PcxtextBatchInProcess)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
  return 0;
}
