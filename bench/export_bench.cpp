// zox2htm --export-all on generated issues of 100, 1,000 and 10,000 articles:
// processor time (user and system) per megabyte of source, the 10,000 against the 1,000, and the peak
// memory, each run in a process of its own. The peer is the same export with
// every look-up searching the source text from its first line, as before the
// source index; it runs on the two smaller issues (on 10,000 articles it
// takes hours), and its pages must be byte for byte those of the index, on
// the sample issue as on the generated ones.
//
//   export_bench [--quick]     --quick: 100 and 1,000 articles only
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/runtime.h"
#include "zox2htm/batch_export.h"
#include "zox2htm/state.h"

namespace fs = std::filesystem;

namespace {

// An issue of `articles` articles: $BEGIN leads to ten, each of those to ten
// more, and so on; every article has 24 rows of coloured text and a button
// back. Written to `path`; gives its size in bytes.
uintmax_t WriteIssue(const fs::path& path, int articles) {
  std::ofstream out(path, std::ios::binary);
  auto id = [](int k) { return k == 0 ? std::string("BEGIN") : "A" + std::to_string(k); };
  for (int k = 0; k < articles; ++k) {
    out << "$" << id(k) << "\r\n||0|07\r\n||1|14   " << id(k) << " \xB3 \x87l\xA0nek \xC4\xC4\xC4\xC4\r\n";
    for (int c = 1; c <= 10; ++c)
      if (10 * k + c < articles) out << "|15  ~Clanek " << 10 * k + c << "~[" << id(10 * k + c) << "]\r\n";
    for (int r = 0; r < 24; ++r)
      out << "|" << (r % 2 ? "07" : "11") << "  Radek " << r
          << " textu, ktery se cte na obrazovce o osmdesati sloupcich.\r\n";
    out << "|12    ~Zpet~[|1]\r\n$END\r\n";
  }
  return fs::file_size(path);
}

struct Run {
  double Seconds = 0;
  long PeakKb = 0;
  int Code = -1;
};

// The export in a child process, so that its peak memory is its own.
Run ExportAll(const fs::path& source, const std::string& data, const fs::path& outDir, bool searchEveryTime) {
  fs::remove_all(outDir);
  fs::create_directories(outDir);
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    fs::current_path(outDir);
    std::string sink;
    con::CaptureTo(&sink);
    zox2htm::State s;
    s.Index.SearchEveryTime(searchEveryTime);
    const std::vector<std::string> args = {"zox2htm", "--export-all", source.string(), data};
    const int code = rt::RunMain([&] { return zox2htm::RunBatchExport(s, args); });
    std::fflush(stdout);
    ::_exit(code);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  Run r;
  // The processor time of the export (user and system): on a machine shared
  // with other work, the wall clock mostly measures the others.
  r.Seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.PeakKb = usage.ru_maxrss;
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

bool SameFiles(const fs::path& a, const fs::path& b) { return Files(a) == Files(b); }

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  // Page files are flushed to disk one by one; a memory file system keeps
  // that from being what is measured.
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path work = base / ("export_bench_" + std::to_string(::getpid()));
  fs::create_directories(work);

  // The sample issue, with its pictures, both ways.
  {
    const std::string samples = std::string(ZOXEL_SOURCE_DIR) + "/samples/";
    bool same = true;
    for (bool search : {false, true})
      same = ExportAll(samples + "zoxel6.txt", samples + "zoxel6.dat",
                       work / (search ? "sample_search" : "sample_index"), search)
                     .Code == 0 &&
             same;
    same = same && SameFiles(work / "sample_index", work / "sample_search");
    std::printf("sample issue: %zu files, byte for byte the same as the search from the first line: %s\n",
                Files(work / "sample_index").size(), same ? "yes" : "NO");
  }

  std::printf("\n%9s %9s | %10s %9s %9s | %10s %9s %9s | %s\n", "articles", "source", "index cpu", "s/MB", "peak MB",
              "search cpu", "s/MB", "peak MB", "pages same");
  std::map<int, Run> index;
  std::map<int, uintmax_t> sizes;
  std::vector<int> counts = {100, 1000};
  if (!quick) counts.push_back(10000);
  for (int n : counts) {
    const fs::path source = work / ("issue" + std::to_string(n) + ".txt");
    const double mb = static_cast<double>(sizes[n] = WriteIssue(source, n)) / 1e6;
    // The best of three runs of the index, to see past the machine's noise.
    Run a = ExportAll(source, "-", work / "out_index", false);
    for (int k = 0; k < 2; ++k) {
      const Run again = ExportAll(source, "-", work / "out_index", false);
      if (again.Seconds < a.Seconds) a.Seconds = again.Seconds;
    }
    index[n] = a;
    std::printf("%9d %8.2fM | %10.3f %9.3f %9.1f |", n, mb, a.Seconds, a.Seconds / mb, a.PeakKb / 1024.0);
    if (n <= 1000) {
      const Run b = ExportAll(source, "-", work / "out_search", true);
      std::printf(" %10.3f %9.3f %9.1f | %s (exit %d/%d)\n", b.Seconds, b.Seconds / mb, b.PeakKb / 1024.0,
                  SameFiles(work / "out_index", work / "out_search") ? "yes" : "NO", a.Code, b.Code);
    } else {
      std::printf(" %10s %9s %9s | (exit %d)\n", "-", "-", "-", a.Code);
    }
    std::fflush(stdout);
  }

  auto perMb = [&](int n) { return index[n].Seconds / (static_cast<double>(sizes[n]) / 1e6); };
  const int big = quick ? 1000 : 10000;
  double lo = perMb(100), hi = perMb(100);
  for (int n : counts) lo = std::min(lo, perMb(n)), hi = std::max(hi, perMb(n));
  std::printf("\nindex: time per MB, slowest / fastest size: %.2fx (goal at most 1.5x)\n", hi / lo);
  std::printf("index: %d articles / 1,000 articles: %.2fx the time (goal at most %s)\n", big,
              index[big].Seconds / index[1000].Seconds, quick ? "-" : "12x");
  std::printf("index: peak memory %d articles - 100 articles: %.1f MB, source size difference %.1f MB\n", big,
              (index[big].PeakKb - index[100].PeakKb) / 1024.0,
              static_cast<double>(sizes[big] - sizes[100]) / (1024.0 * 1024.0));

  // One article of one long line: the page writer holds the line once. The
  // growth over an article of a short line is what the line costs (a child
  // starts with the memory of this process).
  {
    auto oneLine = [&](std::size_t lineBytes) {
      const fs::path source = work / "longline.txt";
      {
        std::ofstream out(source, std::ios::binary);
        out << "$BEGIN\r\n\r\n";
        const std::string piece = "|14abc <x> \xC4\xC4 ";  // 16 bytes: a colour, escapes, box lines
        for (std::size_t n = 0; n < lineBytes; n += piece.size()) out << piece;
        out << "\r\n$END\r\n";
      }
      return ExportAll(source, "-", work / "out_long", false);
    };
    const std::size_t lineBytes = quick ? (16u << 20) : (64u << 20);
    const Run shortLine = oneLine(16), longLine = oneLine(lineBytes);
    std::printf("one line of %.0f MB: peak memory %.1f MB more than for a line of 16 bytes, %.2fx the line (exit %d)\n",
                lineBytes / 1048576.0, (longLine.PeakKb - shortLine.PeakKb) / 1024.0,
                (longLine.PeakKb - shortLine.PeakKb) * 1024.0 / static_cast<double>(lineBytes), longLine.Code);
  }
  fs::remove_all(work);
  return 0;
}
