#include "pcxtext/pcx_reader.h"

#include <algorithm>

#include "common/bytes.h"
#include "platform/console.h"
#include "platform/runtime.h"

namespace pcxtext {

namespace {

// Header fields the loader reads, by offset.
constexpr std::size_t kManufacturer = 0;  // 10 for PCX
constexpr std::size_t kBitsPerPixel = 3;  // 8 for 256 colours
constexpr std::size_t kXmin = 4, kYmin = 6, kXmax = 8, kYmax = 10;
constexpr std::size_t kPlanes = 65;        // 1 for 256 colours (3 is a 24-bit file)
constexpr std::size_t kBytesPerLine = 66;  // stored bytes of each row, padding included

// The run-length decoder's state, kept across read blocks. Only the rows
// that stay on the 320 x 200 screen are decoded: once they are complete,
// every further pixel would be dropped, so the decoder stops there.
struct Decoder {
  uint8_t* Row;       // the screen row that y stands for
  uint32_t Stride;    // bytes from one screen row to the next
  uint32_t Visible;   // pixels of a row that reach the screen
  uint32_t RowLen;    // stored bytes of a row; the rest after the width is padding
  uint32_t KeptRows;  // rows that reach the screen
  uint32_t X = 0, Y = 0;
  uint8_t Run = 0;

  bool Done() const { return Y >= KeptRows; }

  void NextRowIfFull() {
    if (X == RowLen) {
      X = 0;
      ++Y;
      Row += Stride;
    }
  }

  void Emit(uint8_t colour) {
    if (X < Visible) Row[X] = colour;
    ++X;
    NextRowIfFull();
  }

  // A run goes on across a row end into the next row, as the rows are
  // stored one behind the other.
  void Fill(uint32_t count, uint8_t colour) {
    while (count > 0 && !Done()) {
      const uint32_t n = std::min(count, RowLen - X);
      if (X < Visible) std::fill_n(Row + X, std::min(X + n, Visible) - X, colour);
      X += n;
      count -= n;
      NextRowIfFull();
    }
  }

