#include "pcxtext/pcx_reader.h"

#include <algorithm>

#include "common/bytes.h"
#include "platform/run_end.h"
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
  uint8_t* row;       // the screen row that y stands for
  uint32_t visible;   // pixels of a row that reach the screen
  uint32_t rowLen;    // stored bytes of a row; the rest after the width is padding
  uint32_t keptRows;  // rows that reach the screen
  uint32_t x = 0, y = 0;
  uint8_t run = 0;

  bool Done() const { return y >= keptRows; }

  void NextRowIfFull() {
    if (x == rowLen) {
      x = 0;
      ++y;
      row += pc::kGfxWidth;
    }
  }

  void Emit(uint8_t colour) {
    if (x < visible) row[x] = colour;
    ++x;
    NextRowIfFull();
  }

  // A run goes on across a row end into the next row, as the rows are
  // stored one behind the other.
  void Fill(uint32_t count, uint8_t colour) {
    while (count > 0 && !Done()) {
      const uint32_t n = std::min(count, rowLen - x);
      if (x < visible) std::fill_n(row + x, std::min(x + n, visible) - x, colour);
      x += n;
      count -= n;
      NextRowIfFull();
    }
  }

  void Take(uint8_t b) {
    if (run != 0) {
      Fill(run, b);
      run = 0;
    } else if (b >= 0xC0) {
      run = b & 0x3F;  // 0xC0 is a run of nothing: the next byte is read afresh
    } else {
      Emit(b);
    }
  }
};

// Reads the last 768 bytes of the file, shifts them to the colour registers'
// range and programs the registers entry by entry.
void ReadPalette(pc::Machine& m, rt::File& f, uint64_t size, PcxPalette& palette) {
  uint8_t raw[kPcxPaletteSize];
  f.Seek(size - kPcxPaletteSize);
  f.ReadExact(raw, sizeof raw);
  for (int i = 0; i < 256; ++i) {
    Rgb& entry = palette[static_cast<std::size_t>(i)];
    for (int c = 0; c < 3; ++c) entry[static_cast<std::size_t>(c)] = static_cast<uint8_t>(raw[i * 3 + c] >> 2);
    m.OutPort(0x3C8, static_cast<uint8_t>(i));
    m.OutPort(0x3C9, entry[0]);
    m.OutPort(0x3C9, entry[1]);
    m.OutPort(0x3C9, entry[2]);
  }
}

}  // namespace

std::string_view MessageFor(PcxFault fault) {
  switch (fault) {
    case PcxFault::kCannotOpen: return kMsgCannotOpen;
    case PcxFault::kNotPcx: return kMsgNotPcx;
    case PcxFault::kNot256Colours: return kMsgNot256;
    case PcxFault::kNone: break;
  }
  return {};
}

std::string FaultDetail(const std::string& file, PcxFault fault) {
  if (const std::string why = rt::WhyNotAFile(file); !why.empty()) return file + ": " + why;
  switch (fault) {
    case PcxFault::kNotPcx: return file + ": no PCX picture";
    case PcxFault::kNot256Colours: return file + ": a PCX picture, but not one of 256 colours";
    default: return file + ": too short for a PCX picture's header and palette";
  }
}

std::string_view TitleBanner() { return "PCX to text-mode art 1.0  \xFA\xF9\xFA  (c) 2026 Zoxel tools team"; }

void PutPixel(pc::Machine& m, uint32_t x, uint32_t y, uint8_t colour) {
  if (x <= 319 && y <= 199) m.frame[y * pc::kGfxWidth + x] = colour;
}

PcxFault ReadPcx(pc::Machine& m, const std::string& name, PcxPalette& palette, uint32_t rows) {
  rt::File f;
  if (!f.TryOpen(name)) return PcxFault::kCannotOpen;

  uint8_t buf[kReadBufferSize];
  // A file shorter than its header has no picture to speak of.
  if (f.Read(buf, kPcxHeaderSize) < kPcxHeaderSize) return PcxFault::kCannotOpen;
  if (buf[kManufacturer] != 10) return PcxFault::kNotPcx;
  if (buf[kBitsPerPixel] != 8 || buf[kPlanes] != 1) return PcxFault::kNot256Colours;

  // Both computed as 16-bit values; a width of 0 stands for 65536 columns.
  uint16_t width = static_cast<uint16_t>(le::Get16(buf + kXmax) - le::Get16(buf + kXmin) + 1);
  uint16_t height = static_cast<uint16_t>(le::Get16(buf + kYmax) - le::Get16(buf + kYmin) + 1);
  uint32_t drawWidth = width == 0 ? 0x10000u : width;
  uint32_t rowLen = std::max<uint32_t>(le::Get16(buf + kBytesPerLine), drawWidth);

  // The palette block must lie behind the header.
  uint64_t size = f.Size();
  if (size < kPcxHeaderSize + kPcxPaletteSize) return PcxFault::kCannotOpen;
  ReadPalette(m, f, size, palette);

  f.Seek(kPcxHeaderSize);
  Decoder d{m.frame.data(), std::min<uint32_t>(drawWidth, pc::kGfxWidth), rowLen,
            std::min<uint32_t>({height, pc::kGfxHeight, rows})};
  std::size_t n = 0;
  do {
    n = f.Read(buf, sizeof buf);
    for (std::size_t i = 0; i < n && !d.Done(); ++i) d.Take(buf[i]);
  } while (n != 0 && !d.Done());
  f.Close();
  return PcxFault::kNone;
}

void LoadPcx(pc::Machine& m, const std::string& name, PcxPalette& palette) {
  PcxFault fault = ReadPcx(m, name, palette);
  if (fault != PcxFault::kNone) ShowErrorAndExit(m, MessageFor(fault), 1, FaultDetail(name, fault));
}

void ShowErrorAndExit(pc::Machine& m, std::string_view message, int exitCode, const std::string& detail) {
  m.SetVideoMode(3);
  m.TextColor(15);
  m.WriteLn("\x07");
  m.WriteLn(TitleBanner());
  m.WriteLn();
  m.TextColor(12);
  m.WriteLn(message);
  m.WriteLn();
  m.TextColor(7);
  rt::Stop(exitCode, {}, detail);
}

}  // namespace pcxtext
