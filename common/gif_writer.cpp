// The writing half of the GIF unit: codes into sub-blocks, LZW encoding, and
// the GIF file around them, one function per section in file order.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/gif.h"

namespace gif {

// ---------------------------------------------------------------- CodeStream

// The codes form one bit string, each code least significant bit first; a
// full 16-bit word goes into the block only when the next code needs room,
// and the block is written out when a word would push it past 254 bytes.
inline void CodeStream::PutWord(uint16_t word) {
  if (BlockLen == kBlockData) WriteBlock();
  Block[Cursor] = static_cast<uint8_t>(word);
  Block[Cursor + 1] = static_cast<uint8_t>(word >> 8);
  Cursor += 2;
  BlockLen += 2;
}

void CodeStream::WriteCode(uint16_t code, uint8_t bits) {
  // AccBits 0 to 16 and bits at most 16: at most one word is completed.
  uint32_t acc = Acc | static_cast<uint32_t>(code) << AccBits;
  uint32_t n = AccBits + bits;
  if (n > 16) {
    PutWord(static_cast<uint16_t>(acc));
    acc >>= 16;
    n -= 16;
  }
  Acc = static_cast<uint16_t>(acc);
  AccBits = static_cast<uint8_t>(n);
}

void CodeStream::WriteBlock() {
  // The length byte sits in front of the data. Sub-blocks are gathered and
  // written many at a time; the terminator sends everything out, so the
  // file holds the whole data before anything else is written behind it.
  Block[0] = BlockLen;
  const std::size_t n = 1u + BlockLen;
  if (OutLen + n > Out.size()) DrainOut();
  std::memcpy(Out.data() + OutLen, Block.data(), n);
  OutLen += n;
  if (BlockLen == 0) DrainOut();
  BlockLen = 0;
  Cursor = kWriteStart;
}

void CodeStream::DrainOut() {
  const std::size_t n = OutLen;
  OutLen = 0;
  if (n) File->WriteExact(Out.data(), n);
}

void CodeStream::Flush() {
  if (BlockLen == kBlockData && AccBits > 0) WriteBlock();
  if (AccBits > 0) {
    Block[Cursor] = static_cast<uint8_t>(Acc);
    Block[Cursor + 1] = static_cast<uint8_t>(Acc >> 8);
    BlockLen = static_cast<uint8_t>(BlockLen + (AccBits <= 8 ? 1 : 2));
  }
  Acc = 0;
  AccBits = 0;
  WriteBlock();  // the zero-length terminator when nothing was pending
}

// ---------------------------------------------------------------- LzwCoder

void LzwCoder::InitEncoder(uint8_t codeSize, rt::File& file) {
  Init(file, true);
  codeSize = std::min<uint8_t>(codeSize, 8);
  ClearCode = static_cast<uint16_t>(1u << codeSize);
  InitBits = static_cast<uint8_t>(codeSize + 1);
  ChildShift = codeSize;
  const std::size_t need = static_cast<std::size_t>(kDictSize) << codeSize;
  if (ChildTableSize < need) {
    // Zeroed once: a slot holding 0 (or any code left from an earlier
    // dictionary) is checked against Dict before it counts, so the table is
    // never cleared again, not even when the dictionary is reset.
    ChildTable.reset(static_cast<uint16_t*>(std::calloc(need, sizeof(uint16_t))));
    if (!ChildTable) throw std::bad_alloc();
    ChildTableSize = need;
  }
  ResetTable();
  Flags = kFirstPixel;
}

void LzwCoder::EncodeByte(uint8_t value) { EncodeBytes(&value, 1); }

void LzwCoder::EncodeBytes(const uint8_t* values, std::size_t n) {
  const uint8_t* const end = values + n;
  if (values == end) return;
  const uint32_t mask = ClearCode - 1u;  // a value of 2^codeSize or more counts by its low bits
  if (Flags & kFirstPixel) {
    // Every image's code stream begins with a clear code.
    Flags = 0;
    Prefix = static_cast<uint16_t>(*values++ & mask);
    WriteCode(ClearCode, CodeBits);
  }
  uint16_t* const table = ChildTable.get();
  const uint8_t shift = ChildShift;
  uint32_t prefix = Prefix;
  uint32_t next = NextCode;
  while (values != end) {
    const uint32_t p = *values++ & mask;
    const std::size_t slot = static_cast<std::size_t>(prefix) << shift | p;
    const uint32_t child = table[slot];
    if (child < next && Dict[child].Link == static_cast<int>(prefix) && Dict[child].Char == p) {
      prefix = child;  // the string goes on
      continue;
    }
    WriteCode(static_cast<uint16_t>(prefix), CodeBits);
    if (next == kDictSize) {
      // Full: the clear code still in 12 bits, then a fresh dictionary.
      WriteCode(ClearCode, CodeBits);
      ResetTable();
      next = NextCode;
    } else {
      Dict[next] = {static_cast<uint8_t>(p), static_cast<int16_t>(prefix)};
      table[slot] = static_cast<uint16_t>(next);
      ++next;
      // Wider once the entry just added is 2^CodeBits; never beyond 12.
      if (next > (1u << CodeBits)) ++CodeBits;
    }
    prefix = p;
  }
  Prefix = static_cast<uint16_t>(prefix);
  NextCode = static_cast<uint16_t>(next);
}

void LzwCoder::Finish() {
  // The end code in the width of the last code: no width check between them.
  WriteCode(Prefix, CodeBits);
  WriteCode(EndCode(), CodeBits);
  Flush();
}

// ---------------------------------------------------------------- GifFile

namespace {
constexpr std::size_t kSignatureSize = 6;
}  // namespace

GifFile::GifFile() = default;

bool GifFile::WriteHeader(const void* bytes, std::size_t n) {
  try {
    return TheFile.Write(bytes, n) == n;
  } catch (const rt::RuntimeError&) {
    return false;
  }
}

bool GifFile::WriteSignature() { return WriteHeader(kSignatures.data(), kSignatureSize); }

bool GifFile::WriteScreenDescriptor() { return WriteHeader(Screen.data(), Screen.size()); }

bool GifFile::WriteGlobalColourTable() { return WriteHeader(GlobalPalette.data(), 3u * GlobalCount); }

bool GifFile::WriteImageDescriptor() {
  uint8_t bytes[1 + 9];
  bytes[0] = kImageSeparator;
  std::memcpy(bytes + 1, Image.data(), Image.size());
  return WriteHeader(bytes, sizeof bytes);
}

bool GifFile::WriteCodeSize() { return WriteHeader(&Bits, 1); }

void GifFile::WriteTrailer() { WriteHeader(&kTrailer, 1); }  // a failure here is ignored

bool GifFile::Create(std::string_view name, uint16_t width, uint16_t height, uint8_t bits,
                     bool overwrite) {
  FileName = std::string(name.substr(0, kMaxFileName));
  Ok = false;
  Encoding = false;
  Bits = bits;
  if (bits < 1 || bits > 8) return false;
  if (!overwrite) {
    rt::File existing;
    if (existing.TryOpen(FileName)) return false;  // left as it was
  }
  if (!TheFile.TryCreate(FileName)) return false;
  Init(TheFile, true);
  const uint8_t resolution = static_cast<uint8_t>((bits - 1) & 7);
  Screen = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
            static_cast<uint8_t>(resolution << 4), 0, 0};
  if (!WriteSignature() || !WriteScreenDescriptor()) {
    // No half-written picture stays behind.
    try {
      TheFile.Close();
    } catch (const rt::RuntimeError&) {
    }
    rt::TryErase(FileName);
    return false;
  }
  GlobalCount = 0;
  Image = {0, 0, 0, 0, Screen[0], Screen[1], Screen[2], Screen[3], 0};
  Ok = true;
  return true;
}

