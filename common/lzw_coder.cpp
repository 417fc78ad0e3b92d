// What the writing and the reading half share: setting up the code stream,
// the dictionary reset and the end of a stream.
#include "common/gif.h"

namespace gif {

void CodeStream::Init(rt::File& file, bool writing) {
  File = &file;
  Writing = writing;
  InMemory = false;
  Source = {};
  Sink = nullptr;
  Rewind();
}

void CodeStream::Init(std::span<const uint8_t> bytes, std::string_view name) {
  File = nullptr;
  Writing = false;
  InMemory = true;
  Source = bytes;
  SourceAt = 0;
  SourceLabel = name;
  Sink = nullptr;
  Rewind();
}

void CodeStream::Init(EncodedStream& sink) {
  File = nullptr;
  Writing = true;
  InMemory = true;
  Source = {};
  Sink = &sink;
  Rewind();
}

void CodeStream::Rewind() {
  BlockLen = 0;
  BlockPos = 0;
  Cursor = Writing ? kWriteStart : 0;
  Acc = 0;
  AccBits = 0;
  AtEnd = false;
  InPos = InLen = 0;
  OutLen = 0;
}

LzwCoder::LzwCoder() = default;
LzwCoder::~LzwCoder() = default;

void LzwCoder::ResetTable() {
  NextCode = static_cast<uint16_t>(ClearCode + 2);
  CodeBits = InitBits;
  for (uint16_t i = 0; i < ClearCode; ++i) Dict[i] = {static_cast<uint8_t>(i), -1, 1};
  // The clear and end codes are no strings: nothing may match or extend them,
  // whatever an earlier stream of another code size left there.
  Dict[ClearCode] = {0, -1, 0};
  Dict[ClearCode + 1] = {0, -1, 0};
  StackPos = kStackSize;
  FirstChar = 0;
  Flags |= kJustReset;
  if (Search) NewStamp();  // no string of the old dictionary can be found
}

void LzwCoder::Done() {
  if (Writing) {
    Finish();
    Flush();
    Search.reset();
  } else {
    if (File != nullptr || InMemory) SkipBlocks();
    Stack.reset();
  }
}

}  // namespace gif
