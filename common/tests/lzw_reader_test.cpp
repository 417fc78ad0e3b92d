// The LZW data reader: what the writer writes read back through sub-blocks
// of any length, hand-made streams for the width changes, clear codes and the
// code naming the entry it defines, refused codes, the file position after
// Done, and reads of any size.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "common/tests/gif_reference.h"
#include "common/tests/gif_test_util.h"
#include "platform/gif_file.h"

namespace {

using gif_ref::Code;
using gif_test::Picture;
using zoxel::testing::ScratchDir;

const std::vector<uint8_t> kTail = {'T', 'A', 'I', 'L'};

// A file holding `blocks` (sub-blocks and terminator) and then kTail.
std::string StreamFile(const ScratchDir& dir, const std::vector<uint8_t>& blocks, const std::string& name = "stream") {
  std::vector<uint8_t> bytes = blocks;
  bytes.insert(bytes.end(), kTail.begin(), kTail.end());
  zoxel::testing::WriteFile(dir.File(name), bytes);
  return dir.File(name);
}

// Hand-made code streams for code size 8: codes laid down in the widths the
// caller names, in 254-byte sub-blocks.
std::vector<uint8_t> Blocks(const std::vector<Code>& codes) { return gif_ref::SubBlocks(gif_ref::PackBits(codes)); }

// Reads `count` bytes in one call; `ok` tells ReadBytes's result.
std::vector<uint8_t> Decode(const std::string& path, uint8_t codeSize, std::size_t count, bool* ok) {
  rt::File f;
  f.Open(path);
  gif::LzwCoder lzw;
  gif::FileSource source(f);
  lzw.InitDecoder(codeSize, source);
  std::vector<uint8_t> out(count, 0xEE);
  *ok = lzw.ReadBytes(out.data(), count);
  lzw.Done();
  return out;
}

// The code stream of a picture, written by the writer, re-cut by `len`.
std::vector<uint8_t> WrittenStream(const ScratchDir& dir, const Picture& pic,
                                   const std::function<int(std::size_t)>& len) {
  const std::string path = dir.File("w.gif");
  EXPECT_TRUE(gif::WritePicture(path, static_cast<uint16_t>(pic.Width), static_cast<uint16_t>(pic.Height),
                                static_cast<uint8_t>(pic.Bits), pic.Palette.data(), pic.Pixels.data()));
  const auto layout = gif_test::ParseLayout(zoxel::testing::ReadBytes(path));
  return gif_ref::CutBlocks(layout.Data, len);
}

struct CutCase {
  const char* Name;
  std::function<int(std::size_t)> Len;
};

const CutCase kCuts[] = {
    {"AsWritten254", [](std::size_t) { return 254; }},
    {"Ones", [](std::size_t) { return 1; }},
    {"Full255", [](std::size_t) { return 255; }},
    {"Odd", [](std::size_t i) { return static_cast<int>(i % 2 ? 3 : 7); }},
    {"Random", [](std::size_t i) { return static_cast<int>((i * 2654435761u >> 7) % 255 + 1); }},
};

struct PicCase {
  const char* Name;
  Picture (*Make)();
};

const PicCase kPics[] = {
    {"Photo320x200", [] { return gif_test::PhotoLike(320, 200); }},
    {"Noise320x200", [] { return gif_test::Noise(320, 200, 8, 41); }},
    {"Heading640x400", [] { return gif_test::HeadingLike(640, 400); }},
    {"Noise64x64Bits2", [] { return gif_test::Noise(64, 64, 2, 42); }},
    {"Single1x1", [] { return gif_test::Noise(1, 1, 8, 43); }},
    {"Flat320x200",
     [] {
       return Picture{320, 200, 8, gif_test::TestPalette(8), std::vector<uint8_t>(64000, 77)};
     }},
};

class WrittenStreams : public ::testing::TestWithParam<std::tuple<PicCase, CutCase>> {};

TEST_P(WrittenStreams, ReadBackRowByRowAndDoneStopsBehindTheTerminator) {
  const auto& [pc, cut] = GetParam();
  ScratchDir dir;
  const Picture pic = pc.Make();
  const auto blocks = WrittenStream(dir, pic, cut.Len);
  const std::string path = StreamFile(dir, blocks);
  rt::File f;
  f.Open(path);
  gif::LzwCoder lzw;
  gif::FileSource source(f);
  lzw.InitDecoder(static_cast<uint8_t>(pic.Bits), source);
  std::vector<uint8_t> row(static_cast<std::size_t>(pic.Width));
  for (int y = 0; y < pic.Height; ++y) {
    ASSERT_TRUE(lzw.ReadBytes(row.data(), row.size())) << "row " << y;
    ASSERT_TRUE(std::equal(row.begin(), row.end(), pic.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * pic.Width))
        << "row " << y;
  }
  lzw.Done();
  EXPECT_EQ(f.Pos(), blocks.size());
  uint8_t tail[4];
  f.ReadExact(tail, 4);
  EXPECT_TRUE(std::equal(tail, tail + 4, kTail.begin()));
}

INSTANTIATE_TEST_SUITE_P(All, WrittenStreams,
                         ::testing::Combine(::testing::ValuesIn(kPics), ::testing::ValuesIn(kCuts)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

TEST(LzwReader, CallSizesDoNotChangeTheBytes) {
  ScratchDir dir;
  Picture pic = gif_test::PhotoLike(320, 200);
  // The old pictures' layout: 768 palette bytes, then the rows.
  std::vector<uint8_t> all = gif_test::TestPalette(8);
  all.insert(all.end(), pic.Pixels.begin(), pic.Pixels.end());
  Picture joined{static_cast<int>(all.size()), 1, 8, gif_test::TestPalette(8), all};
  const std::string path = StreamFile(dir, WrittenStream(dir, joined, [](std::size_t) { return 254; }));

  struct Sizes {
    const char* Name;
    std::function<std::size_t(std::size_t)> Size;
  } plans[] = {
      {"one call", [&](std::size_t) { return all.size(); }},
      {"palette then rows", [](std::size_t i) { return i == 0 ? std::size_t{768} : std::size_t{320}; }},
      {"single bytes", [](std::size_t) { return std::size_t{1}; }},
      {"varied", [](std::size_t i) { return std::size_t{(i * 7919) % 5000 + 1}; }},
      {"with empty calls", [](std::size_t i) { return i % 3 == 0 ? std::size_t{0} : std::size_t{4097}; }},
  };
  for (const auto& plan : plans) {
    rt::File f;
    f.Open(path);
    gif::LzwCoder lzw;
    gif::FileSource source(f);
    lzw.InitDecoder(8, source);
    std::vector<uint8_t> got;
    for (std::size_t i = 0; got.size() < all.size(); ++i) {
      const std::size_t n = std::min(plan.Size(i), all.size() - got.size());
      std::vector<uint8_t> buf(n);
      ASSERT_TRUE(lzw.ReadBytes(buf.data(), n)) << plan.Name;
      got.insert(got.end(), buf.begin(), buf.end());
    }
    EXPECT_TRUE(got == all) << plan.Name;
    // Past the end code: false, the buffer untouched, and false again.
    uint8_t more[3] = {1, 2, 3};
    EXPECT_FALSE(lzw.ReadBytes(more, 3)) << plan.Name;
    EXPECT_EQ(more[0], 1);
    EXPECT_FALSE(lzw.ReadBytes(more, 1));
    lzw.Done();
    EXPECT_EQ(f.Pos(), f.Size() - kTail.size()) << plan.Name;
  }
}

// Roots only, so that every code after the first adds one entry: the
// decoder's width schedule for code size 8, laid down by hand.
std::vector<Code> RootRun(int count, uint8_t first, std::vector<uint8_t>* expect) {
  std::vector<Code> codes = {{256, 9}};
  int next = 258, bits = 9;
  for (int i = 0; i < count; ++i) {
    const uint8_t v = static_cast<uint8_t>(first + i * 13);
    codes.push_back({v, static_cast<uint8_t>(bits)});
    expect->push_back(v);
    if (i > 0) {  // the first code after the clear code adds no entry
      ++next;
      if (next >= (1 << bits) && bits < 12) ++bits;
    }
  }
  return codes;
}

TEST(LzwReader, WidthGrowsAfterEntry511And2047AndStays12) {
  // 3839 roots add entries 258 to 4095: 9 bits up to the code that adds 511,
  // then 10, 11, and 12 from entry 2047 on. Then the clear code in 12 bits.
  std::vector<uint8_t> expect;
  auto codes = RootRun(3839, 5, &expect);
  EXPECT_EQ(codes[255].Bits, 9);   // the code that adds entry 511
  EXPECT_EQ(codes[256].Bits, 10);  // read one bit wider
  EXPECT_EQ(codes[3839].Bits, 12);
  codes.push_back({256, 12});
  codes.push_back({65, 9});
  codes.push_back({66, 9});
  codes.push_back({257, 9});
  expect.push_back(65);
  expect.push_back(66);

  ScratchDir dir;
  const std::string path = StreamFile(dir, Blocks(codes));
  rt::File f;
  f.Open(path);
  gif::LzwCoder lzw;
  gif::FileSource source(f);
  lzw.InitDecoder(8, source);
  std::vector<uint8_t> got(expect.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(lzw.ReadBytes(&got[i], 1)) << i;
    // Byte i is code i + 1, which adds entry 257 + i (none for the first).
    if (i == 253) {
      EXPECT_EQ(lzw.NextCode, 511);
      EXPECT_EQ(lzw.CodeBits, 9);
    }
    if (i == 254) {
      EXPECT_EQ(lzw.NextCode, 512);
      EXPECT_EQ(lzw.CodeBits, 10);
    }
    if (i == 3838) {
      EXPECT_EQ(lzw.NextCode, 4096);
      EXPECT_EQ(lzw.CodeBits, 12);
    }
  }
  EXPECT_EQ(got, expect);
  uint8_t b = 0;
  EXPECT_FALSE(lzw.ReadBytes(&b, 1));
  EXPECT_TRUE(lzw.Flags & gif::LzwCoder::kEnded);
  lzw.Done();
  EXPECT_EQ(f.Pos(), f.Size() - kTail.size());
}

TEST(LzwReader, CodeAfterAFullDictionaryWithoutClearIsRefused) {
  std::vector<uint8_t> expect;
  auto codes = RootRun(3839, 5, &expect);
  codes.push_back({65, 12});  // no clear code
  codes.push_back({257, 12});
  ScratchDir dir;
  bool ok = true;
  const auto got = Decode(StreamFile(dir, Blocks(codes)), 8, expect.size() + 1, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(std::equal(expect.begin(), expect.end(), got.begin()));
  EXPECT_EQ(got.back(), 0xEE);
}

struct StreamCase {
  const char* Name;
  std::vector<Code> Codes;
  std::vector<uint8_t> Bytes;  // what the stream decodes to before it ends
  bool EndsWithEndCode;        // false: refused
};

// Code size 2 keeps the hand-made streams short: clear 4, end 5, entries from 6.
const StreamCase kStreams[] = {
    {"ClearFirstThenData", {{4, 3}, {1, 3}, {2, 3}, {5, 3}}, {1, 2}, true},
    {"NoClearAtTheStart", {{1, 3}, {2, 3}, {6, 3}, {5, 3}}, {1, 2, 1, 2}, true},
    {"TwoClearsInARow", {{4, 3}, {4, 3}, {3, 3}, {0, 3}, {6, 3}, {5, 3}}, {3, 0, 3, 0}, true},
    {"ManyClears", {{4, 3}, {4, 3}, {4, 3}, {4, 3}, {2, 3}, {5, 3}}, {2}, true},
    {"ClearMidStream", {{4, 3}, {1, 3}, {1, 3}, {4, 3}, {3, 3}, {3, 3}, {5, 3}}, {1, 1, 3, 3}, true},
    // The code NextCode names the entry it defines: previous string + its first byte.
    {"CodeEqualToNextCode", {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}, {1, 1, 1, 1, 1, 1}, true},
    {"NextCodeAfterPair", {{4, 3}, {2, 3}, {3, 3}, {6, 3}, {8, 4}, {5, 4}}, {2, 3, 2, 3, 2, 3, 2}, true},
    // Refused: a code above NextCode.
    {"CodeAboveNextCode", {{4, 3}, {1, 3}, {7, 3}, {5, 3}}, {1}, false},
    // Refused: a first code after a reset that is not a root.
    {"FirstCodeIsNextCode", {{4, 3}, {6, 3}, {5, 3}}, {}, false},
    {"FirstCodeAfterMidResetNotRoot", {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {6, 3}}, {1, 2}, false},
    {"NoClearFirstCodeNotRoot", {{7, 3}}, {}, false},
    {"EndCodeFirst", {{4, 3}, {5, 3}}, {}, true},
};

class HandMade : public ::testing::TestWithParam<StreamCase> {};

TEST_P(HandMade, DecodesOrRefuses) {
  const StreamCase& c = GetParam();
  ScratchDir dir;
  const std::string path = StreamFile(dir, Blocks(c.Codes));
  rt::File f;
  f.Open(path);
  gif::LzwCoder lzw;
  gif::FileSource source(f);
  lzw.InitDecoder(2, source);
  std::vector<uint8_t> got(c.Bytes.size());
  if (!got.empty()) { ASSERT_TRUE(lzw.ReadBytes(got.data(), got.size())); }
  EXPECT_EQ(got, c.Bytes);
  uint8_t more[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_FALSE(lzw.ReadBytes(more, 4));
  EXPECT_EQ(more[0], 0xEE);
  EXPECT_FALSE(lzw.ReadBytes(more, 1));  // and from then on
  EXPECT_EQ(bool(lzw.Flags & gif::LzwCoder::kEnded), c.EndsWithEndCode);
  EXPECT_EQ(bool(lzw.Flags & gif::LzwCoder::kBadCode), !c.EndsWithEndCode);
  lzw.Done();
  EXPECT_EQ(f.Pos(), f.Size() - kTail.size());
}

INSTANTIATE_TEST_SUITE_P(All, HandMade, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LzwReader, FirstCodeAfterResetAddsNoEntrySecondDoes) {
  ScratchDir dir;
  const std::string path = StreamFile(dir, Blocks({{256, 9}, {256, 9}, {10, 9}, {20, 9}, {30, 9}, {258, 9}, {257, 9}}));
  rt::File f;
  f.Open(path);
  gif::LzwCoder lzw;
  gif::FileSource source(f);
  lzw.InitDecoder(8, source);
  EXPECT_EQ(lzw.NextCode, 258);
  uint8_t b = 0;
  ASSERT_TRUE(lzw.ReadBytes(&b, 1));
  EXPECT_EQ(b, 10);
  EXPECT_EQ(lzw.NextCode, 258);
  ASSERT_TRUE(lzw.ReadBytes(&b, 1));
  EXPECT_EQ(b, 20);
  EXPECT_EQ(lzw.NextCode, 259);
  ASSERT_TRUE(lzw.ReadBytes(&b, 1));
  EXPECT_EQ(lzw.NextCode, 260);
  // Entry 258 is the first two strings: 10 then 20.
  uint8_t two[2] = {};
  ASSERT_TRUE(lzw.ReadBytes(two, 2));
  EXPECT_EQ(two[0], 10);
  EXPECT_EQ(two[1], 20);
  lzw.Done();
}

TEST(LzwReader, CodeSpanningTwoSubBlocks) {
  // 9-bit codes in sub-blocks of one byte: every code crosses a boundary.
  ScratchDir dir;
  const std::vector<Code> codes = {{256, 9}, {0x1FF & 0xAB, 9}, {0x55, 9}, {258, 9}, {257, 9}};
  const auto blocks = gif_ref::CutBlocks(gif_ref::PackBits(codes), [](std::size_t) { return 1; });
  bool ok = false;
  const auto got = Decode(StreamFile(dir, blocks), 8, 4, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(got, (std::vector<uint8_t>{0xAB, 0x55, 0xAB, 0x55}));
}

TEST(LzwReader, ReadCodeAcrossBlocksOfEveryLength) {
  // CodeStream alone: 12-bit and 5-bit codes through blocks of 1 to 255 bytes.
  std::mt19937 rng(5);
  std::vector<Code> codes;
  for (int i = 0; i < 3000; ++i) {
    const uint8_t bits = static_cast<uint8_t>(rng() % 16 + 1);
    codes.push_back({static_cast<uint16_t>(rng() & ((1u << bits) - 1)), bits});
  }
  for (int len : {1, 2, 3, 127, 253, 254, 255}) {
    ScratchDir dir;
    const std::string path =
        StreamFile(dir, gif_ref::CutBlocks(gif_ref::PackBits(codes), [len](std::size_t) { return len; }));
    rt::File f;
    f.Open(path);
    gif::CodeStream cs;
    gif::FileSource source(f);
    cs.Init(source);
    for (std::size_t i = 0; i < codes.size(); ++i) {
      uint16_t v = 0;
      ASSERT_TRUE(cs.ReadCode(v, codes[i].Bits)) << len << " " << i;
      ASSERT_EQ(v, codes[i].Value) << len << " " << i;
    }
    // The padding bits, then the terminator.
    uint16_t v = 0;
    while (cs.ReadCode(v, 1)) EXPECT_EQ(v, 0);
    EXPECT_FALSE(cs.ReadCode(v, 1));
    EXPECT_EQ(f.Pos(), f.Size() - kTail.size());
    cs.SkipBlocks();  // the terminator was met: nothing more is skipped
    EXPECT_EQ(f.Pos(), f.Size() - kTail.size());
  }
}

TEST(LzwReader, DonePositionsBehindTheTerminator) {
  // Done right after the palette, half-way through, and after a stream whose
  // terminator came while a code was being read (no end code).
  ScratchDir dir;
  const Picture pic = gif_test::Noise(320, 200, 8, 51);
  const auto blocks = WrittenStream(dir, pic, [](std::size_t) { return 254; });
  const std::string path = StreamFile(dir, blocks);
  for (std::size_t read : {std::size_t{0}, std::size_t{768}, std::size_t{30000}, std::size_t{64000}}) {
    rt::File f;
    f.Open(path);
    gif::LzwCoder lzw;
    gif::FileSource source(f);
    lzw.InitDecoder(8, source);
    std::vector<uint8_t> buf(read + 1);
    if (read > 0) { ASSERT_TRUE(lzw.ReadBytes(buf.data(), read)); }
    lzw.Done();
    EXPECT_EQ(f.Pos(), blocks.size()) << read;
    EXPECT_EQ(lzw.Stack, nullptr);
  }
  {
    // No end code: the data just stops at the terminator.
    std::vector<Code> codes = {{256, 9}, {1, 9}, {2, 9}};
    const std::string p2 = StreamFile(dir, Blocks(codes), "noend");
    rt::File f;
    f.Open(p2);
    gif::LzwCoder lzw;
    gif::FileSource source(f);
    lzw.InitDecoder(8, source);
    uint8_t buf[8] = {};
    EXPECT_FALSE(lzw.ReadBytes(buf, 8));
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[1], 2);
    lzw.Done();
    EXPECT_EQ(f.Pos(), f.Size() - kTail.size());
  }
}

TEST(LzwReader, EndOfFileInsideTheDataIsReadError100) {
  // A stream cut anywhere stops with the run time's read error, no hang;
  // every byte delivered before it is right.
  ScratchDir dir;
  const Picture pic = gif_test::PhotoLike(64, 64);
  const auto blocks = WrittenStream(dir, pic, [](std::size_t) { return 254; });
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{200}, std::size_t{255},
                          std::size_t{256}, blocks.size() / 2, blocks.size() - 1}) {
    std::vector<uint8_t> part(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(cut));
    zoxel::testing::WriteFile(dir.File("cut"), part);
    rt::File f;
    f.Open(dir.File("cut"));
    gif::LzwCoder lzw;
    gif::FileSource source(f);
    lzw.InitDecoder(8, source);
    std::vector<uint8_t> got;
    int code = 0;
    try {
      uint8_t b = 0;
      while (got.size() <= pic.Pixels.size() && lzw.ReadBytes(&b, 1)) got.push_back(b);
      lzw.Done();
    } catch (const rt::RuntimeError& e) { code = e.Code; }
    EXPECT_EQ(code, rt::kReadPastEnd) << cut;
    EXPECT_LE(got.size(), pic.Pixels.size()) << cut;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), pic.Pixels.begin())) << cut;
  }
}

