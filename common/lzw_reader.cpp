// The reading half of the GIF unit: codes out of data sub-blocks and LZW
// decoding into bytes, delivered in pieces of any size.
#include <algorithm>
#include <cstring>

#include "common/gif.h"

namespace gif {

// ---------------------------------------------------------------- CodeStream

bool CodeStream::Refill() {
  InLen = static_cast<uint16_t>(File->Read(In.data(), In.size()));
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
  File->Seek(File->Pos() - (InLen - InPos));
  InPos = InLen = 0;
}

bool CodeStream::NextBlock() {
  if (AtEnd) return false;
  uint8_t len = 0;
  // The end of the file inside the data is the run time's read error.
  if (!NextByte(len)) rt::Fail(rt::kReadPastEnd, File->Name(), "end of file inside picture data");
  if (len == 0) {
    EndOfData();
    return false;
  }
  uint16_t got = 0;
  while (got < len) {
    if (InPos == InLen && !Refill()) rt::Fail(rt::kReadPastEnd, File->Name(), "end of file inside picture data");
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
    if (!NextByte(len)) rt::Fail(rt::kReadPastEnd, File->Name(), "end of file inside picture data");
    if (len == 0) break;
    const uint16_t buffered = static_cast<uint16_t>(InLen - InPos);
    if (len <= buffered) {
      InPos = static_cast<uint16_t>(InPos + len);
    } else {
      const uint64_t target = File->Pos() + (len - buffered);
      if (target > File->Size()) rt::Fail(rt::kReadPastEnd, File->Name(), "end of file inside picture data");
      File->Seek(target);
      InPos = InLen = 0;
    }
  }
  EndOfData();
}

// ---------------------------------------------------------------- LzwCoder

void LzwCoder::InitDecoder(uint8_t codeSize, rt::File& file) {
  Init(file, false);
  if (!Stack) Stack = std::make_unique<uint8_t[]>(kStackSize);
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

[[gnu::always_inline]] inline bool LzwCoder::NextString(uint16_t& length) {
  for (;;) {
    OldCode = Code;
    if (!TakeCode(Code, CodeBits) || Code == EndCode()) {
      Flags |= kEnded;
      return false;
    }
    if (Code != ClearCode) break;
    ResetTable();  // any number of clear codes in a row is one reset
  }
  if (NextCode >= kDictSize) {
    Flags |= kOverflow;  // a code with the dictionary full and no clear code
    return false;
  }
  // Refused: codes naming no entry yet. After a reset only a root may come;
  // otherwise NextCode itself is the entry this very code defines: the
  // previous string and its own first byte.
  if ((Flags & kJustReset) ? Code >= ClearCode : Code > NextCode) {
    Flags |= kBadCode;
    return false;
  }
  length = Code == NextCode ? static_cast<uint16_t>(Dict[OldCode].Length + 1) : Dict[Code].Length;
  return true;
}

[[gnu::always_inline]] inline void LzwCoder::PutString(uint8_t* end) {
  // Backwards from the last byte, along the prefix links. Every Link is
  // below its own code, so a string has fewer than kStackSize bytes.
  uint8_t* p = end;
  int code = Code;
  if (code == NextCode) {
    *--p = FirstChar;
    code = OldCode;
  }
  do {
    *--p = Dict[code].Char;
    code = Dict[code].Link;
  } while (code >= 0);
  FirstChar = *p;
  // The first string after a reset adds no entry; each later one does.
  if (Flags & kJustReset) {
    Flags &= static_cast<uint8_t>(~kJustReset);
  } else {
    AddEntry();
  }
}

[[gnu::always_inline]] inline void LzwCoder::AddEntry() {
  Dict[NextCode] = {FirstChar, static_cast<int16_t>(OldCode), static_cast<uint16_t>(Dict[OldCode].Length + 1)};
  ++NextCode;
  if (NextCode >= (1u << CodeBits)) ++CodeBits;
  if (NextCode >= kDictSize) --CodeBits;  // 12 bits stay once the dictionary is full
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
  for (;;) {
    uint16_t length = 0;
    if (!NextString(length)) return false;
    if (length <= count) {
      // A whole string goes straight into the caller's buffer.
      PutString(buffer + length);
      buffer += length;
      count -= length;
      if (count == 0) return true;
    } else {
      // Its rest waits in Stack for the next call.
      PutString(Stack.get() + kStackSize);
      StackPos = static_cast<uint16_t>(kStackSize - length);
      if (count > 0) std::memcpy(buffer, Stack.get() + StackPos, count);
      StackPos = static_cast<uint16_t>(StackPos + count);
      return true;
    }
  }
}

}  // namespace gif
