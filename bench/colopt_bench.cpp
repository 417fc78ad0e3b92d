// Benchmark: colopt's optimizer on a 10 MB generated article file in memory,
// beside a plain copy of the same bytes.
// Libraries: zoxel_colopt.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "colopt/optimizer.h"

namespace {

// Article text of the magazine's make: every line starts with its colour
// codes (often the colour already in force), indented text, blank runs in
// front of colour changes, boxes of full blocks, buttons, literal tildes.
std::string MakeArticles(std::size_t size) {
  std::mt19937 rng(1994);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static const char* kColours[] = {"07", "15", "14", "11", "08", "12", "10", "03"};
  static const char* kWords[] = {"clanek", "ZOXEL", "cislo", "text", "barvy",   "obrazek",      "tlacitko", "redakce",
                                 "a",      "na",    "je",    "v",    "program", "\xA0\xE1\x82", "disketa",  "hra"};
  std::string t;
  int article = 0;
  while (t.size() < size) {
    t += "$A" + std::to_string(article++) + "\r\n||0|07\r\n";
    for (int line = 0, lines = 20 + pick(60); line < lines; ++line) {
      switch (pick(12)) {
        case 0: t += "\r\n"; continue;
        case 1: t += "||1|14" + std::string(20, ' ') + "NADPIS CLANKU" + std::string(20, ' ') + "\r\n"; continue;
        case 2: t += "|08  " + std::string(70, '\xC4') + "\r\n"; continue;
        case 3: t += "|04||4\xDB\xDB\xDB\xDB|07||0  obrazek " + std::to_string(line) + "\r\n"; continue;
        case 4: t += "|15    ~Dalsi clanek~[A" + std::to_string(article) + "]   |07dalsi text\r\n"; continue;
        default: break;
      }
      t += "|";
      t += kColours[pick(3) == 0 ? pick(8) : 0];
      t += "  ";
      std::size_t width = 2;
      while (width < 72) {
        if (pick(10) == 0) {
          t += "|";
          t += kColours[pick(8)];
          if (pick(2)) t += " ";
        }
        const char* w = kWords[pick(16)];
        t += w;
        t += pick(20) == 0 ? "~~" : " ";
        width += std::strlen(w) + 1;
      }
      t += pick(8) == 0 ? "$\r\n" : "\r\n";
    }
    t += "$END\r\n";
  }
  return t;
}

const std::string& Text() {
  static const std::string text = MakeArticles(10u << 20);
  return text;
}

// The text fed in pieces of 2 MiB, as the program reads it, on 1 or more threads.
void BM_ColoptOptimize(benchmark::State& state) {
  const std::string& in = Text();
  std::string out;
  colopt::Statistics s{};
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    out.clear();
    colopt::StreamOptimizer opt(
        [&out](const uint8_t* p, std::size_t n) { out.append(reinterpret_cast<const char*>(p), n); }, threads);
    for (std::size_t at = 0; at < in.size(); at += 2u << 20)
      opt.Feed(reinterpret_cast<const uint8_t*>(in.data()) + at, std::min<std::size_t>(2u << 20, in.size() - at));
    s = opt.Finish();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["new/old %"] = 100.0 * static_cast<double>(s.NewSize) / static_cast<double>(s.OldSize);
}
BENCHMARK(BM_ColoptOptimize)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same bytes copied as they are.
void BM_ColoptPlainCopy(benchmark::State& state) {
  const std::string& in = Text();
  std::string out(in.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_ColoptPlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
