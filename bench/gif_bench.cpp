// The GIF unit beside giflib, on the same pixels in the same run.
// Needs zoxel_common (the GIF unit, the 8 x 16 font and palette) and GIF::GIF.
//
//   Encode: a 640 x 400, 16-colour heading picture drawn through the font,
//           and a 320 x 200, 256-colour photo-like picture; GifFile and
//           giflib's EGifPutLine each writing a file and writing /dev/null
//           (the same calls without the file system's work), and each
//           writing to memory: LzwCoder into an EncodedStream, giflib
//           through its output function.
//   Decode: each picture's GIF; LzwCoder::ReadBytes row by row from the
//           file and from memory, LzwCoder::DecodeAll of the whole image
//           from memory, giflib's DGifGetLine from the file and from
//           memory.
//   Sizes:  the heading, the photo-like picture at 320 x 200 and at
//           4096 x 4096.
// Throughput is in pixels (bytes of picture) per second.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/pair_reporter.h"
#include "common/cell_raster.h"
#include "common/palette.h"
#include "platform/gif_file.h"

namespace {

struct Picture {
  int Width, Height, Bits;
  std::vector<uint8_t> Palette, Pixels;
};

// 25 text rows in the article colours, drawn as the heading pictures are.
Picture HeadingPicture() {
  Picture pic{640, 400, 4, {}, std::vector<uint8_t>(640 * 400)};
  const auto rgb = palette::ScaledHeadingPalette();
  pic.Palette.assign(rgb.begin(), rgb.begin() + 48);
  const char* lines[] = {"  ZOXEL 6 - Obsah cisla  ", "Recenze: Quake, Dungeon Keeper, Rampart",
                         "Navody, triky a cheaty pro vsechny hry", "|> Zpet na obsah", "Hry pro DOS: co hrat v zime"};
  std::vector<uint8_t> cells(25 * 160);
  for (int row = 0; row < 25; ++row) {
    const std::string text = lines[row % 5];
    const uint8_t attr = row % 5 == 0 ? 0x1E : row % 5 == 3 ? 0x0B : 0x07;
    for (int x = 0; x < 80; ++x) {
      cells[row * 160 + x * 2] = x < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[x]) : ' ';
      cells[row * 160 + x * 2 + 1] = attr;
    }
  }
  raster::DrawCells(cells, 80, 25, raster::CellStyle{}, pic.Pixels.data());
  return pic;
}

// Gradients, soft edges and a little noise; the large one repeats the
// small one's pattern at its own scale.
Picture PhotoPicture(int width, int height) {
  Picture pic{width, height, 8, std::vector<uint8_t>(768), std::vector<uint8_t>(std::size_t(width) * height)};
  for (int i = 0; i < 768; ++i) pic.Palette[i] = static_cast<uint8_t>(i * 7);
  std::mt19937 rng(7);
  const int sx = width / 320, sy = height / 200;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pic.Pixels[std::size_t(y) * width + x] =
          static_cast<uint8_t>((x / sx * 3 + y / sy * 2) / 5 + rng() % 6 + ((x / sx / 40 + y / sy / 25) % 2) * 64);
  return pic;
}

const Picture& Heading() {
  static const Picture p = HeadingPicture();
  return p;
}
const Picture& Photo() {
  static const Picture p = PhotoPicture(320, 200);
  return p;
}
const Picture& Large() {
  static const Picture p = PhotoPicture(4096, 4096);
  return p;
}

std::string TempName(const char* what) {
  std::string name = "/tmp/gif_bench.";
  name += std::to_string(::getpid());
  name += '.';
  name += what;
  name += ".gif";
  return name;
}

