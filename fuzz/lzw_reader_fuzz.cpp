// The LZW reader on arbitrary input: the first byte is the code size, the rest
// the sub-blocks of a code stream. The bytes must be those a plain decoder of
// the same rules gives, whatever the read sizes; nothing may crash, hang or
// read outside its buffers, and Done must leave the file behind the
// terminator; an input cut before its terminator ends in read error 100.
// Decoding all at once gives the same bytes.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/tests/gif_reference.h"
#include "fuzz/fuzz_support.h"
#include "platform/gif_file.h"

namespace {

using fuzz::Check;
const std::string& ScratchFile() { return fuzz::ScratchFile("lzw_reader_fuzz"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t codeSize = data[0];
  const uint8_t* stream = data + 1;
  const std::size_t streamSize = size - 1;
  {
    rt::File out;
    out.Create(ScratchFile());
    out.WriteExact(stream, streamSize);
    out.Close();
  }
  const gif_ref::Decoded want = gif_ref::DecodeReference(stream, streamSize, codeSize);

  // Read sizes taken from the input itself: 1 to 5000 bytes a call.
  for (int pass = 0; pass < 2; ++pass) {
    rt::File in;
    in.Open(ScratchFile());
    gif::LzwCoder lzw;
    gif::FileSource source(in);
    lzw.InitDecoder(codeSize, source);
    std::vector<uint8_t> got, buf(5000);
    std::size_t failedCall = 0;
    bool readError = false;
    try {
      for (std::size_t i = 0;; ++i) {
        const std::size_t n = pass == 0 ? 1 : (streamSize ? stream[i % streamSize] * 19u % 5000 + 1 : 1);
        if (!lzw.ReadBytes(buf.data(), n)) {
          failedCall = n;
          break;
        }
        got.insert(got.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        Check(got.size() <= want.Bytes.size(), "more Bytes than the data holds");
      }
      uint8_t b = 0;
      Check(!lzw.ReadBytes(&b, 1), "a read after the end succeeded");
      lzw.Done();
    } catch (const rt::RuntimeError& e) {
      Check(e.Code == rt::kReadPastEnd, "a run-time error other than 100");
      readError = true;
    }
    Check(readError == want.Cut, "read error if and only if the input is Cut");
    Check(got.size() <= want.Bytes.size() && std::equal(got.begin(), got.end(), want.Bytes.begin()), "Bytes differ");
    if (!readError) {
      Check(want.Bytes.size() - got.size() < failedCall, "Bytes missing");
      Check(in.Pos() == want.EndPos, "file position after Done");
    }
  }

  // All at once: to the end, and cut at a count inside the data.
  for (const std::size_t count : {want.Bytes.size() + 1, streamSize ? stream[0] * 37u % (want.Bytes.size() + 1) : 1}) {
    rt::File in;
    in.Open(ScratchFile());
    gif::LzwCoder lzw;
    gif::FileSource source(in);
    lzw.InitDecoder(codeSize, source);
    std::vector<uint8_t> out(count + gif::LzwCoder::kDecodeSlack);
    std::size_t got = 0;
    bool readError = false;
    try {
      got = lzw.DecodeAll(out.data(), count);
      lzw.Done();
    } catch (const rt::RuntimeError& e) {
      Check(e.Code == rt::kReadPastEnd, "a run-time error other than 100 (all at once)");
      readError = true;
    }
    if (readError) continue;
    Check(got <= count && got <= want.Bytes.size(), "more Bytes than asked or than the data holds (all at once)");
    Check(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got), want.Bytes.begin()),
          "bytes differ (all at once)");
    Check(got == std::min(count, want.Bytes.size()), "Bytes missing (all at once)");
    if (count > want.Bytes.size()) {
      Check(!want.Cut, "no read error for a Cut input (all at once)");
      Check(in.Pos() == want.EndPos, "file position after Done (all at once)");
    }
  }
  return 0;
}
