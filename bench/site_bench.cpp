// The web edition (zox2htm --site) against the export of every article
// (zox2htm --export-all), the magazine's own web pages, on the same sources:
// the sample issue and generated issues of 100 and 1,000 articles (the time
// per article stays flat: each article is read once, from its place). Both
// run in process, with the console captured, into a scratch folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/pair_reporter.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "zox2htm/batch_export.h"
#include "zox2htm/site.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGenerated[] = {0, 100, 1000};  // articles after $BEGIN, by benchmark argument

// An issue of `count` articles in a chain from $BEGIN, each about two
// screens of coloured text with a heading, Czech letters, a blinking row and
// buttons to the next article and back.
std::string GeneratedSource(int count) {
  std::string out;
  auto line = [&out](const std::string& l) { out += l + "\r\n"; };
  for (int k = 0; k <= count; ++k) {
    const std::string id = k == 0 ? "BEGIN" : "A" + std::to_string(k);
    line("$" + id);
    line("||0|07");
    line("||1|14                              \x8a\x8b\x8c\x8d " + id + "                                     ");
    line("||0|07");
    for (int r = 0; r < 40; ++r)
      line("|" + std::string(r % 2 ? "07" : "11") + "  \x9f\xa0\xa1 text " + std::to_string(r) +
           " \x84\xa7 |15radek|07 s barvami a ~~ vlnovkou, ||2 pozadi ||0 a zase cerne pozadi.");
    line("|20  Blikajici radek.|07");
    if (k < count) line("|15  ~Dalsi clanek~[A" + std::to_string(k + 1) + "]|07  nebo  |15~Zpet~[|1]");
    else line("|15  ~Zpet~[|1]");
    line("$END");
  }
  return out;
}

struct Scratch {
  Scratch() {
    // TMPDIR picks the file system (a tmpfs leaves out the disk's flushes).
    std::string name = (fs::temp_directory_path() / "site-bench-XXXXXX").string();
    Dir = mkdtemp(name.data());
    Old = fs::current_path();
    fs::current_path(Dir);
    for (int k : {1, 2})
      std::ofstream(Dir + "/generated" + std::to_string(k) + ".txt", std::ios::binary)
          << GeneratedSource(kGenerated[k]);
  }
  ~Scratch() {
    fs::current_path(Old);
    fs::remove_all(Dir);
  }
  std::string Dir;
  fs::path Old;
};

Scratch& Dir() {
  static Scratch s;
  return s;
}

std::string Source(int which) {
  return which == 0 ? std::string(ZOXEL_SOURCE_DIR) + "/samples/zoxel6.txt"
                    : Dir().Dir + "/generated" + std::to_string(which) + ".txt";
}
std::string Data(int which) { return which == 0 ? std::string(ZOXEL_SOURCE_DIR) + "/samples/zoxel6.dat" : "-"; }
int Articles(int which) { return which == 0 ? 5 : kGenerated[which] + 1; }

using bench::Quiet;

void BM_Site(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::vector<std::string> args = {"zox2htm", "--site", Source(which), Data(which), Dir().Dir + "/site"};
  for (auto _ : state)
    if (Quiet([&args] { return zox2htm::RunSite(args); }) != 0) state.SkipWithError("zox2htm --site failed");
}
BENCHMARK(BM_Site)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ExportAll(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  fs::create_directories(Dir().Dir + "/export/pictures");
  const std::vector<std::string> args = {"zox2htm", "--export-all", Source(which), Data(which),
                                         Dir().Dir + "/export/pictures/"};
  fs::current_path(Dir().Dir + "/export");
  for (auto _ : state)
    if (Quiet([&args] { return zox2htm::RunBatchExport(args); }) != 0) state.SkipWithError("--export-all failed");
  fs::current_path(Dir().Dir);
}
BENCHMARK(BM_ExportAll)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Peak memory of --site and of --export-all on generated issues of 100,
// 1,000 and 10,000 articles, each run in a child process: a site holds one
// page's rows at a time, so it stays flat in the number of articles.
std::string PeakMemory() {
  std::string out = "peak memory, --site against --export-all, in MB:";
  for (int count : {100, 1000, 10000}) {
    const std::string source = Dir().Dir + "/memory" + std::to_string(count) + ".txt";
    // Made in a child of its own too, so that the source's memory is in none
    // of the runs measured.
    bench::PeakMb([&] {
      std::ofstream(source, std::ios::binary) << GeneratedSource(count);
      return 0;
    });
    const std::string site = Dir().Dir + "/memory-site", exportDir = Dir().Dir + "/memory-export/";
    fs::create_directories(exportDir);
    const double siteMb = bench::PeakMb([&] { return zox2htm::RunSite({"zox2htm", "--site", source, "-", site}); });
    const double exportMb = bench::PeakMb([&] {
      fs::current_path(exportDir);
      return zox2htm::RunBatchExport({"zox2htm", "--export-all", source, "-", exportDir});
    });
    fs::remove_all(site);
    fs::remove_all(exportDir);
    fs::remove(source);
    char line[120];
    std::snprintf(line, sizeof line, "  %d articles %.1f / %.1f", count + 1, siteMb, exportMb);
    out += line;
  }
  return out;
}

// Processor time of --site on 10,001 against 1,001 generated articles, each
// run in a child process, the two sizes alternated, the median of five of
// each: a site's cost per article stays the same, so the ratio stays near 10.
std::string Linearity() {
  std::vector<double> times[2];
  const int counts[2] = {1000, 10000};
  std::string sources[2];
  for (int k = 0; k < 2; ++k) {
    sources[k] = Dir().Dir + "/linear" + std::to_string(counts[k]) + ".txt";
    std::ofstream(sources[k], std::ios::binary) << GeneratedSource(counts[k]);
  }
  const std::string site = Dir().Dir + "/linear-site";
  for (int round = 0; round < 5; ++round)
    for (int k = 0; k < 2; ++k) {
      fs::remove_all(site);
      times[k].push_back(bench::CpuSeconds([&] {
        return zox2htm::RunSite({"zox2htm", "--site", sources[k], "-", site});
      }));
    }
  fs::remove_all(site);
  for (int k = 0; k < 2; ++k) {
    fs::remove(sources[k]);
    std::sort(times[k].begin(), times[k].end());
  }
  const double small = times[0][2], large = times[1][2];
  char line[200];
  std::snprintf(line, sizeof line,
                "processor time of --site, 10,001 against 1,001 articles: %.3f s / %.3f s = %.2fx (at most 10.5x)",
                large, small, large / small);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string memory = PeakMemory() + "\n" + Linearity();
  std::printf("%s\n", memory.c_str());
  bench::PairReporter reporter([&memory](bench::PairReporter& r) {
    std::printf("%s\n", memory.c_str());
    std::printf("\nzox2htm --site beside --export-all, the same articles in the same run:\n");
    const char* what[] = {"sample (5)", "101 articles", "1,001 articles"};
    for (int k = 0; k < 3; ++k) {
      const std::string a = "BM_Site/" + std::to_string(k), b = "BM_ExportAll/" + std::to_string(k);
      r.Pair(what[k], a, "--site", b, "--export-all");
      if (r.Has(a) && r.Has(b))
        std::printf("  %-14s --site %.3f ms per article, --export-all %.3f ms per article\n", what[k],
                    r.Ms(a) / Articles(k), r.Ms(b) / Articles(k));
    }
  });
  return bench::RunWith(argc, argv, reporter);
}