TEST(LzwReader, DoneOnACutStreamIsReadError100) {
  // Done long before the end, the last sub-block claiming more than is left.
  ScratchDir dir;
  const Picture pic = gif_test::Noise(320, 200, 8, 52);
  const auto blocks = WrittenStream(dir, pic, [](std::size_t) { return 254; });
  std::vector<uint8_t> part(blocks.begin(), blocks.begin() + 254 * 20 + 100);
  zoxel::testing::WriteFile(dir.File("cut"), part);
  rt::File f;
  f.Open(dir.File("cut"));
  gif::LzwCoder lzw;
  gif::FileSource source(f);
  lzw.InitDecoder(8, source);
  std::vector<uint8_t> buf(768);
  ASSERT_TRUE(lzw.ReadBytes(buf.data(), buf.size()));
  try {
    lzw.Done();
    ADD_FAILURE() << "Done read past the end of the file without an error";
  } catch (const rt::RuntimeError& e) { EXPECT_EQ(e.Code, rt::kReadPastEnd); }
}

TEST(LzwReader, CodeSizeTooLargeIsRefused) {
  ScratchDir dir;
  const std::string path = StreamFile(dir, Blocks({{4096 - 1, 12}}));
  for (uint8_t size : {12, 13, 255}) {
    bool ok = true;
    Decode(path, size, 1, &ok);
    EXPECT_FALSE(ok) << int(size);
  }
  // Code size 11: clear 2048 in 12 bits, a root, the end code.
  const std::string p11 = StreamFile(dir, Blocks({{2048, 12}, {1500, 12}, {2049, 12}}), "s11");
  bool ok = false;
  rt::File f;
  f.Open(p11);
  gif::LzwCoder lzw;
  gif::FileSource source(f);
  lzw.InitDecoder(11, source);
  uint8_t b = 0;
  EXPECT_TRUE(lzw.ReadBytes(&b, 1));
  EXPECT_EQ(b, 1500 & 0xFF);
  EXPECT_FALSE(lzw.ReadBytes(&b, 1));
  (void)ok;
}

