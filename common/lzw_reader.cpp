// The reading half of the GIF unit: codes out of data sub-blocks and LZW
// decoding into bytes, delivered in pieces of any size.
#include <algorithm>
#include <array>
#include <cstring>

#include "common/gif.h"

namespace gif {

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
  if (!Stack) Stack = std::make_unique<uint8_t[]>(kStackSize);
  Ending = [](LzwCoder& coder) {
    coder.SkipBlocks();
    coder.Stack.reset();
  };
  Flags = 0;
  Code = 0;
  OldCode = 0;
  if (codeSize > kMaxCodeBits - 1) {
    // Its clear code would not fit the dictionary: refused.
    ClearCode = 0;
    InitBits = 0;
    NextCode = 0;
    StackPos = kStackSize;
    Flags = kBadCode;
    return;
  }
  ClearCode = static_cast<uint16_t>(1u << codeSize);
  InitBits = static_cast<uint8_t>(codeSize + 1);
  Rewind();
  ResetTable();
}

bool LzwCoder::ReadBytes(uint8_t* buffer, std::size_t count) {
  if (Flags & (kEnded | kOverflow | kBadCode) || !Stack) return false;
  if (StackPos < kStackSize) {
    const std::size_t n = std::min<std::size_t>(kStackSize - StackPos, count);
    if (n > 0) std::memcpy(buffer, Stack.get() + StackPos, n);
    buffer += n;
    count -= n;
    StackPos = static_cast<uint16_t>(StackPos + n);
    if (count == 0) return true;
  }

  // The decoder's and the stream's state in locals for the loop (the bytes
  // stored could alias the members), back in the members whenever a member
  // function is called and on every way out.
  DictEntry* const dict = Dict.data();
  const uint8_t* const block = Block.data();
  const uint32_t clear = ClearCode, endCode = clear + 1u;
  uint32_t acc = Acc, accBits = AccBits, blockPos = BlockPos, blockLen = BlockLen;
  uint32_t code = Code, oldCode = OldCode, next = NextCode, bits = CodeBits;
  uint32_t first = FirstChar;
  bool justReset = (Flags & kJustReset) != 0;
  auto save = [&] {
    Acc = static_cast<uint16_t>(acc);
    AccBits = static_cast<uint8_t>(accBits);
    BlockPos = static_cast<uint8_t>(blockPos);
    BlockLen = static_cast<uint8_t>(blockLen);
    Code = static_cast<uint16_t>(code);
    OldCode = static_cast<uint16_t>(oldCode);
    NextCode = static_cast<uint16_t>(next);
    CodeBits = static_cast<uint8_t>(bits);
    FirstChar = static_cast<uint8_t>(first);
    Flags = static_cast<uint8_t>(justReset ? Flags | kJustReset : Flags & ~kJustReset);
  };
  auto load = [&] {
    acc = Acc;
    accBits = AccBits;
    blockPos = BlockPos;
    blockLen = BlockLen;
    next = NextCode;
    bits = CodeBits;
    first = FirstChar;
    justReset = (Flags & kJustReset) != 0;
  };

  for (;;) {
    // The next code; clear codes taken, any number of them in a row one reset.
    for (;;) {
      oldCode = code;
      if (accBits < bits && blockLen - blockPos >= 2) {
        // Both bytes a code of up to 16 bits may need are in the block.
        const uint32_t take = (bits - accBits + 7) >> 3;
        const uint32_t word = static_cast<uint32_t>(block[blockPos] | block[blockPos + 1] << 8);
        acc |= (word & ((1u << (8 * take)) - 1)) << accBits;
        blockPos += take;
        accBits += 8 * take;
      } else if (accBits < bits) {
        // Across sub-blocks, or the end of the data.
        save();
        uint16_t c = 0;
        const bool got = TakeCode(c, static_cast<uint8_t>(bits));
        load();
        if (!got) {
          Flags |= kEnded;
          return false;
        }
        code = c;
        goto have_code;
      }
      code = acc & ((1u << bits) - 1);
      acc >>= bits;
      accBits -= bits;
    have_code:
      if (code == endCode) {
        save();
        Flags |= kEnded;
        return false;
      }
      if (code != clear) break;
      save();
      ResetTable();
      load();
    }
    if (next >= kDictSize) {
      save();
      Flags |= kOverflow;  // a code with the dictionary full and no clear code
      return false;
    }
    // Refused: codes naming no entry yet. After a reset only a root may come;
    // otherwise NextCode itself is the entry this very code defines: the
    // previous string and its own first byte.
    if (justReset ? code >= clear : code > next) {
      save();
      Flags |= kBadCode;
      return false;
    }
    const uint32_t length = code == next ? dict[oldCode].Length + 1u : dict[code].Length;

    // The string, backwards from its last byte along the prefix links:
    // straight into the caller's buffer when it fits, else into Stack, whose
    // rest waits for the next call. Every Link is below its own code, so a
    // string has fewer than kStackSize bytes.
    const bool fits = length <= count;
    uint8_t* p = fits ? buffer + length : Stack.get() + kStackSize;
    int c = static_cast<int>(code);
    if (code == next) {
      *--p = static_cast<uint8_t>(first);
      c = static_cast<int>(oldCode);
    }
    uint32_t ch;
    do {
      ch = dict[c].Char;
      *--p = static_cast<uint8_t>(ch);
      c = dict[c].Link;
    } while (c >= 0);
    first = ch;
    // The first string after a reset adds no entry; each later one does:
    // the previous string and this one's first byte.
    if (justReset) {
      justReset = false;
    } else {
      dict[next] = {static_cast<uint8_t>(first), static_cast<int16_t>(oldCode),
                    static_cast<uint16_t>(dict[oldCode].Length + 1)};
      ++next;
      if (next >= (1u << bits)) ++bits;
      if (next >= kDictSize) --bits;  // 12 bits stay once the dictionary is full
    }

    if (fits) {
      buffer += length;
      count -= length;
      if (count == 0) {
        save();
        return true;
      }
    } else {
      save();
      StackPos = static_cast<uint16_t>(kStackSize - length);
      if (count > 0) std::memcpy(buffer, Stack.get() + StackPos, count);
      StackPos = static_cast<uint16_t>(StackPos + count);
      return true;
    }
  }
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

std::size_t LzwCoder::DecodeAll(uint8_t* out, std::size_t count) {
  if (Flags & (kEnded | kOverflow | kBadCode) || !Stack || count == 0) return 0;
  if (!(Flags & kJustReset) || NextCode != ClearCode + 2) return 0;  // not at the start
  count = std::min<std::size_t>(count, UINT32_MAX);  // positions are kept in 32 bits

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
    if (accBits < bits) {
      if (blockLen - blockPos >= 4) {
        acc |= static_cast<uint64_t>(Load32(block + blockPos)) << accBits;
        blockPos += 4;
        accBits += 32;
      } else {
        // Byte by byte, across sub-blocks.
        do {
          if (blockPos == blockLen) {
            BlockPos = static_cast<uint8_t>(blockPos);
            if (!NextBlock()) return false;
            blockPos = BlockPos;
            blockLen = BlockLen;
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
