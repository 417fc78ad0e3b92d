// The reading half of the GIF unit: codes out of data sub-blocks and LZW
// decoding into bytes, delivered in pieces of any size.
#include <algorithm>
#include <array>
#include <cstring>

#include "common/gif.h"

namespace gif {

namespace {
// ReadBytes's window: its first size, and the room a string needs in it,
// the longest string and a 16-byte copy's overhang.
constexpr uint32_t kWindowStart = 1u << 16;
constexpr uint32_t kStringRoom = kStackSize + 16;
}  // namespace

// ---------------------------------------------------------------- CodeStream

std::size_t CodeStream::ReadSource(uint8_t* buffer, std::size_t n) {
  if (Input != nullptr) return Input->Read(buffer, n);
  n = std::min(n, Bytes.size() - BytesAt);
  if (n > 0) std::memcpy(buffer, Bytes.data() + BytesAt, n);
  BytesAt += n;
  return n;
}

uint64_t CodeStream::SourcePos() const { return Input != nullptr ? Input->Pos() : BytesAt; }

uint64_t CodeStream::SourceSize() const { return Input != nullptr ? Input->Size() : Bytes.size(); }

void CodeStream::SeekSource(uint64_t pos) {
  if (Input != nullptr) Input->Seek(pos);
  else BytesAt = static_cast<std::size_t>(pos);
}

void CodeStream::Ended() {
  // The source may stop the work here; if it does not, the data ends where
  // the source does.
  if (Input != nullptr) Input->Cut();
  WasCut = true;
  InPos = InLen = 0;
  SeekSource(SourceSize());
  EndOfData();
}

bool CodeStream::Refill() {
  InLen = static_cast<uint16_t>(ReadSource(In.data(), In.size()));
  InPos = 0;
  return InLen > 0;
}

bool CodeStream::NextByte(uint8_t& b) {
  if (InPos == InLen && !Refill()) return false;
  b = In[InPos++];
  return true;
}

void CodeStream::EndOfData() {
  AtEnd = true;
  BlockLen = 0;
  BlockPos = 0;
  SeekSource(SourcePos() - (InLen - InPos));
  InPos = InLen = 0;
}

bool CodeStream::NextBlock() {
  if (AtEnd) return false;
  uint8_t len = 0;
  if (!NextByte(len)) {
    Ended();
    return false;
  }
  if (len == 0) {
    EndOfData();
    return false;
  }
  uint16_t got = 0;
  while (got < len) {
    if (InPos == InLen && !Refill()) {
      Ended();
      return false;
    }
    const uint16_t n = std::min<uint16_t>(static_cast<uint16_t>(len - got), static_cast<uint16_t>(InLen - InPos));
    std::memcpy(Block.data() + got, In.data() + InPos, n);
    InPos = static_cast<uint16_t>(InPos + n);
    got = static_cast<uint16_t>(got + n);
  }
  BlockLen = static_cast<uint8_t>(got);
  BlockPos = 0;
  return true;
}

[[gnu::always_inline]] inline bool CodeStream::TakeCode(uint16_t& code, uint8_t bits) {
  // Whole bytes into the accumulator until the code is there: at most 7
  // bits stay behind, so Acc never holds more than 16.
  uint32_t acc = Acc;
  uint32_t n = AccBits;
  if (n < bits) {
    if (BlockLen - BlockPos >= 2) {
      // Both bytes a code of up to 16 bits may need are in the block.
      const uint32_t take = (bits - n + 7) >> 3;
      const uint32_t word = static_cast<uint32_t>(Block[BlockPos] | Block[BlockPos + 1] << 8);
      acc |= (word & ((1u << (8 * take)) - 1)) << n;
      BlockPos = static_cast<uint8_t>(BlockPos + take);
      n += 8 * take;
    } else {
      do {
        if (BlockPos == BlockLen && !NextBlock()) return false;
        acc |= static_cast<uint32_t>(Block[BlockPos++]) << n;
        n += 8;
      } while (n < bits);
    }
  }
  code = static_cast<uint16_t>(acc & ((1u << bits) - 1));
  Acc = static_cast<uint16_t>(acc >> bits);
  AccBits = static_cast<uint8_t>(n - bits);
  return true;
}

bool CodeStream::ReadCode(uint16_t& code, uint8_t bits) { return TakeCode(code, bits); }

void CodeStream::SkipBlocks() {
  // The sub-block in Block is already behind the stream's position.
  if (AtEnd) return;
  uint8_t len = 0;
  for (;;) {
    if (!NextByte(len)) return Ended();
    if (len == 0) break;
    const uint16_t buffered = static_cast<uint16_t>(InLen - InPos);
    if (len <= buffered) {
      InPos = static_cast<uint16_t>(InPos + len);
    } else {
      const uint64_t target = SourcePos() + (len - buffered);
      if (target > SourceSize()) return Ended();
      SeekSource(target);
      InPos = InLen = 0;
    }
  }
  EndOfData();
}

// ---------------------------------------------------------------- LzwCoder

void LzwCoder::InitDecoder(uint8_t codeSize, Source& source) {
  Init(source);
  StartDecoder(codeSize);
}

void LzwCoder::InitDecoder(uint8_t codeSize, std::span<const uint8_t> bytes) {
  Init(bytes);
  StartDecoder(codeSize);
}

void LzwCoder::StartDecoder(uint8_t codeSize) {
  if (!Stack) {
    Stack = std::make_unique<uint8_t[]>(kWindowStart);
    Where = std::make_unique<uint64_t[]>(kDictSize);
    WindowSize = kWindowStart;
  }
  Made = Given = ResetAt = 0;
  Pending = 0;
  Ending = [](LzwCoder& coder) {
    coder.SkipBlocks();
    coder.Stack.reset();
    coder.Where.reset();
    coder.WindowSize = 0;
  };
  Flags = 0;
  Code = 0;
  if (codeSize > kMaxCodeBits - 1) {
    // Its clear code would not fit the dictionary: refused.
    ClearCode = 0;
    InitBits = 0;
    NextCode = 0;
    Flags = kBadCode;
    return;
  }
  ClearCode = static_cast<uint16_t>(1u << codeSize);
  InitBits = static_cast<uint8_t>(codeSize + 1);
  Rewind();
  ResetTable();
  for (uint32_t i = 0; i < ClearCode; ++i) Where[i] = uint64_t{1} << 32 | i;  // roots: one byte
}

namespace {

// Root code r decodes to the byte r (cut to 8 bits for code sizes above 8),
// with room for a 16-byte copy behind the largest root.
constexpr std::array<uint8_t, (1u << (kMaxCodeBits - 1)) + 16> kRoots = [] {
  std::array<uint8_t, (1u << (kMaxCodeBits - 1)) + 16> roots{};
  for (std::size_t i = 0; i < roots.size(); ++i) roots[i] = static_cast<uint8_t>(i);
  return roots;
}();

// Four bytes of a sub-block, the first the lowest.
[[gnu::always_inline]] inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// 16 bytes from `src` to `dst`, read whole before any is stored: the
// ranges may overlap.
[[gnu::always_inline]] inline void Copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t piece[16];
  std::memcpy(piece, src, 16);
  std::memcpy(dst, piece, 16);
}

}  // namespace