TEST(LzwReader, NotStartedGivesFalse) {
  gif::LzwCoder lzw;
  uint8_t b = 0;
  EXPECT_FALSE(lzw.ReadBytes(&b, 1));
  lzw.Done();
}

}  // namespace

namespace {

// The stream's bytes decoded from memory, in pieces of `piece` bytes; the
// run-time error code met on the way (0 for none).
std::vector<uint8_t> DecodeSpan(const std::vector<uint8_t>& blocks, std::size_t count, std::size_t piece, int& error) {
  gif::LzwCoder lzw;
  gif::NamedBytes source(blocks, "memory");
  lzw.InitDecoder(8, source);
  std::vector<uint8_t> got;
  std::vector<uint8_t> buf(piece);
  error = 0;
  try {
    while (got.size() < count && lzw.ReadBytes(buf.data(), std::min(piece, count - got.size())))
      got.insert(got.end(), buf.begin(),
                 buf.begin() + static_cast<std::ptrdiff_t>(std::min(piece, count - got.size())));
    lzw.Done();
  } catch (const rt::RuntimeError& e) { error = e.Code; }
  return got;
}

}  // namespace

TEST(LzwReader, FromMemoryAsFromTheFile) {
  // The decoder on a span gives the same bytes as on the file, whatever the
  // piece sizes, and a span cut short ends with the same read error 100.
  ScratchDir dir;
  const Picture pic = gif_test::PhotoLike(320, 200);
  const auto blocks = WrittenStream(dir, pic, [](std::size_t i) { return static_cast<int>(i % 255 + 1); });
  for (std::size_t piece : {std::size_t{1}, std::size_t{320}, std::size_t{64000}}) {
    int error = -1;
    EXPECT_EQ(DecodeSpan(blocks, pic.Pixels.size(), piece, error), pic.Pixels) << piece;
    EXPECT_EQ(error, 0) << piece;
  }
  const std::vector<uint8_t> cut(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(blocks.size() / 2));
  int error = 0;
  const auto part = DecodeSpan(cut, pic.Pixels.size(), 320, error);
  EXPECT_EQ(error, rt::kReadPastEnd);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), pic.Pixels.begin()));
}

