// The issue converter's codecs, each beside its peer on the same data in the
// same run: packing an article-like text against zlib level 9, reading the
// packed stream back against zlib's inflate of its own output, and decoding
// the old issues' compressed text of the same article.
// Needs zoxel_issuepack (with its test support: sample texts, old-text
// encoder), ZLIB::ZLIB, GIF::GIF.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "issuepack/old_text.h"
#include "issuepack/packer.h"
#include "issuepack/tests/old_text_encoder.h"
#include "issuepack/tests/sample_text.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& Article() {
  static const Bytes text = issuepack::testing::MakeArticleText(310 * 1024, 1);
  return text;
}

const Bytes& Packed() {
  static const Bytes packed = issuepack::PackText(Article());
  return packed;
}

const Bytes& Deflated() {
  static const Bytes out = [] {
    uLongf len = compressBound(static_cast<uLong>(Article().size()));
    Bytes b(len);
    compress2(b.data(), &len, Article().data(), static_cast<uLong>(Article().size()), 9);
    b.resize(len);
    return b;
  }();
  return out;
}

const Bytes& OldStream() {
  static const Bytes stream = issuepack::testing::EncodeOldText(Article());
  return stream;
}

void Report(benchmark::State& state, std::size_t outBytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Article().size()));
  state.counters["coded"] = static_cast<double>(outBytes);
}

void BM_Pack_Issuepack(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    Bytes packed = issuepack::PackText(Article());
    benchmark::DoNotOptimize(packed.data());
    size = packed.size();
  }
  Report(state, size);
}

void BM_Pack_Zlib9(benchmark::State& state) {
  const Bytes& text = Article();
  Bytes out(compressBound(static_cast<uLong>(text.size())));
  uLongf len = 0;
  for (auto _ : state) {
    len = static_cast<uLongf>(out.size());
    compress2(out.data(), &len, text.data(), static_cast<uLong>(text.size()), 9);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, len);
}

void BM_Unpack_Issuepack(benchmark::State& state) {
  for (auto _ : state) {
    Bytes text = issuepack::UnpackText(Packed());
    benchmark::DoNotOptimize(text.data());
  }
  Report(state, Packed().size());
}

void BM_Unpack_ZlibInflate(benchmark::State& state) {
  Bytes out(Article().size());
  for (auto _ : state) {
    uLongf len = static_cast<uLongf>(out.size());
    uncompress(out.data(), &len, Deflated().data(), static_cast<uLong>(Deflated().size()));
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, Deflated().size());
}

void BM_OldText_Decode(benchmark::State& state) {
  for (auto _ : state) {
    Bytes text = issuepack::DecodeOldText(OldStream());
    benchmark::DoNotOptimize(text.data());
  }
  Report(state, OldStream().size());
}

BENCHMARK(BM_Pack_Issuepack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack_Zlib9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack_Issuepack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OldText_Decode)->Unit(benchmark::kMillisecond);

// The console table, then each figure beside its peer.
class PairReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) ms_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nOn the same %zu-byte article text:\n", Article().size());
    Pair("pack", "BM_Pack_Issuepack", "issuepack", "BM_Pack_Zlib9", "zlib -9");
    Pair("read back", "BM_Unpack_Issuepack", "issuepack", "BM_Unpack_ZlibInflate", "zlib inflate");
    if (ms_.count("BM_OldText_Decode"))
      std::printf("  %-10s old-issue text %8.2f ms  (stream of %zu bytes)\n", "decode", ms_["BM_OldText_Decode"],
                  OldStream().size());
    std::printf("  sizes: packed %zu, deflated %zu, old-issue stream %zu\n", Packed().size(), Deflated().size(),
                OldStream().size());
  }

 private:
  void Pair(const char* what, const char* a, const char* aName, const char* b, const char* bName) {
    if (!ms_.count(a) || !ms_.count(b)) return;
    std::printf("  %-10s %-14s %8.2f ms   %-14s %8.2f ms   (%.2fx)\n", what, aName, ms_[a], bName, ms_[b],
                ms_[a] / ms_[b]);
  }
  std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