// The next `bits`-wide code from the decoders' bits held in locals: four
// bytes at a time while the sub-block has them, else byte by byte across
// sub-blocks. False at the end of the data.
[[gnu::always_inline]] inline bool LzwCoder::TakeWide(LzwCoder& c, const uint8_t* block, uint64_t& acc,
                                                      uint32_t& accBits, uint32_t& blockPos, uint32_t& blockLen,
                                                      uint32_t bits, uint32_t& code) {
  if (accBits < bits) {
    if (blockLen - blockPos >= 4) {
      acc |= static_cast<uint64_t>(Load32(block + blockPos)) << accBits;
      blockPos += 4;
      accBits += 32;
    } else {
      do {
        if (blockPos == blockLen) {
          c.BlockPos = static_cast<uint8_t>(blockPos);
          if (!c.NextBlock()) return false;
          blockPos = c.BlockPos;
          blockLen = c.BlockLen;
        }
        acc |= static_cast<uint64_t>(block[blockPos++]) << accBits;
        accBits += 8;
      } while (accBits < bits);
    }
  }
  code = static_cast<uint32_t>(acc) & ((1u << bits) - 1);
  acc >>= bits;
  accBits -= bits;
  return true;
}

void LzwCoder::MakeRoom() {
  // Only the bytes not yet delivered and the strings of the dictionary in
  // force are needed: they move to the front.
  const uint32_t keep = std::min(ResetAt, Given);
  if (keep > 0) {
    std::memmove(Stack.get(), Stack.get() + keep, Made - keep);
    for (uint32_t c = ClearCode + 2u; c < NextCode; ++c) Where[c] -= keep;
    Made -= keep;
    Given -= keep;
    ResetAt -= keep;
    Pending -= keep;
  }
  if (Made + kStringRoom <= WindowSize) return;
  const uint32_t size = WindowSize * 2;
  auto bigger = std::make_unique<uint8_t[]>(size);
  std::memcpy(bigger.get(), Stack.get(), Made);
  Stack = std::move(bigger);
  WindowSize = size;
}