void GifFile::SetPalette(const uint8_t* palette) {
  Screen[4] = static_cast<uint8_t>(Screen[4] | 0x80 | ((Bits - 1) & 7));
  GlobalCount = static_cast<uint16_t>(1u << Bits);
  std::memcpy(GlobalPalette.data(), palette, 3u * GlobalCount);
  Ok = false;
  try {
    TheFile.Seek(kSignatureSize);
  } catch (const rt::RuntimeError&) {
    return;
  }
  Ok = WriteScreenDescriptor() && WriteGlobalColourTable();
}

void GifFile::StartImage() {
  Ok = false;
  if (!WriteImageDescriptor() || !WriteCodeSize()) return;
  InitEncoder(Bits, TheFile);
  Encoding = true;
  Ok = true;
}

void GifFile::WriteRow(const uint8_t* pixels) {
  if (!Encoding) {
    rt::Fail(TheFile.IsOpen() ? rt::kDiskWriteError : rt::kFileNotOpen, FileName,
             "picture data without a started image");
  }
  EncodeBytes(pixels, Width());
}

void GifFile::EndImage() {
  if (!Encoding) {
    rt::Fail(TheFile.IsOpen() ? rt::kDiskWriteError : rt::kFileNotOpen, FileName,
             "picture data without a started image");
  }
  Encoding = false;
  Finish();  // the last data sub-block
  Flush();   // nothing pending: the zero-length terminator
}

void GifFile::Done() {
  Encoding = false;
  if (Writing) WriteTrailer();
  try {
    TheFile.Close();
    Ok = true;
  } catch (const rt::RuntimeError&) {
    Ok = false;
  }
}

bool WritePicture(std::string_view name, uint16_t width, uint16_t height, uint8_t bits,
                  const uint8_t* palette, const uint8_t* pixels, bool overwrite) {
  auto gif = std::make_unique<GifFile>();
  if (!gif->Create(name, width, height, bits, overwrite)) return false;
  gif->SetPalette(palette);
  bool ok = gif->Ok;
  if (ok) gif->StartImage();
  ok = ok && gif->Ok;
  if (ok) {
    for (uint32_t y = 0; y < height; ++y) gif->WriteRow(pixels + static_cast<std::size_t>(y) * width);
    gif->EndImage();
  }
  gif->Done();
  return ok && gif->Ok;
}

}  // namespace gif