// To a file, or to /dev/null: the same calls without the file system's work.
void ZoxelEncodeTo(benchmark::State& state, const Picture& pic, const std::string& name) {
  gif::GifFile g;  // one object for every file, as a program keeps one
  for (auto _ : state) {
    g.Create(name, static_cast<uint16_t>(pic.Width), static_cast<uint16_t>(pic.Height), static_cast<uint8_t>(pic.Bits),
             true);
    g.SetPalette(pic.Palette.data());
    g.StartImage();
    for (int y = 0; y < pic.Height; ++y) g.WriteRow(pic.Pixels.data() + static_cast<std::size_t>(y) * pic.Width);
    g.EndImage();
    g.Done();
    if (!g.Ok) state.SkipWithError("GifFile failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.Pixels.size()));
}

void ZoxelEncodeFile(benchmark::State& state, const Picture& pic) {
  const std::string name = TempName("zoxel");
  ZoxelEncodeTo(state, pic, name);
  ::unlink(name.c_str());
}

void ZoxelEncodeNull(benchmark::State& state, const Picture& pic) { ZoxelEncodeTo(state, pic, "/dev/null"); }

struct Memory {
  std::vector<uint8_t> Bytes;
  std::size_t Pos = 0;
};

int MemoryWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* m = static_cast<Memory*>(gif->UserData);
  m->Bytes.insert(m->Bytes.end(), data, data + n);
  return n;
}

int MemoryRead(GifFileType* gif, GifByteType* data, int n) {
  auto* m = static_cast<Memory*>(gif->UserData);
  const int k = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), m->Bytes.size() - m->Pos));
  std::memcpy(data, m->Bytes.data() + m->Pos, static_cast<std::size_t>(k));
  m->Pos += static_cast<std::size_t>(k);
  return k;
}

// The code stream alone into memory, row by row, as the issue converter's
// workers make it.
void ZoxelEncodeMemory(benchmark::State& state, const Picture& pic) {
  gif::LzwCoder coder;
  gif::EncodedStream stream;
  for (auto _ : state) {
    stream.Clear();
    coder.InitEncoder(static_cast<uint8_t>(pic.Bits), stream);
    for (int y = 0; y < pic.Height; ++y)
      coder.EncodeBytes(pic.Pixels.data() + static_cast<std::size_t>(y) * pic.Width,
                        static_cast<std::size_t>(pic.Width));
    coder.Finish();
    coder.Flush();
    benchmark::DoNotOptimize(stream.Bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.Pixels.size()));
}

// giflib writing the same picture: screen, colour map, one image, line by line.
bool GiflibWrite(GifFileType* gif, const Picture& pic) {
  int err = 0;
  ColorMapObject* map = GifMakeMapObject(1 << pic.Bits, nullptr);
  for (int i = 0; i < (1 << pic.Bits); ++i)
    map->Colors[i] = {pic.Palette[i * 3], pic.Palette[i * 3 + 1], pic.Palette[i * 3 + 2]};
  bool ok = EGifPutScreenDesc(gif, pic.Width, pic.Height, pic.Bits, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, pic.Width, pic.Height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < pic.Height; ++y)
    ok = EGifPutLine(gif, const_cast<uint8_t*>(pic.Pixels.data()) + static_cast<std::size_t>(y) * pic.Width,
                     pic.Width) == GIF_OK;
  ok = EGifCloseFile(gif, &err) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok;
}

