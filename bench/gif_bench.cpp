// The GIF unit beside giflib, on the same pixels in the same run.
// Needs zoxel_common (the GIF unit, the 8 x 16 font and palette) and GIF::GIF.
//
//   Encode: a 640 x 400, 16-colour heading picture drawn through the font,
//           and a 320 x 200, 256-colour photo-like picture; GifFile and
//           giflib's EGifPutLine each writing a file and writing /dev/null
//           (the same calls without the file system's work), and each
//           writing to memory: LzwCoder into an EncodedStream, giflib
//           through its output function.
//   Decode: the photo-like picture's GIF; LzwCoder::ReadBytes row by row
//           from the file and from memory, LzwCoder::DecodeAll of the whole
//           image from memory, giflib's DGifGetLine from the file and from
//           memory.
// Throughput is in pixels (bytes of picture) per second.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/cell_raster.h"
#include "platform/gif_file.h"
#include "common/palette.h"

namespace {

struct Picture {
  int width, height, bits;
  std::vector<uint8_t> palette, pixels;
};

// 25 text rows in the article colours, drawn as the heading pictures are.
Picture HeadingPicture() {
  Picture pic{640, 400, 4, {}, std::vector<uint8_t>(640 * 400)};
  const auto rgb = palette::ScaledHeadingPalette();
  pic.palette.assign(rgb.begin(), rgb.begin() + 48);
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
  raster::DrawCells(cells, 80, 25, raster::CellStyle{}, pic.pixels.data());
  return pic;
}

// Gradients, soft edges and a little noise.
Picture PhotoPicture() {
  Picture pic{320, 200, 8, std::vector<uint8_t>(768), std::vector<uint8_t>(320 * 200)};
  for (int i = 0; i < 768; ++i) pic.palette[i] = static_cast<uint8_t>(i * 7);
  std::mt19937 rng(7);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      pic.pixels[y * 320 + x] = static_cast<uint8_t>((x * 3 + y * 2) / 5 + rng() % 6 + ((x / 40 + y / 25) % 2) * 64);
  return pic;
}

const Picture& Heading() {
  static const Picture p = HeadingPicture();
  return p;
}
const Picture& Photo() {
  static const Picture p = PhotoPicture();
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
    g.Create(name, static_cast<uint16_t>(pic.width), static_cast<uint16_t>(pic.height), static_cast<uint8_t>(pic.bits),
             true);
    g.SetPalette(pic.palette.data());
    g.StartImage();
    for (int y = 0; y < pic.height; ++y) g.WriteRow(pic.pixels.data() + static_cast<std::size_t>(y) * pic.width);
    g.EndImage();
    g.Done();
    if (!g.Ok) state.SkipWithError("GifFile failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.pixels.size()));
}

void ZoxelEncodeFile(benchmark::State& state, const Picture& pic) {
  const std::string name = TempName("zoxel");
  ZoxelEncodeTo(state, pic, name);
  ::unlink(name.c_str());
}

void ZoxelEncodeNull(benchmark::State& state, const Picture& pic) { ZoxelEncodeTo(state, pic, "/dev/null"); }

struct Memory {
  std::vector<uint8_t> bytes;
  std::size_t pos = 0;
};

int MemoryWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* m = static_cast<Memory*>(gif->UserData);
  m->bytes.insert(m->bytes.end(), data, data + n);
  return n;
}

int MemoryRead(GifFileType* gif, GifByteType* data, int n) {
  auto* m = static_cast<Memory*>(gif->UserData);
  const int k = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), m->bytes.size() - m->pos));
  std::memcpy(data, m->bytes.data() + m->pos, static_cast<std::size_t>(k));
  m->pos += static_cast<std::size_t>(k);
  return k;
}

// The code stream alone into memory, row by row, as the issue converter's
// workers make it.
void ZoxelEncodeMemory(benchmark::State& state, const Picture& pic) {
  gif::LzwCoder coder;
  gif::EncodedStream stream;
  for (auto _ : state) {
    stream.Clear();
    coder.InitEncoder(static_cast<uint8_t>(pic.bits), stream);
    for (int y = 0; y < pic.height; ++y)
      coder.EncodeBytes(pic.pixels.data() + static_cast<std::size_t>(y) * pic.width,
                        static_cast<std::size_t>(pic.width));
    coder.Finish();
    coder.Flush();
    benchmark::DoNotOptimize(stream.Bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.pixels.size()));
}

