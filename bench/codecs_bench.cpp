// The issue converter's codecs, each beside its peer on the same data in the
// same run: packing article text against zlib level 9 (with the tree workers
// the run has processors for, and with one thread), reading the packed
// stream back against zlib's inflate of its own output, on a generated
// article text and on the sample issue's article text repeated to 300 KB,
// 3 MB and 30 MB; decoding the old issues' compressed text of the generated
// article, and the LZW reader on a 320 x 200 picture of 256 colours against
// giflib's DGifGetLine.
// Needs zoxel_issuepack (with its test support: sample texts, old-text
// encoder), ZLIB::ZLIB, GIF::GIF.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bench/pair_reporter.h"
#include "issuepack/lzh_coder.h"
#include "issuepack/old_text.h"
#include "issuepack/packer.h"
#include "issuepack/tests/old_text_encoder.h"
#include "issuepack/tests/sample_text.h"
#include "platform/gif_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& Article() {
  static const Bytes text = issuepack::testing::MakeArticleText(310 * 1024, 1);
  return text;
}

// A text like the real articles, of `size` bytes, from the sample issue's
// article source: its words (Czech, with Kamenicky letters), colour codes,
// rules and buttons, drawn at random as often as the sample has them, in
// lines of up to 77 characters that start as the sample's lines start.
// Deflate keeps about 31% of it, as of the sample itself; the sample
// repeated would be one long copy to a coder whose window holds it.
Bytes SampleText(std::size_t size) {
  std::string sample;
  if (std::FILE* f = std::fopen(ZOXEL_SOURCE_DIR "/samples/zoxel6.txt", "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) sample.push_back(static_cast<char>(c));
    std::fclose(f);
  }
  if (sample.empty()) {
    const Bytes t = issuepack::testing::MakeArticleText(6000, 2);
    sample.assign(t.begin(), t.end());
  }
  std::vector<std::string> starts, words;
  for (std::size_t at = 0; at < sample.size();) {
    std::size_t end = sample.find("\r\n", at);
    if (end == std::string::npos) end = sample.size();
    bool first = true;
    for (std::size_t w = at; w < end;) {
      std::size_t e = sample.find(' ', w);
      if (e == std::string::npos || e > end) e = end;
      if (e > w) {
        (first ? starts : words).push_back(sample.substr(w, e - w));
        first = false;
      }
      w = e + 1;
    }
    at = end + 2;
  }
  if (words.empty()) words = starts;
  uint32_t x = 12345;
  auto pick = [&](const std::vector<std::string>& from) -> const std::string& {
    x = x * 1664525u + 1013904223u;
    return from[(x >> 8) % from.size()];
  };
  std::string text;
  text.reserve(size + 128);
  while (text.size() < size) {
    std::string line = pick(starts);
    for (;;) {
      const std::string& word = pick(words);
      if (line.size() + 1 + word.size() > 77) break;
      line += ' ';
      line += word;
    }
    text += line;
    text += "\r\n";
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// The texts the codecs are measured on, by benchmark argument: the
// generated article text, then the sample text at 300 KB, 3 MB and 30 MB.
constexpr int kTexts = 4;
const char* const kTextNames[kTexts] = {"generated 310 KB", "sample 300 KB", "sample 3 MB", "sample 30 MB"};
const Bytes& Text(int i) {
  static const Bytes texts[kTexts] = {Article(), SampleText(300'000), SampleText(3'000'000), SampleText(30'000'000)};
  return texts[i];
}

const Bytes& Packed(int i) {
  static Bytes packed[kTexts];
  if (packed[i].empty()) packed[i] = issuepack::PackText(Text(i));
  return packed[i];
}

const Bytes& Deflated(int i) {
  static Bytes out[kTexts];
  if (out[i].empty()) {
    const Bytes& text = Text(i);
    uLongf len = compressBound(static_cast<uLong>(text.size()));
    out[i].resize(len);
    compress2(out[i].data(), &len, text.data(), static_cast<uLong>(text.size()), 9);
    out[i].resize(len);
  }
  return out[i];
}

const Bytes& OldStream() {
  static const Bytes stream = issuepack::testing::EncodeOldText(Article());
  return stream;
}

void Report(benchmark::State& state, std::size_t textBytes, std::size_t outBytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(textBytes));
  state.counters["coded"] = static_cast<double>(outBytes);
}

void BM_Pack_Issuepack(benchmark::State& state) {
  const Bytes& text = Text(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    Bytes packed = issuepack::PackText(text);
    benchmark::DoNotOptimize(packed.data());
    size = packed.size();
  }
  Report(state, text.size(), size);
}

// The same with the calling thread alone (no tree workers), as on one core.
void BM_Pack_IssuepackOneThread(benchmark::State& state) {
  const Bytes& text = Text(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    Bytes packed = issuepack::PackTextWith(text, 0);
    benchmark::DoNotOptimize(packed.data());
    size = packed.size();
  }
  Report(state, text.size(), size);
}

void BM_Pack_Zlib9(benchmark::State& state) {
  const Bytes& text = Text(static_cast<int>(state.range(0)));
  Bytes out(compressBound(static_cast<uLong>(text.size())));
  uLongf len = 0;
  for (auto _ : state) {
    len = static_cast<uLongf>(out.size());
    compress2(out.data(), &len, text.data(), static_cast<uLong>(text.size()), 9);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, text.size(), len);
}

// Into the same buffer each time, as inflate writes into its buffer: the
// decoding, without a fresh allocation's page faults.
void BM_Unpack_Issuepack(benchmark::State& state) {
  const int i = static_cast<int>(state.range(0));
  const Bytes& packed = Packed(i);
  const std::span<const uint8_t> code = std::span(packed).subspan(4);
  Bytes text;
  for (auto _ : state) {
    text.clear();
    issuepack::LzhDecode(code, static_cast<uint32_t>(Text(i).size()), text);
    benchmark::DoNotOptimize(text.data());
  }
  if (text != Text(i)) state.SkipWithError("read back wrong");
  Report(state, Text(i).size(), packed.size());
}

void BM_Unpack_ZlibInflate(benchmark::State& state) {
  const int i = static_cast<int>(state.range(0));
  const Bytes& deflated = Deflated(i);
  Bytes out(Text(i).size());
  for (auto _ : state) {
    uLongf len = static_cast<uLongf>(out.size());
    uncompress(out.data(), &len, deflated.data(), static_cast<uLong>(deflated.size()));
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, Text(i).size(), deflated.size());
}

void BM_OldText_Decode(benchmark::State& state) {
  for (auto _ : state) {
    Bytes text = issuepack::DecodeOldText(OldStream());
    benchmark::DoNotOptimize(text.data());
  }
  Report(state, Article().size(), OldStream().size());
}

// A picture as the old issue 2 held them: gradients, soft edges, a little
// noise; written once as a GIF file by the GIF unit, removed at the end.
struct PictureFile {
  std::vector<uint8_t> Pixels = std::vector<uint8_t>(320 * 200);
  std::string Name = "/tmp/codecs_bench." + std::to_string(::getpid()) + ".gif";
  PictureFile() {
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 5);
    uint32_t x = 1;
    for (int y = 0; y < 200; ++y)
      for (int c = 0; c < 320; ++c) {
        x = x * 1664525u + 1013904223u;
        Pixels[y * 320 + c] = static_cast<uint8_t>((c * 3 + y * 2) / 5 + (x >> 28) % 6 + ((c / 40 + y / 25) % 2) * 64);
      }
    if (!gif::WritePicture(Name, 320, 200, 8, palette.data(), Pixels.data())) std::perror(Name.c_str());
  }
  ~PictureFile() { ::unlink(Name.c_str()); }
};

const PictureFile& Picture() {
  static const PictureFile p;
  return p;
}

void ReportPicture(benchmark::State& state, bool ok, const std::vector<uint8_t>& lastRow) {
  if (!ok || std::memcmp(lastRow.data(), Picture().Pixels.data() + 199 * 320, 320) != 0)
    state.SkipWithError("picture decoded wrong");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 320 * 200);
}

void BM_Lzw_Zoxel(benchmark::State& state) {
  const uint64_t dataStart = 13 + 768 + 10 + 1;  // header, palette, image descriptor, code size
  std::vector<uint8_t> row(320);
  bool ok = true;
  for (auto _ : state) {
    rt::File f;
    f.Open(Picture().Name);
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
    GifFileType* g = DGifOpenFileName(Picture().Name.c_str(), &err);
    GifRecordType type;
    ok = g && DGifGetRecordType(g, &type) == GIF_OK && type == IMAGE_DESC_RECORD_TYPE &&
         DGifGetImageDesc(g) == GIF_OK && ok;
    for (int y = 0; ok && y < 200; ++y) ok = DGifGetLine(g, row.data(), 320) == GIF_OK;
    if (g) DGifCloseFile(g, &err);
  }
  ReportPicture(state, ok, row);
}

// Packing on the generated text and the sample at 300 KB and 3 MB; reading
// back on all four texts.
BENCHMARK(BM_Pack_Issuepack)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack_IssuepackOneThread)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack_Zlib9)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack_Issuepack)->DenseRange(0, kTexts - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack_ZlibInflate)->DenseRange(0, kTexts - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OldText_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzw_Zoxel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lzw_GiflibDGifGetLine)->Unit(benchmark::kMicrosecond);

void Summary(const bench::PairReporter& r) {
  for (int i = 0; i < kTexts; ++i) {
    const std::string arg = "/" + std::to_string(i);
    if (!r.Has("BM_Unpack_Issuepack" + arg) && !r.Has("BM_Pack_Issuepack" + arg)) continue;
    std::printf("\nOn the %s text (%zu bytes):\n", kTextNames[i], Text(i).size());
    r.Pair("pack", "BM_Pack_Issuepack" + arg, "issuepack", "BM_Pack_Zlib9" + arg, "zlib -9");
    r.Pair("pack, 1 thread", "BM_Pack_IssuepackOneThread" + arg, "issuepack", "BM_Pack_Zlib9" + arg, "zlib -9");
    r.Pair("read back", "BM_Unpack_Issuepack" + arg, "issuepack", "BM_Unpack_ZlibInflate" + arg, "zlib inflate");
    std::printf("  sizes: packed %zu, deflated %zu\n", Packed(i).size(), Deflated(i).size());
  }
  if (r.Has("BM_OldText_Decode"))
    std::printf("\n  %-14s old-issue text %9.3f ms  (stream of %zu bytes, of the generated text)\n", "decode",
                r.Ms("BM_OldText_Decode"), OldStream().size());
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
