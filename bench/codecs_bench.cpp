// The issue converter's codecs, each beside its peer on the same data in the
// same run: packing an article-like text against zlib level 9 (with the tree
// workers the machine has processors for, and with one thread), reading the
// packed stream back against zlib's inflate of its own output, decoding the
// old issues' compressed text of the same article, and the LZW reader on a
// 320 x 200 picture of 256 colours against giflib's DGifGetLine.
// Needs zoxel_issuepack (with its test support: sample texts, old-text
// encoder), ZLIB::ZLIB, GIF::GIF.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pair_reporter.h"
#include "platform/gif_file.h"
#include "issuepack/lzh_coder.h"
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

// The same with the calling thread alone (no tree workers), as on one core.
void BM_Pack_IssuepackOneThread(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    Bytes packed = issuepack::PackTextWith(Article(), 0);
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

// A picture as the old issue 2 held them: gradients, soft edges, a little
// noise; written once as a GIF file by the GIF unit, removed at the end.
struct PictureFile {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 200);
  std::string name = "/tmp/codecs_bench." + std::to_string(::getpid()) + ".gif";
  PictureFile() {
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 5);
    uint32_t x = 1;
    for (int y = 0; y < 200; ++y)
      for (int c = 0; c < 320; ++c) {
        x = x * 1664525u + 1013904223u;
        pixels[y * 320 + c] = static_cast<uint8_t>((c * 3 + y * 2) / 5 + (x >> 28) % 6 + ((c / 40 + y / 25) % 2) * 64);
      }
    if (!gif::WritePicture(name, 320, 200, 8, palette.data(), pixels.data())) std::perror(name.c_str());
  }
  ~PictureFile() { ::unlink(name.c_str()); }
};

const PictureFile& Picture() {
  static const PictureFile p;
  return p;
}

void ReportPicture(benchmark::State& state, bool ok, const std::vector<uint8_t>& lastRow) {
  if (!ok || std::memcmp(lastRow.data(), Picture().pixels.data() + 199 * 320, 320) != 0)
    state.SkipWithError("picture decoded wrong");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 320 * 200);
}

void BM_Lzw_Zoxel(benchmark::State& state) {
  const uint64_t dataStart = 13 + 768 + 10 + 1;  // header, palette, image descriptor, code size
  std::vector<uint8_t> row(320);
  bool ok = true;
  for (auto _ : state) {
    rt::File f;
    f.Open(Picture().name);
    f.Seek(dataStart);
    gif::LzwCoder lzw;
    gif::FileSource source(f);
    lzw.InitDecoder(8, source);
    for (int y = 0; y < 200; ++y) ok = lzw.ReadBytes(row.data(), row.size()) && ok;
    lzw.Done();
    f.Close();
  }
  ReportPicture(state, ok, row);
}

void BM_Lzw_GiflibDGifGetLine(benchmark::State& state) {
  std::vector<uint8_t> row(320);
  bool ok = true;
  for (auto _ : state) {
    int err = 0;
    GifFileType* g = DGifOpenFileName(Picture().name.c_str(), &err);
    GifRecordType type;
    ok = g && DGifGetRecordType(g, &type) == GIF_OK && type == IMAGE_DESC_RECORD_TYPE &&
         DGifGetImageDesc(g) == GIF_OK && ok;
    for (int y = 0; ok && y < 200; ++y) ok = DGifGetLine(g, row.data(), 320) == GIF_OK;
    if (g) DGifCloseFile(g, &err);
  }
  ReportPicture(state, ok, row);
}

BENCHMARK(BM_Pack_Issuepack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack_IssuepackOneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack_Zlib9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack_Issuepack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OldText_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzw_Zoxel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lzw_GiflibDGifGetLine)->Unit(benchmark::kMicrosecond);

void Summary(const bench::PairReporter& r) {
  std::printf("\nOn the same %zu-byte article text:\n", Article().size());
  r.Pair("pack", "BM_Pack_Issuepack", "issuepack", "BM_Pack_Zlib9", "zlib -9");
  r.Pair("pack, 1 thread", "BM_Pack_IssuepackOneThread", "issuepack", "BM_Pack_Zlib9", "zlib -9");
  r.Pair("read back", "BM_Unpack_Issuepack", "issuepack", "BM_Unpack_ZlibInflate", "zlib inflate");
  if (r.Has("BM_OldText_Decode"))
    std::printf("  %-14s old-issue text %9.3f ms  (stream of %zu bytes)\n", "decode", r.Ms("BM_OldText_Decode"),
                OldStream().size());
  std::printf("  sizes: packed %zu, deflated %zu, old-issue stream %zu\n", Packed().size(), Deflated().size(),
              OldStream().size());
  if (r.Has("BM_Lzw_Zoxel") && r.Has("BM_Lzw_GiflibDGifGetLine")) {
    std::printf("\nOn the same 320 x 200 picture of 256 colours:\n");
    r.Pair("LZW read", "BM_Lzw_Zoxel", "LzwCoder", "BM_Lzw_GiflibDGifGetLine", "DGifGetLine");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::PairReporter reporter(Summary);
  return bench::RunWith(argc, argv, reporter);
}
