#include "issuepack/picture_reencode.h"

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "common/gif.h"

namespace issuepack {

namespace {

// One decoder and one writer serve all 56 pictures, keeping their tables.
struct Coders {
  gif::LzwCoder lzw;
  gif::GifFile out;
};

uint32_t ReencodePicture(ConverterState& state, rt::File& old, const PictureEntry& entry, Coders& coders) {
  gif::LzwCoder& lzw = coders.lzw;
  gif::GifFile& out = coders.out;
  old.Seek(static_cast<uint64_t>(PictureOffsets[2]) + static_cast<uint32_t>(entry.OldPictureOffset));
  uint8_t header[4];
  old.ReadExact(header, sizeof header);
  const uint32_t width = (header[0] | header[1] << 8) + 1u;
  const uint32_t height = (header[2] | header[3] << 8) + 1u;

  // The results of the reads are not examined: a broken or short stream
  // still gives a picture of all its rows.
  lzw.InitDecoder(8, old);
  std::array<uint8_t, 768> palette{};
  lzw.ReadBytes(palette.data(), palette.size());
  for (uint8_t& c : palette) c = static_cast<uint8_t>(c * 4);  // 6-bit to 8-bit, cut to 8 bits

  // A GIF holds at most 65535 pixels a side; the old header can say 65536.
  const uint16_t gifWidth = static_cast<uint16_t>(width > 65535 ? 65535 : width);
  const uint16_t gifHeight = static_cast<uint16_t>(height > 65535 ? 65535 : height);

  AddTemporary(state, entry.PictureName);
  errno = 0;
  if (!out.Create(entry.PictureName, gifWidth, gifHeight, 8, true))
    rt::Fail(errno ? rt::DosErrorFromErrno(errno, true) : rt::kDiskWriteError, entry.PictureName,
             "cannot create the picture file");
  out.SetPalette(palette.data());
  if (out.Ok) out.StartImage();
  if (!out.Ok) rt::Fail(rt::kDiskWriteError, entry.PictureName, "cannot write the picture file");
  // One row of the picture's own width: wide pictures are re-encoded whole.
  std::vector<uint8_t> row(width);
  for (uint32_t y = 0; y < height; ++y) {
    lzw.ReadBytes(row.data(), width);
    if (y < gifHeight) out.WriteRow(row.data());
  }
  lzw.Done();
  out.EndImage();
  out.Done();
  if (!out.Ok) rt::Fail(rt::kDiskWriteError, entry.PictureName, "cannot close the picture file");

  // The writer ignores a failed trailer write; a picture without its
  // trailer would go into the data file cut short.
  rt::File written;
  written.Open(entry.PictureName);
  const uint64_t size = written.Size();
  uint8_t last = 0;
  if (size > 0) {
    written.Seek(size - 1);
    written.ReadExact(&last, 1);
  }
  written.Close();
  if (last != gif::kTrailer) rt::Fail(rt::kDiskWriteError, entry.PictureName, "picture file written without its end");
  return static_cast<uint32_t>(size);
}

}  // namespace

void ReencodePictures(ConverterState& state, rt::File& oldProgram) {
  state.PictureSizes.clear();
  auto coders = std::make_unique<Coders>();
  for (const PictureEntry& entry : PictureTable)
    state.PictureSizes.push_back(ReencodePicture(state, oldProgram, entry, *coders));
}

}  // namespace issuepack