// giflib writing the same picture: screen, colour map, one image, line by line.
bool GiflibWrite(GifFileType* gif, const Picture& pic) {
  int err = 0;
  ColorMapObject* map = GifMakeMapObject(1 << pic.bits, nullptr);
  for (int i = 0; i < (1 << pic.bits); ++i)
    map->Colors[i] = {pic.palette[i * 3], pic.palette[i * 3 + 1], pic.palette[i * 3 + 2]};
  bool ok = EGifPutScreenDesc(gif, pic.width, pic.height, pic.bits, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, pic.width, pic.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < pic.height; ++y)
    ok = EGifPutLine(gif, const_cast<uint8_t*>(pic.pixels.data()) + static_cast<std::size_t>(y) * pic.width,
                     pic.width) == GIF_OK;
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
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.pixels.size()));
}

void GiflibEncodeFile(benchmark::State& state, const Picture& pic) {
  const std::string name = TempName("giflib");
  GiflibEncodeTo(state, pic, name);
  ::unlink(name.c_str());
}

void GiflibEncodeNull(benchmark::State& state, const Picture& pic) { GiflibEncodeTo(state, pic, "/dev/null"); }

void GiflibEncodeMemory(benchmark::State& state, const Picture& pic) {
  Memory m;
  m.bytes.reserve(1 << 20);
  for (auto _ : state) {
    m.bytes.clear();
    int err = 0;
    GifFileType* gif = EGifOpen(&m, MemoryWrite, &err);
    if (gif == nullptr || !GiflibWrite(gif, pic)) state.SkipWithError("giflib failed");
    benchmark::DoNotOptimize(m.bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.pixels.size()));
}

// The photo-like picture's GIF, written once by the GIF unit and removed at
// the end of the run.
struct TempGif {
  std::string name;
  ~TempGif() { ::unlink(name.c_str()); }
};

const std::string& PhotoGif() {
  static const TempGif gif = [] {
    TempGif t{TempName("photo")};
    const Picture& p = Photo();
    if (!gif::WritePicture(t.name, 320, 200, 8, p.palette.data(), p.pixels.data())) throw std::runtime_error("write");
    return t;
  }();
  return gif.name;
}

// The photo-like picture's GIF file, read into memory.
std::vector<uint8_t> PhotoGifBytes() {
  rt::File f;
  f.Open(PhotoGif());
  std::vector<uint8_t> bytes(f.Size());
  f.ReadExact(bytes.data(), bytes.size());
  return bytes;
}

void ZoxelDecode(benchmark::State& state) {
  const Picture& pic = Photo();
  const std::string& name = PhotoGif();
  const uint64_t dataStart = 13 + 768 + 10 + 1;
  std::vector<uint8_t> row(320);
  for (auto _ : state) {
    rt::File f;
    f.Open(name);
    f.Seek(dataStart);
    gif::LzwCoder lzw;
    gif::FileSource source(f);
    lzw.InitDecoder(8, source);
    bool ok = true;
    for (int y = 0; y < 200; ++y) ok = lzw.ReadBytes(row.data(), row.size()) && ok;
    lzw.Done();
    f.Close();
    if (!ok || std::memcmp(row.data(), pic.pixels.data() + 199 * 320, 320) != 0) state.SkipWithError("decode");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.pixels.size()));
}

void ZoxelDecodeMemory(benchmark::State& state) {
  const Picture& pic = Photo();
  const std::vector<uint8_t> bytes = PhotoGifBytes();
  const std::size_t dataStart = 13 + 768 + 10 + 1;
  const std::span<const uint8_t> data(bytes.data() + dataStart, bytes.size() - dataStart);
  std::vector<uint8_t> row(320);
  for (auto _ : state) {
    gif::LzwCoder lzw;
    lzw.InitDecoder(8, data);
    bool ok = true;
    for (int y = 0; y < 200; ++y) ok = lzw.ReadBytes(row.data(), row.size()) && ok;
    lzw.Done();
    if (!ok || std::memcmp(row.data(), pic.pixels.data() + 199 * 320, 320) != 0) state.SkipWithError("decode");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.pixels.size()));
}

