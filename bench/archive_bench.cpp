// The archive edition (zox2htm --archive) of the seven issues at full size
// against the seven --site runs of the files zoxunpack unpacks from them;
// the archive's decoding of the data files in memory against unpacking them
// to disk; and the archive's peak memory against the number of issues (at
// most one issue's text and pictures are held at a time, plus the search
// index). The issues are the synthetic old programs of the converter's
// tests, converted by issuepack, all in a memory file system where there is
// one, so that flushing files to disk is not what is measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/pair_reporter.h"
#include "issuepack/converter.h"
#include "issuepack/data_file.h"
#include "issuepack/tests/old_program_fixture.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "zox2htm/archive.h"
#include "zox2htm/site.h"
#include "zoxunpack/zoxunpack.h"

namespace {

namespace fs = std::filesystem;

using bench::Quiet;

// The seven data files, and the files zoxunpack makes of each, in folders
// of their own.
struct Issues {
  Issues() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    Dir = base / ("archive_bench_" + std::to_string(::getpid()));
    const fs::path old = fs::current_path();
    for (int issue = 0; issue < 7; ++issue) {
      const fs::path folder = Dir / ("issue" + std::to_string(issue));
      fs::create_directories(folder / "unpacked");
      fs::current_path(folder);
      issuepack::fixture::OldProgram program;
      program.Issue = issue;
      program.TextSize = 300000;
      issuepack::fixture::WriteOldProgram("zoxel" + std::to_string(issue) + ".exe", program);
      Quiet([] { return issuepack::RunIssuepack({"issuepack"}); });
      const std::string data = (folder / ("zoxel." + std::to_string(issue))).string();
      Files.push_back(data);
      fs::copy_file(data, folder / "unpacked" / ("zoxel." + std::to_string(issue)));
      Quiet([&folder, issue] {
        return issuepack::RunZoxunpack(
            {"zoxunpack", (folder / "unpacked" / ("zoxel." + std::to_string(issue))).string()});
      });
      const std::string stem = (folder / "unpacked" / ("zoxel" + std::to_string(issue))).string();
      Sources.push_back(stem + ".txt");
      Pictures.push_back(fs::exists(stem + ".dat") ? stem + ".dat" : "-");
    }
    fs::current_path(old);
  }
  ~Issues() { fs::remove_all(Dir); }
  fs::path Dir;
  std::vector<std::string> Files, Sources, Pictures;
};

Issues& Seven() {
  static Issues issues;
  return issues;
}

std::vector<std::string> ArchiveArgs(int count) {
  std::vector<std::string> args = {"zox2htm", "--archive", (Seven().Dir / "archive").string()};
  args.insert(args.end(), Seven().Files.begin(), Seven().Files.begin() + count);
  return args;
}

void BM_Archive(benchmark::State& state) {
  const std::vector<std::string> args = ArchiveArgs(7);
  for (auto _ : state)
    if (Quiet([&args] { return zox2htm::RunArchive(args); }) != 0) state.SkipWithError("--archive failed");
}
BENCHMARK(BM_Archive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SevenSites(benchmark::State& state) {
  for (auto _ : state)
    for (int k = 0; k < 7; ++k) {
      const std::vector<std::string> args = {"zox2htm", "--site", Seven().Sources[k], Seven().Pictures[k],
                                             (Seven().Dir / ("site" + std::to_string(k))).string()};
      if (Quiet([&args] { return zox2htm::RunSite(args); }) != 0) state.SkipWithError("--site failed");
    }
}
BENCHMARK(BM_SevenSites)->Unit(benchmark::kMillisecond)->UseRealTime();

// The archive's way in: each data file read, checked and its text unpacked
// in memory.
void BM_DecodeInMemory(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& file : Seven().Files) {
      rt::File in;
      in.Open(file);
      zoxel::Outcome<issuepack::DataFileContents> read = issuepack::ReadDataFile(in);
      if (!read) state.SkipWithError("not a data file");
      benchmark::DoNotOptimize(read->Text.data());
    }
}
BENCHMARK(BM_DecodeInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The way before the archive: zoxunpack writes each data file's five files.
void BM_UnpackToDisk(benchmark::State& state) {
  for (auto _ : state)
    for (int k = 0; k < 7; ++k) {
      const std::string unpacked =
          (fs::path(Seven().Files[k]).parent_path() / "unpacked" / fs::path(Seven().Files[k]).filename()).string();
      if (Quiet([&unpacked] { return issuepack::RunZoxunpack({"zoxunpack", unpacked}); }) != 0)
        state.SkipWithError("zoxunpack failed");
    }
}
BENCHMARK(BM_UnpackToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

// The archive of the first `count` issues, in megabytes.
double PeakMb(int count) {
  const std::vector<std::string> args = ArchiveArgs(count);
  return bench::PeakMb([&args] { return zox2htm::RunArchive(args); });
}

}  // namespace

int main(int argc, char** argv) {
  Seven();
  const double one = PeakMb(1), seven = PeakMb(7);
  bench::PairReporter reporter([one, seven](bench::PairReporter& r) {
    const std::string archive = "BM_Archive/real_time", sites = "BM_SevenSites/real_time",
                      memory = "BM_DecodeInMemory/real_time", disk = "BM_UnpackToDisk/real_time";
    std::printf("\nzox2htm --archive of the 7 issues beside what it replaces, in the same run:\n");
    r.Pair("7 issues", archive, "--archive", sites, "7 x --site");
    r.Pair("7 data files", memory, "in memory", disk, "zoxunpack");
    if (r.Has(archive) && r.Has(sites) && r.Has(memory) && r.Has(disk))
      std::printf(
          "archive: %.1f ms against 7 --site runs %.1f ms (%.2fx the time); decoding in memory %.1f ms against "
          "unpacking to disk %.1f ms (%.2fx); peak memory %.1f MB for 1 issue, %.1f MB for 7 (%.2fx)\n",
          r.Ms(archive), r.Ms(sites), r.Ms(archive) / r.Ms(sites), r.Ms(memory), r.Ms(disk), r.Ms(memory) / r.Ms(disk),
          one, seven, seven / one);
  });
  return bench::RunWith(argc, argv, reporter);
}
