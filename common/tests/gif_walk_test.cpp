// The GIF block walk: the end of a stored picture through every kind of
// block, nothing read past the data, and bytes that are no GIF refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/gif.h"

namespace gif {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(FindGifEnd, FindsTheTrailerThroughEveryKindOfBlock) {
  // Screen descriptor with a 4-entry global table, a comment extension, an
  // image with a 2-entry local table, a second image without one, trailer.
  std::string g = "ZoxPic";
  g += std::string("\x02\x00\x02\x00\x81\x00\x00", 7) + std::string(12, '\x11');
  g += std::string(
      "\x21\xFE\x03"
      "abc"
      "\x00",
      7);
  g +=
      std::string("\x2C\0\0\0\0\x02\0\x02\0\x80", 10) + std::string(6, '\x22') + std::string("\x02\x02\x44\x01\x00", 5);
  g += std::string("\x2C\0\0\0\0\x02\0\x02\0\x00", 10) + std::string("\x02\x01\x44\x00", 4);
  g += ";";
  const std::vector<uint8_t> data = Bytes("lead" + g + "rest");
  EXPECT_EQ(FindGifEnd(data, 4), 4 + g.size());
  // Cut anywhere before the trailer's end: nothing found, nothing read beyond.
  for (std::size_t n = 0; n < 4 + g.size(); ++n) {
    std::vector<uint8_t> cut(data.begin(), data.begin() + static_cast<long>(n));
    ReadAtFn read = [&](uint64_t pos, uint8_t* buf, std::size_t want) -> std::size_t {
      EXPECT_LE(pos + want, cut.size());
      std::copy_n(cut.begin() + static_cast<long>(pos), want, buf);
      return want;
    };
    EXPECT_FALSE(FindGifEnd(read, cut.size(), 4)) << n;
  }
}

TEST(FindGifEnd, RefusesWhatIsNoGif) {
  const std::string screen("ZoxPic\x01\x00\x01\x00\x00\x00\x00", 13);
  for (const std::string& tail :
       {std::string("X"), std::string("\x2C", 1), std::string("\x21\x01\x05", 3), std::string("\x00", 1)})
    EXPECT_FALSE(FindGifEnd(Bytes(screen + tail), 0)) << tail;
  EXPECT_EQ(FindGifEnd(Bytes(screen + ";"), 0), 14u);
  EXPECT_FALSE(FindGifEnd(Bytes(screen + ";"), 14));
  EXPECT_FALSE(FindGifEnd(std::vector<uint8_t>{}, 0));
}

}  // namespace
}  // namespace gif