namespace {

// A whole decode up to `count` bytes: the bytes, how the data ended (the
// Flags that tell it) and where Done left the file.
struct WholeDecode {
  std::vector<uint8_t> Bytes;
  uint8_t Ended = 0;
  uint64_t After = 0;
  bool operator==(const WholeDecode&) const = default;
};

WholeDecode ByteByByte(const std::string& path, uint8_t codeSize, std::size_t count) {
  rt::File f;
  f.Open(path);
  gif::LzwCoder lzw;
  gif::FileSource source(f);
  lzw.InitDecoder(codeSize, source);
  WholeDecode d;
  uint8_t b = 0;
  while (d.Bytes.size() < count && lzw.ReadBytes(&b, 1)) d.Bytes.push_back(b);
  d.Ended = lzw.Flags & (gif::LzwCoder::kEnded | gif::LzwCoder::kOverflow | gif::LzwCoder::kBadCode);
  lzw.Done();
  d.After = f.Pos();
  return d;
}

WholeDecode AllAtOnce(const std::string& path, uint8_t codeSize, std::size_t count) {
  rt::File f;
  f.Open(path);
  gif::LzwCoder lzw;
  gif::FileSource source(f);
  lzw.InitDecoder(codeSize, source);
  std::vector<uint8_t> out(count + gif::LzwCoder::kDecodeSlack, 0xEE);
  WholeDecode d;
  const std::size_t got = lzw.DecodeAll(out.data(), count);
  d.Bytes.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
  d.Ended = lzw.Flags & (gif::LzwCoder::kEnded | gif::LzwCoder::kOverflow | gif::LzwCoder::kBadCode);
  lzw.Done();
  d.After = f.Pos();
  return d;
}

}  // namespace

