// The writing half of the GIF unit: codes into sub-blocks, LZW encoding, and
// the GIF file around them, one function per section in file order.
#include <algorithm>
#include <cstring>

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
  if (n == 0) return;
  if (InMemory) {
    Memory->Bytes.insert(Memory->Bytes.end(), Out.data(), Out.data() + n);
    Memory->Writes.push_back(static_cast<uint32_t>(n));
  } else if (!WasLost && !WriteAll(Out.data(), n)) {
    Lose({});
  }
}

bool CodeStream::WriteAll(const uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    const std::size_t took = Output->Write(bytes, n);
    if (took == 0) return false;
    bytes += took;
    n -= std::min(took, n);
  }
  return true;
}

void CodeStream::Lose(std::string_view reason) {
  // The sink may stop the work here; if it does not, nothing more of this
  // picture goes out.
  WasLost = true;
  if (Output != nullptr) Output->Lost(reason);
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

void LzwCoder::InitEncoder(uint8_t codeSize, Sink& sink) {
  Init(sink);
  StartEncoder(codeSize);
}

void LzwCoder::InitEncoder(uint8_t codeSize, EncodedStream& memory) {
  Init(memory);
  StartEncoder(codeSize);
}

void LzwCoder::StartEncoder(uint8_t codeSize) {
  codeSize = std::min<uint8_t>(codeSize, 8);
  ClearCode = static_cast<uint16_t>(1u << codeSize);
  InitBits = static_cast<uint8_t>(codeSize + 1);
  if (!Search) {
    Search.reset(new uint64_t[kSearchSlots]());
    Stamp = 0;
  }
  ResetTable();
  Flags = kFirstPixel;
  Ending = [](LzwCoder& coder) {
    coder.Finish();
    coder.Flush();
    coder.Search.reset();
  };
}

namespace {
// The search for the string (prefix, pixel) starts at Scatter(prefix) ^
// pixel: the strings that extend one prefix lie close together, and a slot
// keeps its code's Scatter, so a string that goes on finds where to look
// next without arithmetic on the way.
constexpr unsigned kSlotBits = 14;
[[gnu::always_inline]] inline uint32_t Scatter(uint32_t v) { return (v * 0x9E3779B1u) >> (32 - kSlotBits); }
}  // namespace

void LzwCoder::EncodeByte(uint8_t value) { EncodeBytes(&value, 1); }

void LzwCoder::EncodeBytes(const uint8_t* values, std::size_t n) {
  static_assert(kSearchSlots == 1u << kSlotBits);
  const uint8_t* const end = values + n;
  if (values == end) return;
  const uint32_t mask = ClearCode - 1u;  // a value of 2^codeSize or more counts by its low bits
  if (Flags & kFirstPixel) {
    // Every image's code stream begins with a clear code.
    Flags = 0;
    Prefix = static_cast<uint16_t>(*values++ & mask);
    WriteCode(ClearCode, CodeBits);
  }
  // The codes go into the block's data four bytes at a time from a 64-bit
  // accumulator, `len` counting the whole bytes stored; 254 of them make a
  // sub-block, and the bytes stored beyond move to the front of the next.
  // The stream's state is in locals for the loop (the block's bytes could
  // alias the members); on the way out it goes back in the form the other
  // writing calls keep: an even BlockLen, at most 16 bits in Acc.
  uint8_t* const data = Block.data() + kWriteStart;
  uint64_t acc = Acc;
  uint32_t accBits = AccBits, len = BlockLen, codeBits = CodeBits;
  auto cut = [&] {
    // A full sub-block out; what lies behind it starts the next.
    uint8_t rest[4];
    const uint32_t over = len - kBlockData;
    std::memcpy(rest, data + kBlockData, 4);
    BlockLen = kBlockData;
    WriteBlock();
    std::memcpy(data, rest, 4);
    len = over;
  };
  // One code: stored whether or not it completes a 32-bit word, which
  // spares a branch that goes either way from code to code.
  auto put = [&](uint32_t code) {
    acc |= static_cast<uint64_t>(code) << accBits;
    accBits += codeBits;
    std::memcpy(data + len, &acc, 4);
    const uint32_t whole = accBits & 32u;  // accBits stays below 44
    acc >>= whole;
    accBits -= whole;
    len += whole >> 3;
    if (len >= kBlockData) cut();
  };
  if (len >= kBlockData) cut();

  // A slot: Stamp << 46 | (prefix << 8 | pixel) << 26 | code << 14 | Scatter(code).
  uint64_t* const table = Search.get();
  constexpr uint32_t kSlotMask = kSearchSlots - 1;
  uint64_t stampTag = uint64_t{Stamp} << 20;  // the tag's stamp bits
  uint32_t prefix = Prefix;
  uint32_t scatter = Scatter(prefix);
  uint32_t next = NextCode;
  while (values != end) {
    const uint32_t p = *values++ & mask;
    const uint64_t tag = stampTag | prefix << 8 | p;
    uint32_t slot = scatter ^ p;
    uint64_t e = table[slot];
    while ((e >> 26) != tag) {
      if ((e >> 46) != (tag >> 20)) goto miss;  // a free slot: the string is new
      slot = (slot + 65) & kSlotMask;
      e = table[slot];
    }
    // The string goes on.
    prefix = static_cast<uint32_t>(e >> 14) & 0xFFFu;
    scatter = static_cast<uint32_t>(e) & kSlotMask;
    continue;
  miss:
    put(prefix);
    if (next == kDictSize) {
      // Full: the clear code still in 12 bits, then a fresh dictionary.
      put(ClearCode);
      ResetTable();
      codeBits = CodeBits;
      next = NextCode;
      stampTag = uint64_t{Stamp} << 20;
    } else {
      table[slot] = tag << 26 | next << 14 | Scatter(next);
      ++next;
      // Wider once the entry just added is 2^CodeBits; never beyond 12.
      if (next > (1u << codeBits)) ++codeBits;
    }
    prefix = p;
    scatter = Scatter(p);
  }
  // Back into the members: a byte beyond an even count goes back into the
  // accumulator, which then goes out 16 bits at a time.
  if (len & 1u) {
    --len;
    acc = acc << 8 | data[len];
    accBits += 8;
  }
  BlockLen = static_cast<uint8_t>(len);
  Cursor = static_cast<uint16_t>(kWriteStart + len);
  Acc = 0;
  AccBits = 0;
  CodeBits = static_cast<uint8_t>(codeBits);
  while (accBits > 0) {
    const uint32_t k = std::min<uint32_t>(accBits, 16);
    WriteCode(static_cast<uint16_t>(acc & ((1u << k) - 1)), static_cast<uint8_t>(k));
    acc >>= k;
    accBits -= k;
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

// ---------------------------------------------------------------- GifWriter

namespace {
constexpr std::size_t kSignatureSize = 6;
}  // namespace

GifWriter::GifWriter() = default;

bool GifWriter::WriteHeader(const void* bytes, std::size_t n) {
  if (Memory != nullptr) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    Memory->Bytes.insert(Memory->Bytes.end(), b, b + n);
    return true;
  }
  return Target != nullptr && WriteAll(static_cast<const uint8_t*>(bytes), n);
}

bool GifWriter::WriteSignature() { return WriteHeader(kSignatures.data(), kSignatureSize); }

bool GifWriter::WriteScreenDescriptor() { return WriteHeader(Screen.data(), Screen.size()); }

bool GifWriter::WriteGlobalColourTable() { return WriteHeader(GlobalPalette.data(), 3u * GlobalCount); }

bool GifWriter::WriteImageDescriptor() {
  uint8_t bytes[1 + 9];
  bytes[0] = kImageSeparator;
  std::memcpy(bytes + 1, Image.data(), Image.size());
  return WriteHeader(bytes, sizeof bytes);
}

bool GifWriter::WriteCodeSize() { return WriteHeader(&Bits, 1); }

bool GifWriter::WriteTrailer() { return WriteHeader(&kTrailer, 1); }

bool GifWriter::Create(Sink& sink, uint16_t width, uint16_t height, uint8_t bits) {
  Memory = nullptr;
  Target = &sink;
  if (!Begin(bits)) return false;
  return WriteHeaders(width, height);  // a failed one: the sink's owner removes what it holds
}

bool GifWriter::Create(EncodedStream& memory, uint16_t width, uint16_t height, uint8_t bits) {
  Memory = nullptr;
  Target = nullptr;
  if (!Begin(bits)) return false;
  memory.Clear();
  Memory = &memory;
  return WriteHeaders(width, height);
}

bool GifWriter::Begin(uint8_t bits) {
  Ok = false;
  Encoding = false;
  Writing = false;
  Bits = bits;
  return bits >= 1 && bits <= 8;
}

bool GifWriter::WriteHeaders(uint16_t width, uint16_t height) {
  if (Memory != nullptr) Init(*Memory);
  else Init(*Target);
  const uint8_t resolution = static_cast<uint8_t>((Bits - 1) & 7);
  Screen = {static_cast<uint8_t>(width),
            static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(height),
            static_cast<uint8_t>(height >> 8),
            static_cast<uint8_t>(resolution << 4),
            0,
            0};
  if (!WriteSignature() || !WriteScreenDescriptor()) {
    Target->Close();
    Writing = false;
    return false;
  }
  GlobalCount = 0;
  Image = {0, 0, 0, 0, Screen[0], Screen[1], Screen[2], Screen[3], 0};
  Ok = true;
  return true;
}

void GifWriter::SetPalette(const uint8_t* palette) {
  Screen[4] = static_cast<uint8_t>(Screen[4] | 0x80 | ((Bits - 1) & 7));
  GlobalCount = static_cast<uint16_t>(1u << Bits);
  std::memcpy(GlobalPalette.data(), palette, 3u * GlobalCount);
  Ok = false;
  if (!Writing) return;  // no picture was begun
  if (Memory != nullptr) Memory->Bytes.resize(kSignatureSize);
  else if (!Target->Seek(kSignatureSize)) return;
  Ok = WriteScreenDescriptor() && WriteGlobalColourTable();
}

void GifWriter::StartImage() {
  Ok = false;
  if (!Writing || !WriteImageDescriptor() || !WriteCodeSize()) return;
  if (Memory != nullptr) InitEncoder(Bits, *Memory);
  else InitEncoder(Bits, *Target);
  Encoding = true;
  Ok = true;
}

bool GifWriter::NoImage() {
  if (Encoding) return false;
  // The sink says what becomes of rows that may not come; nothing is written.
  if (Target != nullptr) Target->Lost("picture data without a started image");
  Ok = false;
  return true;
}

void GifWriter::WriteRow(const uint8_t* pixels) {
  if (NoImage()) return;
  EncodeBytes(pixels, Width());
}

void GifWriter::EndImage() {
  if (NoImage()) return;
  Encoding = false;
  Finish();  // the last data sub-block
  Flush();   // nothing pending: the zero-length terminator
}

void GifWriter::WriteEncoded(const EncodedStream& stream) {
  if (NoImage()) return;
  Encoding = false;
  if (Memory != nullptr) {
    Memory->Bytes.insert(Memory->Bytes.end(), stream.Bytes.begin(), stream.Bytes.end());
    return;
  }
  std::size_t at = 0;
  for (const uint32_t n : stream.Writes) {
    if (WasLost) return;
    if (!WriteAll(stream.Bytes.data() + at, n)) Lose({});
    at += n;
  }
}

void GifWriter::Done() {
  Encoding = false;
  // A picture without its trailer is cut: Ok tells of that too.
  const bool whole = Writing && !WasLost && WriteTrailer();
  const bool begun = Writing;
  Writing = false;
  if (Memory != nullptr) {
    Memory = nullptr;  // the bytes are the caller's now
    Ok = whole;
    return;
  }
  const bool closed = begun && Target->Close();
  Ok = whole && closed;
}

}  // namespace gif