// The whole image in one call, as the issue converter decodes its pictures.
void ZoxelDecodeAllMemory(benchmark::State& state) {
  const Picture& pic = Photo();
  const std::vector<uint8_t> bytes = PhotoGifBytes();
  const std::size_t dataStart = 13 + 768 + 10 + 1;
  const std::span<const uint8_t> data(bytes.data() + dataStart, bytes.size() - dataStart);
  std::vector<uint8_t> out(pic.pixels.size() + gif::LzwCoder::kDecodeSlack);
  for (auto _ : state) {
    gif::LzwCoder lzw;
    lzw.InitDecoder(8, data);
    const std::size_t got = lzw.DecodeAll(out.data(), pic.pixels.size());
    lzw.Done();
    if (got != pic.pixels.size() || std::memcmp(out.data(), pic.pixels.data(), got) != 0) state.SkipWithError("decode");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.pixels.size()));
}

bool GiflibReadLines(GifFileType* gif, std::vector<uint8_t>& row) {
  GifRecordType type;
  bool ok =
      DGifGetRecordType(gif, &type) == GIF_OK && type == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(gif) == GIF_OK;
  for (int y = 0; ok && y < 200; ++y) ok = DGifGetLine(gif, row.data(), 320) == GIF_OK;
  int err = 0;
  DGifCloseFile(gif, &err);
  return ok;
}

void GiflibDecodeFile(benchmark::State& state) {
  const Picture& pic = Photo();
  const std::string& name = PhotoGif();
  std::vector<uint8_t> row(320);
  for (auto _ : state) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(name.c_str(), &err);
    if (gif == nullptr || !GiflibReadLines(gif, row) ||
        std::memcmp(row.data(), pic.pixels.data() + 199 * 320, 320) != 0)
      state.SkipWithError("giflib decode");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.pixels.size()));
}

void GiflibDecodeMemory(benchmark::State& state) {
  const Picture& pic = Photo();
  Memory m;
  m.bytes = PhotoGifBytes();
  std::vector<uint8_t> row(320);
  for (auto _ : state) {
    m.pos = 0;
    int err = 0;
    GifFileType* gif = DGifOpen(&m, MemoryRead, &err);
    if (gif == nullptr || !GiflibReadLines(gif, row) ||
        std::memcmp(row.data(), pic.pixels.data() + 199 * 320, 320) != 0)
      state.SkipWithError("giflib decode");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pic.pixels.size()));
}

// Each figure beside its peer.
BENCHMARK_CAPTURE(ZoxelEncodeFile, Heading640x400Bits4, Heading())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GiflibEncodeFile, Heading640x400Bits4, Heading())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ZoxelEncodeNull, Heading640x400Bits4, Heading())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GiflibEncodeNull, Heading640x400Bits4, Heading())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ZoxelEncodeMemory, Heading640x400Bits4, Heading())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GiflibEncodeMemory, Heading640x400Bits4, Heading())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ZoxelEncodeFile, Photo320x200Bits8, Photo())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GiflibEncodeFile, Photo320x200Bits8, Photo())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ZoxelEncodeNull, Photo320x200Bits8, Photo())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GiflibEncodeNull, Photo320x200Bits8, Photo())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ZoxelEncodeMemory, Photo320x200Bits8, Photo())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GiflibEncodeMemory, Photo320x200Bits8, Photo())->Unit(benchmark::kMicrosecond);
BENCHMARK(ZoxelDecode)->Name("ZoxelDecode/Photo320x200Bits8")->Unit(benchmark::kMicrosecond);
BENCHMARK(GiflibDecodeFile)->Name("GiflibDecodeFile/Photo320x200Bits8")->Unit(benchmark::kMicrosecond);
BENCHMARK(ZoxelDecodeMemory)->Name("ZoxelDecodeMemory/Photo320x200Bits8")->Unit(benchmark::kMicrosecond);
BENCHMARK(GiflibDecodeMemory)->Name("GiflibDecodeMemory/Photo320x200Bits8")->Unit(benchmark::kMicrosecond);
BENCHMARK(ZoxelDecodeAllMemory)->Name("ZoxelDecodeAllMemory/Photo320x200Bits8")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