TEST(LzwReader, DecodeAllGivesWhatReadBytesGives) {
  // Every way a stream can go (the hand-made ones, a full dictionary with
  // and without a clear code, strings of every length, codes across
  // sub-blocks of one byte, a stream without an end code, a picture of
  // code size 1), read to its end and cut at counts inside a string.
  ScratchDir dir;
  struct Case {
    std::string Name, Path;
    uint8_t CodeSize;
    std::size_t Total;  // what the stream holds, about
  };
  std::vector<Case> cases;
  int n = 0;
  auto add = [&](const std::string& name, const std::vector<uint8_t>& blocks, uint8_t codeSize, std::size_t total) {
    cases.push_back({name, StreamFile(dir, blocks, "s" + std::to_string(n++)), codeSize, total});
  };
  for (const StreamCase& c : kStreams) add(c.Name, Blocks(c.Codes), 2, c.Bytes.size());
  std::vector<uint8_t> roots;
  auto full = RootRun(3839, 5, &roots);
  auto overflow = full;
  overflow.push_back({65, 12});
  add("FullThenACode", Blocks(overflow), 8, roots.size());
  auto cleared = full;
  for (const Code c : std::vector<Code>{{256, 12}, {65, 9}, {66, 9}, {259, 9}, {258, 9}, {257, 9}})
    cleared.push_back(c);
  add("FullThenClear", Blocks(cleared), 8, roots.size() + 6);
  full.push_back({257, 12});
  add("FullThenEnd", Blocks(full), 8, roots.size());
  add("NoEndCode", Blocks({{256, 9}, {1, 9}, {2, 9}, {258, 9}}), 8, 4);
  for (const PicCase& pc : kPics) {
    const Picture pic = pc.Make();
    std::vector<uint8_t> all = gif_test::TestPalette(8);
    all.insert(all.end(), pic.Pixels.begin(), pic.Pixels.end());
    const Picture joined{static_cast<int>(all.size()), 1, 8, gif_test::TestPalette(8), all};
    add(std::string(pc.Name) + "_254", WrittenStream(dir, joined, [](std::size_t) { return 254; }), 8, all.size());
    add(std::string(pc.Name) + "_Ones", WrittenStream(dir, joined, [](std::size_t) { return 1; }), 8, all.size());
  }
  // Code size 1, whose first entry already lies beyond the first width.
  const Picture two = gif_test::Noise(33, 17, 1, 10);
  add("Noise33x17Bits1", WrittenStream(dir, two, [](std::size_t) { return 254; }), 1, two.Pixels.size());
  for (const Case& c : cases) {
    for (std::size_t count : {c.Total + 5, c.Total, c.Total / 2 + 1, std::size_t{3}, std::size_t{1}}) {
      EXPECT_EQ(AllAtOnce(c.Path, c.CodeSize, count), ByteByByte(c.Path, c.CodeSize, count))
          << c.Name << ", " << count << " bytes";
    }
  }
}