  void Take(uint8_t b) {
    if (Run != 0) {
      Fill(Run, b);
      Run = 0;
    } else if (b >= 0xC0) {
      Run = b & 0x3F;  // 0xC0 is a run of nothing: the next byte is read afresh
    } else {
      Emit(b);
    }
  }
};

// The last 768 bytes of the file.
Palette8 ReadPalette(rt::File& f, uint64_t size) {
  Palette8 raw;
  f.Seek(size - kPcxPaletteSize);
  f.ReadExact(raw.data(), raw.size());
  return raw;
}

// What the header says, once it has passed the checks.
struct Header {
  uint32_t Width = 0, Height = 0;  // a width of 0 in 16 bits stands for 65536 columns
  uint32_t RowLen = 0;             // stored bytes of each row
  uint64_t FileSize = 0;
};

// Opens the file and checks its header and size; the file stays open.
PcxFault OpenPcx(rt::File& f, const std::string& name, uint8_t (&buf)[kReadBufferSize], Header& h) {
  if (!f.TryOpen(name)) return PcxFault::kCannotOpen;
  // A file shorter than its header has no picture to speak of.
  if (f.Read(buf, kPcxHeaderSize) < kPcxHeaderSize) return PcxFault::kCannotOpen;
  if (buf[kManufacturer] != 10) return PcxFault::kNotPcx;
  if (buf[kBitsPerPixel] != 8 || buf[kPlanes] != 1) return PcxFault::kNot256Colours;

  // Both computed as 16-bit values.
  const uint16_t width = static_cast<uint16_t>(le::Get16(buf + kXmax) - le::Get16(buf + kXmin) + 1);
  h.Height = static_cast<uint16_t>(le::Get16(buf + kYmax) - le::Get16(buf + kYmin) + 1);
  h.Width = width == 0 ? 0x10000u : width;
  h.RowLen = std::max<uint32_t>(le::Get16(buf + kBytesPerLine), h.Width);

  // The palette block must lie behind the header.
  h.FileSize = f.Size();
  if (h.FileSize < kPcxHeaderSize + kPcxPaletteSize) return PcxFault::kCannotOpen;
  return PcxFault::kNone;
}

// Runs the decoder over the pixel data from offset 128 until it is done or
// the file ends.
void Decode(rt::File& f, uint8_t (&buf)[kReadBufferSize], Decoder& d) {
  f.Seek(kPcxHeaderSize);
  std::size_t n = 0;
  do {
    n = f.Read(buf, sizeof buf);
    for (std::size_t i = 0; i < n && !d.Done(); ++i) d.Take(buf[i]);
  } while (n != 0 && !d.Done());
  f.Close();
}

}  // namespace

std::string MessageFor(PcxFault fault, const std::string& name) {
  switch (fault) {
    case PcxFault::kCannotOpen: return std::string(kMsgCannotOpen);
    case PcxFault::kNotPcx: return std::string(kMsgNotPcx);
    case PcxFault::kNot256Colours:
      return std::string(kMsgNot256) +
             "\nGive a PNG or JPEG picture instead, or make a 256-colour PCX with ImageMagick:\n  convert " + name +
             " -colors 256 new.pcx";
    case PcxFault::kNone: break;
  }
  return {};
}

std::string_view TitleBanner() { return "PCX to text-mode art 1.0  \xFA\xF9\xFA  (c) 2026 Zoxel tools team"; }

PcxFault ReadPcx(pc::Machine& m, const std::string& name, PcxPalette& palette, uint32_t rows, PictureSize* size) {
  rt::File f;
  uint8_t buf[kReadBufferSize];
  Header h;
  if (PcxFault fault = OpenPcx(f, name, buf, h); fault != PcxFault::kNone) return fault;
  if (size) *size = {h.Width, h.Height};
  ProgramPalette(m, ReadPalette(f, h.FileSize), palette);
  Decoder d{m.Frame.data(), pc::kGfxWidth, std::min<uint32_t>(h.Width, pc::kGfxWidth), h.RowLen,
            std::min<uint32_t>({h.Height, pc::kGfxHeight, rows})};
  Decode(f, buf, d);
  return PcxFault::kNone;
}

zoxel::Outcome<RgbImage> DecodePcx(const std::string& name) {
  rt::File f;
  uint8_t buf[kReadBufferSize];
  Header h;
  if (PcxFault fault = OpenPcx(f, name, buf, h); fault != PcxFault::kNone)
    return zoxel::Failure{MessageFor(fault, con::CodePageText(name))};
  if (uint64_t{h.Width} * h.Height > kMaxPixels)
    return zoxel::Failure{"ERROR: The picture is too large to scale: " + std::to_string(h.Width) + " x " +
                          std::to_string(h.Height) + " pixels."};
  const Palette8 raw = ReadPalette(f, h.FileSize);
  std::vector<uint8_t> indices(static_cast<std::size_t>(h.Width) * h.Height, 0);
  Decoder d{indices.data(), h.Width, h.Width, h.RowLen, h.Height};
  Decode(f, buf, d);
  RgbImage image{static_cast<int>(h.Width),
                 static_cast<int>(h.Height),
                 std::vector<uint8_t>(indices.size() * 3),
                 {h.Width, h.Height}};
  for (std::size_t i = 0; i < indices.size(); ++i)
    for (std::size_t c = 0; c < 3; ++c) image.Rgb[i * 3 + c] = raw[indices[i] * 3u + c];
  return image;
}

void ShowErrorAndExit(pc::Machine& m, std::string_view message, int exitCode, const std::string& detail) {
  m.SetVideoMode(3);
  m.TextColor(15);
  m.WriteLn("\x07");
  m.WriteLn(TitleBanner());
  m.WriteLn();
  // The message in light red; the lines that say what to do instead in grey.
  m.TextColor(12);
  for (std::size_t from = 0;;) {
    const std::size_t end = message.find('\n', from);
    m.WriteLn(message.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    if (end == std::string_view::npos) break;
    m.TextColor(7);
    from = end + 1;
  }
  m.WriteLn();
  m.TextColor(7);
  rt::Stop(exitCode, {}, detail);
}

}  // namespace pcxtext
