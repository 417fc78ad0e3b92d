#include "issuepack/picture_reencode.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/gif_file.h"

namespace issuepack {

namespace {

const std::string kSquare = "\xFE";

// One decoder and one writer serve all 56 pictures, keeping their tables.
struct Coders {
  gif::LzwCoder Lzw;
  OldPictureDecoder Decoder;
  gif::GifWriter Out;
  gif::EncodedStream File;
};

// The most bytes an LZW stream of `codes` codes can give: the k-th code
// after a reset gives at most k bytes (one more than the longest entry
// defined before it), and no string is longer than the decoder's 4096-byte
// stack.
uint64_t MostDecodedBytes(uint64_t codes) {
  constexpr uint64_t kLongest = 4096;
  if (codes <= kLongest) return codes * (codes + 1) / 2;
  return kLongest * (kLongest + 1) / 2 + (codes - kLongest) * kLongest;
}

[[noreturn]] void RefusePicture(const ConverterState& state, int index, OldPictureSize size) {
  rt::Stop(1, " " + kSquare + " Obrazek " + PictureTable[index].PictureName + " v " + state.OldProgramName +
                  " ma nemoznou velikost " + std::to_string(size.Width) + " x " + std::to_string(size.Height) +
                  " - nic sem nezapsal ");
}

// Picture `index`'s header read from the old program, which is left at its
// code stream; a size that cannot be met is refused.
OldPictureSize ReadCheckedSize(const ConverterState& state, rt::File& old, int index) {
  const uint64_t start = OldPictureStart(index);
  old.Seek(start);
  uint8_t header[4];
  old.ReadExact(header, sizeof header);
  const OldPictureSize size = ReadOldPictureSize(header);
  if (!OldPictureFits(size, OldPictureRoomEnd(index) - start)) RefusePicture(state, index, size);
  return size;
}

// One picture from the old program to its GIF file, row by row.
void ReencodePicture(ConverterState& state, rt::File& old, int index, Coders& coders) {
  const OldPictureSize size = ReadCheckedSize(state, old, index);
  // About the old stream's size; a GIF coded alike comes out much the same.
  coders.File.Bytes.reserve(OldPictureRoomEnd(index) - OldPictureStart(index) + 1024);
  gif::FileSource source(old);
  coders.Lzw.InitDecoder(8, source);
  MakePictureFile(coders.Lzw, coders.Decoder, coders.Out, size, coders.File);
  state.PictureFiles[index] = std::move(coders.File.Bytes);
}

}  // namespace

uint64_t OldPictureStart(int index) {
  return static_cast<uint64_t>(PictureOffsets[2]) + static_cast<uint32_t>(PictureTable[index].OldPictureOffset);
}

uint64_t OldPictureRoomEnd(int index) {
  const int32_t at = PictureTable[index].OldPictureOffset;
  uint64_t end = TextOffsets[2];
  for (int i = 0; i < kPictureCount; ++i)
    if (PictureTable[i].OldPictureOffset > at) end = std::min(end, OldPictureStart(i));
  return end;
}

OldPictureSize ReadOldPictureSize(const uint8_t* header) {
  return {le::Get16(header) + 1u, le::Get16(header + 2) + 1u};
}

bool OldPictureFits(OldPictureSize size, uint64_t room) {
  if (size.Width > kMaxPictureSide || size.Height > kMaxPictureSide) return false;
  if (room < 4) return false;
  const uint64_t codes = (room - 4) * 8 / 9;  // every code takes 9 bits at least
  return MostDecodedBytes(codes) >= 768 + uint64_t{size.Width} * size.Height;
}

void CheckOldPictures(const ConverterState& state) {
  rt::File old;
  old.Open(state.OldProgramName);
  for (int i = 0; i < kPictureCount; ++i) ReadCheckedSize(state, old, i);
  old.Close();
}

void ScalePalette(std::array<uint8_t, 768>& palette) {
  for (uint8_t& c : palette) c = static_cast<uint8_t>(c * 4);
}

void OldPictureDecoder::Start(gif::LzwCoder& lzw, OldPictureSize size) {
  lzw_ = &lzw;
  width_ = size.Width;
  Palette.fill(0);
  const std::size_t pixels = std::size_t{size.Width} * size.Height;
  whole_ = pixels <= kWholePicture;
  if (!whole_) {
    lzw.ReadBytes(Palette.data(), Palette.size());
    ScalePalette(Palette);
    bytes_.assign(size.Width, 0);
    return;
  }
  const std::size_t total = Palette.size() + pixels;
  bytes_.resize(total + gif::LzwCoder::kDecodeSlack);
  const std::size_t got = lzw.DecodeAll(bytes_.data(), total);
  std::copy_n(bytes_.begin(), std::min(got, Palette.size()), Palette.begin());
  ScalePalette(Palette);
  uint8_t* const rows = bytes_.data() + Palette.size();
  if (got < Palette.size()) {
    std::fill_n(rows, pixels, uint8_t{0});
    return;
  }
  const std::size_t done = got - Palette.size();
  if (done == pixels) return;
  // The row the stream ended in keeps the rest of the row before (of none:
  // zero); the rows after repeat it.
  const std::size_t w = size.Width;
  const std::size_t y = done / w, x = done % w;
  uint8_t* const row = rows + y * w;
  if (y == 0) std::fill(row + x, row + w, uint8_t{0});
  else std::copy(row - w + x, row, row + x);
  for (uint8_t* later = row + w; later < rows + pixels; later += w) std::copy_n(row, w, later);
}

const uint8_t* OldPictureDecoder::Row(uint32_t y) {
  if (whole_) return bytes_.data() + Palette.size() + std::size_t{y} * width_;
  lzw_->ReadBytes(bytes_.data(), width_);
  return bytes_.data();
}

bool MakePictureFile(gif::LzwCoder& lzw, OldPictureDecoder& decoder, gif::GifWriter& out, OldPictureSize size,
                     gif::EncodedStream& file, const std::function<bool()>& goOn) {
  // A broken or short stream still gives a picture of all its rows.
  decoder.Start(lzw, size);
  out.Create(file, static_cast<uint16_t>(size.Width), static_cast<uint16_t>(size.Height), 8);
  out.SetPalette(decoder.Palette.data());
  out.StartImage();
  // Rows of the picture's own width: wide pictures are re-encoded whole.
  for (uint32_t y = 0; y < size.Height; ++y) {
    out.WriteRow(decoder.Row(y));
    if (goOn && !goOn()) return false;
  }
  lzw.Done();
  out.EndImage();
  out.Done();
  return true;
}

bool ReencodePictures(ConverterState& state, rt::File& oldProgram, PicturesMadeAhead* ahead) {
  state.PictureFiles.assign(kPictureCount, {});
  auto coders = std::make_unique<Coders>();
  for (int i = 0; i < kPictureCount; ++i) {
    if (ahead != nullptr && ahead->TextEndsEarly()) return false;
    if (ahead == nullptr || !ahead->TakePicture(i, state.PictureFiles[i]))
      ReencodePicture(state, oldProgram, i, *coders);
  }
  return true;
}

}  // namespace issuepack