void GiflibEncodeTo(benchmark::State& state, const Picture& pic, const std::string& name) {
  for (auto _ : state) {
    int err = 0;
    GifFileType* gif = EGifOpenFileName(name.c_str(), false, &err);
    if (gif == nullptr || !GiflibWrite(gif, pic)) state.SkipWithError("giflib failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.Pixels.size()));
}

void GiflibEncodeFile(benchmark::State& state, const Picture& pic) {
  const std::string name = TempName("giflib");
  GiflibEncodeTo(state, pic, name);
  ::unlink(name.c_str());
}

void GiflibEncodeNull(benchmark::State& state, const Picture& pic) { GiflibEncodeTo(state, pic, "/dev/null"); }

void GiflibEncodeMemory(benchmark::State& state, const Picture& pic) {
  Memory m;
  m.Bytes.reserve(1 << 20);
  for (auto _ : state) {
    m.Bytes.clear();
    int err = 0;
    GifFileType* gif = EGifOpen(&m, MemoryWrite, &err);
    if (gif == nullptr || !GiflibWrite(gif, pic)) state.SkipWithError("giflib failed");
    benchmark::DoNotOptimize(m.Bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.Pixels.size()));
}

// A picture's GIF, written once by the GIF unit into memory, and into a
// file removed at the end of the run.
struct StoredGif {
  std::string Name;
  std::vector<uint8_t> Bytes;
  std::size_t DataStart = 0;  // the first sub-block's length byte
  ~StoredGif() { ::unlink(Name.c_str()); }
};

const StoredGif& Stored(const Picture& p) {
  static std::map<const Picture*, std::unique_ptr<StoredGif>> stored;
  auto& s = stored[&p];
  if (!s) {
    s = std::make_unique<StoredGif>();
    s->Name = TempName(std::to_string(p.Width).c_str());
    const auto w = static_cast<uint16_t>(p.Width), h = static_cast<uint16_t>(p.Height);
    if (!gif::WritePicture(s->Name, w, h, static_cast<uint8_t>(p.Bits), p.Palette.data(), p.Pixels.data()))
      throw std::runtime_error("write");
    gif::EncodedStream memory;
    gif::GifWriter g;
    g.Create(memory, w, h, static_cast<uint8_t>(p.Bits));
    g.SetPalette(p.Palette.data());
    g.StartImage();
    for (int y = 0; y < p.Height; ++y) g.WriteRow(p.Pixels.data() + std::size_t(y) * p.Width);
    g.EndImage();
    g.Done();
    s->Bytes = std::move(memory.Bytes);
    s->DataStart = 13 + 3 * (std::size_t{1} << p.Bits) + 10 + 1;
  }
  return *s;
}

bool LastRowIs(const Picture& pic, const std::vector<uint8_t>& row) {
  return std::memcmp(row.data(), pic.Pixels.data() + (pic.Pixels.size() - row.size()), row.size()) == 0;
}

// Row by row from the file.
void ZoxelDecodeFile(benchmark::State& state, const Picture& pic) {
  const StoredGif& g = Stored(pic);
  std::vector<uint8_t> row(static_cast<std::size_t>(pic.Width));
  for (auto _ : state) {
    rt::File f;
    f.Open(g.Name);
    f.Seek(g.DataStart);
    gif::LzwCoder lzw;
    gif::FileSource source(f);
    lzw.InitDecoder(static_cast<uint8_t>(pic.Bits), source);
    bool ok = true;
    for (int y = 0; y < pic.Height; ++y) ok = lzw.ReadBytes(row.data(), row.size()) && ok;
    lzw.Done();
    f.Close();
    if (!ok || !LastRowIs(pic, row)) state.SkipWithError("decode");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.Pixels.size()));
}

// Row by row from memory.
void ZoxelDecodeMemory(benchmark::State& state, const Picture& pic) {
  const StoredGif& g = Stored(pic);
  const std::span<const uint8_t> data(g.Bytes.data() + g.DataStart, g.Bytes.size() - g.DataStart);
  std::vector<uint8_t> row(static_cast<std::size_t>(pic.Width));
  for (auto _ : state) {
    gif::LzwCoder lzw;
    lzw.InitDecoder(static_cast<uint8_t>(pic.Bits), data);
    bool ok = true;
    for (int y = 0; y < pic.Height; ++y) ok = lzw.ReadBytes(row.data(), row.size()) && ok;
    lzw.Done();
    if (!ok || !LastRowIs(pic, row)) state.SkipWithError("decode");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.Pixels.size()));
}

// The whole image in one call from memory, as the issue converter and the
// viewer decode their pictures.
void ZoxelDecodeAllMemory(benchmark::State& state, const Picture& pic) {
  const StoredGif& g = Stored(pic);
  const std::span<const uint8_t> data(g.Bytes.data() + g.DataStart, g.Bytes.size() - g.DataStart);
  std::vector<uint8_t> out(pic.Pixels.size() + gif::LzwCoder::kDecodeSlack);
  for (auto _ : state) {
    gif::LzwCoder lzw;
    lzw.InitDecoder(static_cast<uint8_t>(pic.Bits), data);
    const std::size_t got = lzw.DecodeAll(out.data(), pic.Pixels.size());
    lzw.Done();
    if (got != pic.Pixels.size() || std::memcmp(out.data(), pic.Pixels.data(), got) != 0) state.SkipWithError("decode");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.Pixels.size()));
}

bool GiflibReadLines(GifFileType* gif, const Picture& pic, std::vector<uint8_t>& row) {
  GifRecordType type;
  bool ok =
      DGifGetRecordType(gif, &type) == GIF_OK && type == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(gif) == GIF_OK;
  for (int y = 0; ok && y < pic.Height; ++y) ok = DGifGetLine(gif, row.data(), pic.Width) == GIF_OK;
  int err = 0;
  DGifCloseFile(gif, &err);
  return ok;
}