TEST(LzwReader, BytesInMemoryEndingInsideTheDataEndTheStream) {
  // Plain bytes in memory know no run-time error: running out of them ends
  // the stream as its terminator would, says so in WasCut, and leaves every
  // byte before right.
  ScratchDir dir;
  const Picture pic = gif_test::PhotoLike(320, 200);
  const auto blocks = WrittenStream(dir, pic, [](std::size_t) { return 254; });
  for (const std::size_t cut : {std::size_t{0}, std::size_t{100}, blocks.size() / 2, blocks.size() - 1}) {
    const std::span<const uint8_t> part(blocks.data(), cut);
    for (const bool allAtOnce : {false, true}) {
      gif::LzwCoder lzw;
      lzw.InitDecoder(8, part);
      // One byte more than the picture asked for: the decoder reads on to the cut.
      const std::size_t want = pic.Pixels.size() + 1;
      std::vector<uint8_t> out(want + gif::LzwCoder::kDecodeSlack);
      std::size_t got = 0;
      if (allAtOnce) {
        got = lzw.DecodeAll(out.data(), want);
      } else {
        while (got < want && lzw.ReadBytes(out.data() + got, 1)) ++got;
      }
      EXPECT_TRUE(lzw.Flags & gif::LzwCoder::kEnded) << cut;
      EXPECT_LE(got, pic.Pixels.size()) << cut;
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got), pic.Pixels.begin())) << cut;
      lzw.Done();  // the last cut falls between the end code and the terminator
      EXPECT_TRUE(lzw.WasCut) << cut;
    }
  }
}