bool LzwCoder::ReadBytes(uint8_t* buffer, std::size_t count) {
  if (Flags & (kEnded | kOverflow | kBadCode) || !Stack) return false;
  // Codes are read only while the caller's bytes are not all in the window,
  // so the stream is read exactly as far as the bytes asked for need. The
  // state is in locals for the loop: the bytes it stores could alias every
  // member.
  const uint8_t* const block = Block.data();
  const uint8_t* const roots = kRoots.data();
  const uint32_t clear = ClearCode;
  uint8_t* win = Stack.get();
  uint64_t* const where = Where.get();
  uint32_t room = WindowSize - kStringRoom;   // a string may start up to here
  uint64_t target = uint64_t{Given} + count;  // enough bytes made
  uint64_t acc = Acc;
  uint32_t accBits = AccBits, blockPos = BlockPos, blockLen = BlockLen;
  uint32_t code = Code, next = NextCode, bits = CodeBits;
  uint32_t made = Made, resetAt = ResetAt;
  uint64_t pending = Pending;  // the entry the next code adds
  bool justReset = (Flags & kJustReset) != 0;
  uint8_t ended = 0;
  auto take = [&]() __attribute__((always_inline)) {
    return TakeWide(*this, block, acc, accBits, blockPos, blockLen, bits, code);
  };

  for (;;) {
    if (made >= target) break;
    if (made > room) {
      Made = made;
      ResetAt = resetAt;
      Pending = pending;
      NextCode = static_cast<uint16_t>(next);
      MakeRoom();
      target -= made - Made;  // the bytes moved by as much as the window's start
      win = Stack.get();
      made = Made;
      resetAt = ResetAt;
      pending = Pending;
      room = WindowSize - kStringRoom;
    }
    // Up to here without a look at the window's room: each string ends
    // before the next check.
    const uint64_t limit = std::min<uint64_t>(target, uint64_t{room} + 1);
  decode:
    if (!take()) {
      ended = kEnded;
      break;
    }
    if (code - clear < 2u) {
      if (code != clear) {
        ended = kEnded;  // the end code
        break;
      }
      // Any number of clear codes in a row are one reset.
      next = clear + 2;
      bits = InitBits;
      justReset = true;
      resetAt = made;
      if (made < limit) goto decode;
      continue;
    }
    if (justReset) {
      // The first string after a reset must be a root, and adds no entry.
      if (code > clear) {
        ended = kBadCode;
        break;
      }
      justReset = false;
      win[made] = static_cast<uint8_t>(code);
      pending = uint64_t{2} << 32 | made;
      ++made;
      if (made < limit) goto decode;
      continue;
    }
    if (next >= kDictSize) {
      ended = kOverflow;  // a code with the dictionary full and no clear code
      break;
    }
    // Refused: a code naming no entry yet. NextCode itself is the entry this
    // very code defines: the previous string and its own first byte, which
    // follow each other in the window.
    if (code > next) {
      ended = kBadCode;
      break;
    }
    where[next] = pending;
    const uint64_t e = where[code];
    const uint8_t* const src = code < clear ? roots + code : win + static_cast<uint32_t>(e);
    const uint32_t length = static_cast<uint32_t>(e >> 32);
    // In 16-byte pieces: the bytes read lie before the string as far as
    // they count, and what is stored behind it is overwritten later.
    uint8_t* const d = win + made;
    Copy16(d, src);
    for (uint32_t k = 16; k < length; k += 16) Copy16(d + k, src + k);
    if (code == next) d[length - 1] = src[0];
    pending = static_cast<uint64_t>(length + 1) << 32 | made;
    made += length;
    // Wider once NextCode reaches 2^CodeBits; 12 bits stay once the
    // dictionary is full.
    if (++next >= 1u << bits) {
      ++bits;
      if (next >= kDictSize) --bits;
    }
    if (made < limit) goto decode;
  }

  // The whole bytes among the bits not yet taken go back to the sub-block.
  const uint32_t back = accBits / 8;
  BlockPos = static_cast<uint8_t>(blockPos - back);
  accBits -= 8 * back;
  Acc = static_cast<uint16_t>(acc & ((1u << accBits) - 1));
  AccBits = static_cast<uint8_t>(accBits);
  BlockLen = static_cast<uint8_t>(blockLen);
  Code = static_cast<uint16_t>(code);
  NextCode = static_cast<uint16_t>(next);
  CodeBits = static_cast<uint8_t>(bits);
  Made = made;
  ResetAt = resetAt;
  Pending = pending;
  if (made > 0) FirstChar = win[static_cast<uint32_t>(pending)];
  Flags = static_cast<uint8_t>((justReset ? Flags | kJustReset : Flags & ~kJustReset) | ended);
  const std::size_t n = std::min<std::size_t>(count, made - Given);
  if (n > 0) std::memcpy(buffer, win + Given, n);
  Given += static_cast<uint32_t>(n);
  return ended == 0;
}