void GiflibDecodeFile(benchmark::State& state, const Picture& pic) {
  const StoredGif& g = Stored(pic);
  std::vector<uint8_t> row(static_cast<std::size_t>(pic.Width));
  for (auto _ : state) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(g.Name.c_str(), &err);
    if (gif == nullptr || !GiflibReadLines(gif, pic, row) || !LastRowIs(pic, row)) state.SkipWithError("giflib decode");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.Pixels.size()));
}

void GiflibDecodeMemory(benchmark::State& state, const Picture& pic) {
  Memory m;
  m.Bytes = Stored(pic).Bytes;
  std::vector<uint8_t> row(static_cast<std::size_t>(pic.Width));
  for (auto _ : state) {
    m.Pos = 0;
    int err = 0;
    GifFileType* gif = DGifOpen(&m, MemoryRead, &err);
    if (gif == nullptr || !GiflibReadLines(gif, pic, row) || !LastRowIs(pic, row)) state.SkipWithError("giflib decode");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.Pixels.size()));
}

// Each figure beside its peer.
#define GIF_PAIRS(Name, pic)                                                         \
  BENCHMARK_CAPTURE(ZoxelEncodeFile, Name, pic)->Unit(benchmark::kMicrosecond);      \
  BENCHMARK_CAPTURE(GiflibEncodeFile, Name, pic)->Unit(benchmark::kMicrosecond);     \
  BENCHMARK_CAPTURE(ZoxelEncodeNull, Name, pic)->Unit(benchmark::kMicrosecond);      \
  BENCHMARK_CAPTURE(GiflibEncodeNull, Name, pic)->Unit(benchmark::kMicrosecond);     \
  BENCHMARK_CAPTURE(ZoxelEncodeMemory, Name, pic)->Unit(benchmark::kMicrosecond);    \
  BENCHMARK_CAPTURE(GiflibEncodeMemory, Name, pic)->Unit(benchmark::kMicrosecond);   \
  BENCHMARK_CAPTURE(ZoxelDecodeFile, Name, pic)->Unit(benchmark::kMicrosecond);      \
  BENCHMARK_CAPTURE(GiflibDecodeFile, Name, pic)->Unit(benchmark::kMicrosecond);     \
  BENCHMARK_CAPTURE(ZoxelDecodeMemory, Name, pic)->Unit(benchmark::kMicrosecond);    \
  BENCHMARK_CAPTURE(ZoxelDecodeAllMemory, Name, pic)->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(GiflibDecodeMemory, Name, pic)->Unit(benchmark::kMicrosecond)

GIF_PAIRS(Heading640x400Bits4, Heading());
GIF_PAIRS(Photo320x200Bits8, Photo());
GIF_PAIRS(Photo4096x4096Bits8, Large());

// One line for each size and direction: the GIF unit's codec against
// giflib's, both in memory (no file system in the figure), the encoder
// writing the code stream, giflib its file through the output function;
// the decoder delivering the whole image, giflib line by line.
void Summary(const bench::PairReporter& r) {
  std::printf("\nGIF unit against giflib, in memory (median of the repetitions):\n");
  for (const char* name : {"Heading640x400Bits4", "Photo320x200Bits8", "Photo4096x4096Bits8"}) {
    const std::string n = name;
    r.Pair("encode " + n, "ZoxelEncodeMemory/" + n, "GIF unit", "GiflibEncodeMemory/" + n, "giflib");
    r.Pair("decode " + n, "ZoxelDecodeAllMemory/" + n, "GIF unit", "GiflibDecodeMemory/" + n, "giflib");
    r.Pair("rows " + n, "ZoxelDecodeMemory/" + n, "GIF unit", "GiflibDecodeMemory/" + n, "giflib");
  }
  std::printf("\nThe same through files (the file system's work in both figures):\n");
  for (const char* name : {"Heading640x400Bits4", "Photo320x200Bits8", "Photo4096x4096Bits8"}) {
    const std::string n = name;
    r.Pair("encode " + n, "ZoxelEncodeFile/" + n, "GIF unit", "GiflibEncodeFile/" + n, "giflib");
    r.Pair("rows " + n, "ZoxelDecodeFile/" + n, "GIF unit", "GiflibDecodeFile/" + n, "giflib");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::PairReporter reporter(Summary);
  return bench::RunWith(argc, argv, reporter);
}
