// Decoding issue 2's old pictures: a stream that ends early gives the rows
// that reading the palette and then each row into one row buffer gives.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "issuepack/picture_reencode.h"
#include "platform/gif_file.h"

namespace issuepack {
namespace {

// A code stream of code size 8 that ends (end code, terminator) after `bytes`.
std::vector<uint8_t> StreamOf(const std::vector<uint8_t>& bytes) {
  gif::EncodedStream stream;
  gif::LzwCoder lzw;
  lzw.InitEncoder(8, stream);
  lzw.EncodeBytes(bytes.data(), bytes.size());
  lzw.Finish();
  lzw.Flush();
  return stream.Bytes;
}

TEST(OldPictureDecoder, AStreamEndingEarlyRepeatsWhatTheRowBufferHeld) {
  constexpr uint32_t kWidth = 7, kHeight = 5;
  std::vector<uint8_t> all(768 + kWidth * kHeight);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 37 % 251 + 1);
  // Complete, ending in the palette, in row 0, at the end of row 0, inside
  // row 2, one byte short.
  for (const std::size_t kept : {all.size(), std::size_t{0}, std::size_t{100}, std::size_t{768}, std::size_t{771},
                                 std::size_t{775}, std::size_t{768 + 2 * kWidth + 4}, all.size() - 1}) {
    SCOPED_TRACE(kept);
    const std::vector<uint8_t> stream = StreamOf(std::vector<uint8_t>(all.begin(), all.begin() + kept));

    gif::LzwCoder reference;
    reference.InitDecoder(8, stream);
    std::array<uint8_t, 768> palette{};
    reference.ReadBytes(palette.data(), palette.size());
    ScalePalette(palette);
    std::vector<uint8_t> row(kWidth, 0);

    gif::LzwCoder lzw;
    lzw.InitDecoder(8, stream);
    OldPictureDecoder decoder;
    decoder.Start(lzw, {kWidth, kHeight});
    EXPECT_EQ(decoder.Palette, palette);
    for (uint32_t y = 0; y < kHeight; ++y) {
      reference.ReadBytes(row.data(), kWidth);
      const uint8_t* got = decoder.Row(y);
      EXPECT_EQ(std::vector<uint8_t>(got, got + kWidth), row) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace issuepack