std::size_t LzwCoder::DecodeAll(uint8_t* out, std::size_t count) {
  if (Flags & (kEnded | kOverflow | kBadCode) || !Stack || count == 0) return 0;
  if (!(Flags & kJustReset) || NextCode != ClearCode + 2) return 0;  // not at the start
  count = std::min<std::size_t>(count, UINT32_MAX);                  // positions are kept in 32 bits

  // Where each entry's string was delivered (low half) and its length (high
  // half): a string is a copy of bytes already in `out`, a root one of
  // kRoots. The entry a code adds is the previous string and this one's
  // first byte, which follow each other in `out`, so it is known before the
  // code is looked at; the code that names it copies the previous string
  // and then its first byte.
  std::array<uint64_t, kDictSize> entries;
  const uint32_t clear = ClearCode;
  for (uint32_t i = 0; i < clear; ++i) entries[i] = uint64_t{1} << 32 | i;
  const uint8_t* const block = Block.data();
  const uint8_t* const roots = kRoots.data();
  uint8_t* d = out;                  // where the next string goes
  uint8_t* const end = out + count;  // d stays below it inside the loops

  // The bits not yet taken, in a 64-bit word filled four bytes at a time
  // while the sub-block has them; on every way out the whole bytes among
  // them go back to the sub-block.
  uint64_t acc = Acc;
  uint32_t accBits = AccBits, blockPos = BlockPos, blockLen = BlockLen;
  uint32_t code = Code, next = NextCode, bits = CodeBits;
  uint64_t pending = 0;  // the entry the next code adds
  auto finish = [&](uint8_t flags, bool justReset) __attribute__((always_inline)) {
    const uint32_t back = accBits / 8;
    BlockPos = static_cast<uint8_t>(blockPos - back);
    accBits -= 8 * back;
    Acc = static_cast<uint16_t>(acc & ((1u << accBits) - 1));
    AccBits = static_cast<uint8_t>(accBits);
    BlockLen = static_cast<uint8_t>(blockLen);
    Code = static_cast<uint16_t>(code);
    NextCode = static_cast<uint16_t>(next);
    CodeBits = static_cast<uint8_t>(bits);
    if (d > out) FirstChar = out[static_cast<uint32_t>(pending)];
    Flags = static_cast<uint8_t>((justReset ? Flags | kJustReset : Flags & ~kJustReset) | flags);
    return static_cast<std::size_t>(d - out);
  };
  // The next code; false at the end of the data.
  auto take = [&]() __attribute__((always_inline)) {
    return TakeWide(*this, block, acc, accBits, blockPos, blockLen, bits, code);
  };

reset:
  // The first code after a reset (any number of clear codes in a row are
  // one) must be a root, and adds no entry.
  next = clear + 2;
  bits = InitBits;
  do {
    if (!take()) return finish(kEnded, true);
    if (code == clear + 1) return finish(kEnded, true);
  } while (code == clear);
  if (code > clear) return finish(kBadCode, true);
  *d = static_cast<uint8_t>(code);
  pending = uint64_t{2} << 32 | static_cast<uint32_t>(d - out);
  if (++d == end) return finish(0, false);

  for (;;) {
    if (!take()) return finish(kEnded, false);
    if (code - clear < 2u) {
      if (code == clear) goto reset;
      return finish(kEnded, false);  // the end code
    }
    if (code > next) return finish(kBadCode, false);  // names no entry yet
    entries[next] = pending;
    const uint64_t e = entries[code];
    const uint8_t* const src = code < clear ? roots + code : out + static_cast<uint32_t>(e);
    const uint32_t length = static_cast<uint32_t>(e >> 32);
    if (length >= static_cast<std::size_t>(end - d)) {
      // The last string, cut at `count`: byte by byte, so that nothing is
      // stored behind it (a forward copy also repeats the first byte of the
      // string that names its own entry).
      const std::size_t n = static_cast<std::size_t>(end - d);
      for (std::size_t k = 0; k < n; ++k) d[k] = src[k];
      d = end;
      return finish(0, false);
    }
    // In 16-byte pieces: the bytes read lie before `d` as far as they
    // count, and what is stored behind the string is overwritten later.
    Copy16(d, src);
    for (uint32_t k = 16; k < length; k += 16) Copy16(d + k, src + k);
    if (code == next) d[length - 1] = src[0];
    pending = static_cast<uint64_t>(length + 1) << 32 | static_cast<uint32_t>(d - out);
    d += length;
    // Wider once NextCode reaches 2^CodeBits (for code sizes below 2 it
    // starts beyond it, and the width then grows by one a code).
    if (++next >= 1u << bits) {
      if (next >= kDictSize) {
        // Full, 12 bits staying: only a clear code (or the end code) may
        // come now.
        if (!take()) return finish(kEnded, false);
        if (code == clear) goto reset;
        return finish(code == clear + 1 ? kEnded : kOverflow, false);
      }
      ++bits;
    }
  }
}

}  // namespace gif
