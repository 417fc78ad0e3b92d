// The reading half of the GIF unit: codes out of data sub-blocks and LZW
// decoding into bytes, delivered in pieces of any size.
#include <algorithm>
#include <cstring>

#include "common/gif.h"

namespace gif {

// ---------------------------------------------------------------- CodeStream

bool CodeStream::NextBlock() {
  // The end of the file counts as the terminator: a cut stream ends its data.
  if (AtEnd || File->Read(&BlockLen, 1) != 1 || BlockLen == 0) {
    AtEnd = true;
    BlockLen = 0;
    BlockPos = 0;
    return false;
  }
  BlockLen = static_cast<uint8_t>(File->Read(Block.data(), BlockLen));
  BlockPos = 0;
  Cursor = 0;
  if (BlockLen == 0) {
    AtEnd = true;
    return false;
  }
  return true;
}

bool CodeStream::ReadCode(uint16_t& code, uint8_t bits) {
  uint32_t value = 0;
  uint8_t taken = 0;
  while (taken < bits) {
    if (AccBits == 0) {
      if (BlockPos == BlockLen && !NextBlock()) return false;
      // Cursor is at most 254 here, so the word stays inside Block; past the
      // sub-block's last byte only the low byte counts.
      Acc = static_cast<uint16_t>(Block[Cursor] | Block[Cursor + 1] << 8);
      ++BlockPos;
      if (BlockPos == BlockLen) {
        AccBits = 8;
        Acc &= 0xFF;
      } else {
        ++BlockPos;
        AccBits = 16;
      }
      Cursor += 2;
    }
    const uint8_t n = std::min<uint8_t>(static_cast<uint8_t>(bits - taken), AccBits);
    value |= static_cast<uint32_t>(Acc) << taken;
    AccBits = static_cast<uint8_t>(AccBits - n);
    if (AccBits > 0) Acc = static_cast<uint16_t>(Acc >> n);
    taken = static_cast<uint8_t>(taken + n);
  }
  code = static_cast<uint16_t>(value & ((1u << bits) - 1));
  return true;
}

void CodeStream::SkipBlocks() {
  // The sub-block in Block is already behind the file position.
  if (AtEnd) return;
  const uint64_t size = File->Size();  // a cut stream stops at the end of the file
  uint8_t len = 0;
  while (File->Read(&len, 1) == 1 && len > 0) File->Seek(std::min<uint64_t>(File->Pos() + len, size));
  AtEnd = true;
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

bool LzwCoder::DecodeString() {
  for (;;) {
    OldCode = Code;
    if (!ReadCode(Code, CodeBits) || Code == EndCode()) {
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
  // otherwise NextCode itself is the entry this very code defines.
  if ((Flags & kJustReset) ? Code >= ClearCode : Code > NextCode) {
    Flags |= kBadCode;
    return false;
  }
  // Build the string backwards so that it ends at the end of Stack. Every
  // Link is below its own code, so a string has fewer than kStackSize bytes.
  uint8_t* const stack = Stack.get();
  int pos = kStackSize;
  int code = Code;
  if (code == NextCode) {
    stack[--pos] = FirstChar;  // the previous string and its own first byte
    code = OldCode;
  }
  do {
    stack[--pos] = Dict[code].Char;
    code = Dict[code].Link;
  } while (code >= 0);
  FirstChar = stack[pos];
  StackPos = static_cast<uint16_t>(pos);
  // The first string after a reset adds no entry; each later one does.
  if (Flags & kJustReset) {
    Flags &= static_cast<uint8_t>(~kJustReset);
  } else {
    AddEntry();
  }
  return true;
}

void LzwCoder::AddEntry() {
  Dict[NextCode] = {FirstChar, static_cast<int16_t>(OldCode)};
  ++NextCode;
  if (NextCode >= (1u << CodeBits)) ++CodeBits;
  if (NextCode >= kDictSize) --CodeBits;  // 12 bits stay once the dictionary is full
}

bool LzwCoder::ReadBytes(uint8_t* buffer, std::size_t count) {
  if (Flags & (kEnded | kOverflow | kBadCode) || !Stack) return false;
  for (;;) {
    if (StackPos < kStackSize) {
      const std::size_t n = std::min<std::size_t>(kStackSize - StackPos, count);
      std::memcpy(buffer, Stack.get() + StackPos, n);
      buffer += n;
      count -= n;
      StackPos = static_cast<uint16_t>(StackPos + n);
      if (count == 0) return true;
    }
    if (!DecodeString()) return false;
  }
}

}  // namespace gif
