// What the writing and the reading half share: setting up the code stream,
// the dictionary reset and the end of a stream. Nothing here calls into
// either half, so that linking one does not bring in the other.
#include <algorithm>

#include "common/gif.h"

namespace gif {

void CodeStream::Init(Sink& sink) {
  Output = &sink;
  Input = nullptr;
  Memory = nullptr;
  Writing = true;
  InMemory = false;
  Bytes = {};
  Rewind();
}

void CodeStream::Init(Source& source) {
  Output = nullptr;
  Input = &source;
  Memory = nullptr;
  Writing = false;
  InMemory = false;
  Bytes = {};
  Rewind();
}

void CodeStream::Init(std::span<const uint8_t> bytes) {
  Output = nullptr;
  Input = nullptr;
  Memory = nullptr;
  Writing = false;
  InMemory = true;
  Bytes = bytes;
  BytesAt = 0;
  Rewind();
}

void CodeStream::Init(EncodedStream& memory) {
  Output = nullptr;
  Input = nullptr;
  Memory = &memory;
  Writing = true;
  InMemory = true;
  Bytes = {};
  Rewind();
}

void CodeStream::Rewind() {
  BlockLen = 0;
  BlockPos = 0;
  Cursor = Writing ? kWriteStart : 0;
  Acc = 0;
  AccBits = 0;
  AtEnd = false;
  WasCut = false;
  WasLost = false;
  InPos = InLen = 0;
  OutLen = 0;
}

LzwCoder::LzwCoder() = default;
LzwCoder::~LzwCoder() = default;

void LzwCoder::NewStamp() {
  // Once in 2^18 resets the stamps come round again: then the table is
  // really cleared.
  Stamp = (Stamp + 1) & kStampMask;
  if (Stamp == 0) {
    std::fill_n(Search.get(), kSearchSlots, uint64_t{0});
    Stamp = 1;
  }
}

void LzwCoder::ResetTable() {
  NextCode = static_cast<uint16_t>(ClearCode + 2);
  CodeBits = InitBits;
  FirstChar = 0;
  Flags |= kJustReset;
  if (Search) NewStamp();  // no string of the old dictionary can be found
}

void LzwCoder::Done() {
  if (Ending != nullptr) Ending(*this);
}

}  // namespace gif
