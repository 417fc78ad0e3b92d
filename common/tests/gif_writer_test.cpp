// The GIF writer: byte-exact files, checked against the literal rules of the
// code stream and read back by giflib.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "common/tests/gif_reference.h"
#include "common/tests/gif_test_util.h"
#include "platform/gif_file.h"
#include "platform/output_set.h"

namespace {

using gif_test::Picture;
using zoxel::testing::ScratchDir;

// Writes a picture through GifFile, row by row, as the callers do.
void WriteGif(gif::GifFile& g, const std::string& path, const Picture& pic) {
  ASSERT_TRUE(g.Create(path, static_cast<uint16_t>(pic.Width), static_cast<uint16_t>(pic.Height),
                       static_cast<uint8_t>(pic.Bits), true));
  g.SetPalette(pic.Palette.data());
  ASSERT_TRUE(g.Ok);
  g.StartImage();
  ASSERT_TRUE(g.Ok);
  for (int y = 0; y < pic.Height; ++y) g.WriteRow(pic.Pixels.data() + static_cast<std::size_t>(y) * pic.Width);
  g.EndImage();
  g.Done();
  ASSERT_TRUE(g.Ok);
}

// The file as written, as the literal rules give it, and as giflib reads it.
void ExpectExactAndReadable(const std::string& path, const Picture& pic) {
  const auto bytes = zoxel::testing::ReadBytes(path);
  const auto expected = gif_ref::GifBytes(pic.Width, pic.Height, pic.Bits, pic.Palette.data(), pic.Pixels.data());
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(bytes == expected);

  const auto seen = gif_test::ReadWithGiflib(path);
  ASSERT_TRUE(seen.Ok) << seen.Error;
  EXPECT_EQ(seen.Width, pic.Width);
  EXPECT_EQ(seen.Height, pic.Height);
  EXPECT_EQ(seen.ImageCount, 1);
  EXPECT_EQ(seen.ColorCount, 1 << pic.Bits);
  EXPECT_TRUE(seen.Palette == pic.Palette);
  std::vector<uint8_t> masked = pic.Pixels;
  for (auto& p : masked) p &= static_cast<uint8_t>((1 << pic.Bits) - 1);
  ASSERT_EQ(seen.Pixels.size(), masked.size());
  EXPECT_TRUE(seen.Pixels == masked);
}

struct PictureCase {
  const char* Name;
  Picture (*Make)();
};

const PictureCase kPictures[] = {
    {"Heading640x400Bits4", [] { return gif_test::HeadingLike(640, 400); }},
    {"Heading640x16Bits4", [] { return gif_test::HeadingLike(640, 16); }},
    {"Photo320x200Bits8", [] { return gif_test::PhotoLike(320, 200); }},
    {"Noise320x200Bits8", [] { return gif_test::Noise(320, 200, 8, 7); }},
    {"Noise640x400Bits4", [] { return gif_test::Noise(640, 400, 4, 8); }},
    {"Noise97x31Bits2", [] { return gif_test::Noise(97, 31, 2, 9); }},
    {"Noise33x17Bits1", [] { return gif_test::Noise(33, 17, 1, 10); }},
    {"Single1x1Bits8", [] { return gif_test::Noise(1, 1, 8, 11); }},
    {"Single1x1Bits4", [] { return gif_test::Noise(1, 1, 4, 12); }},
    {"Column1x300Bits8", [] { return gif_test::Noise(1, 300, 8, 13); }},
    {"FlatRow640x1Bits4",
     [] {
       return Picture{640, 1, 4, gif_test::TestPalette(4), std::vector<uint8_t>(640, 5)};
     }},
    {"Flat320x200Bits8",
     [] {
       return Picture{320, 200, 8, gif_test::TestPalette(8), std::vector<uint8_t>(64000, 200)};
     }},
};

class GifPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(GifPictures, ExactBytesAndGiflibSeesEveryPixel) {
  ScratchDir dir;
  const Picture pic = GetParam().Make();
  if (pic.Bits == 1) GTEST_SKIP() << "code size 1 is outside GIF; giflib refuses it";
  auto g = std::make_unique<gif::GifFile>();
  WriteGif(*g, dir.File("pic.gif"), pic);
  ExpectExactAndReadable(dir.File("pic.gif"), pic);
}

TEST_P(GifPictures, ExactBytesEvenOutsideGif) {
  // Bits 1 is written unchanged as code size 1; only the literal rules judge it.
  ScratchDir dir;
  const Picture pic = GetParam().Make();
  auto g = std::make_unique<gif::GifFile>();
  WriteGif(*g, dir.File("pic.gif"), pic);
  EXPECT_TRUE(zoxel::testing::ReadBytes(dir.File("pic.gif")) ==
              gif_ref::GifBytes(pic.Width, pic.Height, pic.Bits, pic.Palette.data(), pic.Pixels.data()));
}

INSTANTIATE_TEST_SUITE_P(All, GifPictures, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(GifWriter, HeadingHeaderBytes) {
  ScratchDir dir;
  const Picture pic = gif_test::HeadingLike(640, 48);
  gif::GifFile g;
  ASSERT_TRUE(g.Create(dir.File("h.gif"), 640, 48, 4, true));
  EXPECT_EQ(g.Screen[4], 0x30);  // before the palette: resolution only
  EXPECT_EQ(g.GlobalCount, 0);
  g.SetPalette(pic.Palette.data());
  EXPECT_EQ(g.Screen[4], 0xB3);
  EXPECT_EQ(g.GlobalCount, 16);
  g.StartImage();
  for (int y = 0; y < 48; ++y) g.WriteRow(pic.Pixels.data() + y * 640);
  g.EndImage();
  g.Done();
  const auto f = zoxel::testing::ReadBytes(dir.File("h.gif"));
  const uint8_t head[] = {'G', 'I', 'F', '8', '7', 'a', 0x80, 0x02, 48, 0, 0xB3, 0, 0};
  ASSERT_GE(f.size(), 13u + 48 + 11);
  EXPECT_EQ(std::memcmp(f.data(), head, sizeof head), 0);
  EXPECT_EQ(std::memcmp(f.data() + 13, pic.Palette.data(), 48), 0);
  const uint8_t image[] = {',', 0, 0, 0, 0, 0x80, 0x02, 48, 0, 0, 4};
  EXPECT_EQ(std::memcmp(f.data() + 13 + 48, image, sizeof image), 0);
  // The first code: the clear code 16 in 5 bits.
  EXPECT_EQ(f[13 + 48 + 11 + 1] & 0x1F, 16);
  EXPECT_EQ(f.back(), ';');
}

TEST(GifWriter, PhotoHeaderBytes) {
  ScratchDir dir;
  const Picture pic = gif_test::PhotoLike(320, 200);
  gif::GifFile g;
  ASSERT_TRUE(g.Create(dir.File("p.gif"), 320, 200, 8, false));
  EXPECT_EQ(g.Screen[4], 0x70);
  g.SetPalette(pic.Palette.data());
  EXPECT_EQ(g.Screen[4], 0xF7);
  g.StartImage();
  for (int y = 0; y < 200; ++y) g.WriteRow(pic.Pixels.data() + y * 320);
  g.EndImage();
  g.Done();
  const auto f = zoxel::testing::ReadBytes(dir.File("p.gif"));
  EXPECT_EQ(f[10], 0xF7);
  EXPECT_EQ(std::memcmp(f.data() + 13, pic.Palette.data(), 768), 0);
  EXPECT_EQ(f[13 + 768], ',');
  EXPECT_EQ(f[13 + 768 + 10], 8);
  // The clear code 256 in 9 bits.
  const auto layout = gif_test::ParseLayout(f);
  EXPECT_EQ(layout.Data[0] | (layout.Data[1] & 1) << 8, 256);
}

TEST(GifWriter, SinglePixelCodesAsClearValueEnd) {
  // Table: bits, value, expected code stream bytes.
  struct Case {
    uint8_t Bits, Value;
    std::vector<uint8_t> Data;
  } cases[] = {
      // 256, 0xAB, 257 in 9 bits each: 27 bits.
      {8, 0xAB, {0x00, 0x57, 0x05, 0x04}},
      // 16, 7, 17 in 5 bits each: 15 bits.
      {4, 7, {0xF0, 0x44}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const auto pal = gif_test::TestPalette(c.Bits);
    ASSERT_TRUE(gif::WritePicture(dir.File("one.gif"), 1, 1, c.Bits, pal.data(), &c.Value));
    const auto f = zoxel::testing::ReadBytes(dir.File("one.gif"));
    const auto layout = gif_test::ParseLayout(f);
    EXPECT_EQ(layout.CodeSize, c.Bits);
    EXPECT_TRUE(layout.Data == c.Data) << int(c.Bits);
    EXPECT_EQ(layout.BlockLengths, (std::vector<int>{static_cast<int>(c.Data.size()), 0}));
    EXPECT_EQ(layout.TrailerPos, f.size() - 1);
    const auto seen = gif_test::ReadWithGiflib(dir.File("one.gif"));
    ASSERT_TRUE(seen.Ok) << seen.Error;
    EXPECT_EQ(seen.Pixels, std::vector<uint8_t>{c.Value});
  }
}

TEST(GifWriter, DictionaryFullWritesCodeThenClearIn12Bits) {
  const Picture pic = gif_test::Noise(320, 200, 8, 21);
  const auto codes = gif_ref::EncodeCodes(pic.Pixels.data(), pic.Pixels.size(), 8);
  // Find the first clear code after the start: it follows a 12-bit data code
  // and is itself 12 bits; the code after it is 9 bits wide again.
  std::size_t i = 1;
  while (i < codes.size() && codes[i].Value != 256) ++i;
  ASSERT_LT(i + 1, codes.size());
  EXPECT_EQ(codes[i].Bits, 12);
  EXPECT_EQ(codes[i - 1].Bits, 12);
  EXPECT_EQ(codes[i + 1].Bits, 9);
  // 4096 - 258 entries were added before it: one per data code but the last.
  EXPECT_EQ(i - 1, 4096u - 258 + 1);

  ScratchDir dir;
  gif::GifFile g;
  WriteGif(g, dir.File("n.gif"), pic);
  ExpectExactAndReadable(dir.File("n.gif"), pic);
}

TEST(GifWriter, EndCodeKeepsTheWidthOfTheLastCode) {
  // Find a length of noise after which NextCode is exactly 512 or 1024 with
  // the width not yet grown: the end code then still takes 9 (or 10) bits.
  const Picture pic = gif_test::Noise(2000, 1, 8, 5);
  int found = 0;
  for (std::size_t n = 2; n < pic.Pixels.size() && found < 2; ++n) {
    ScratchDir dir;
    rt::File file;
    file.Create(dir.File("raw"));
    gif::LzwCoder lzw;
    gif::FileSink sink(file);
    lzw.InitEncoder(8, sink);
    lzw.EncodeBytes(pic.Pixels.data(), n);
    if (lzw.NextCode != (1u << lzw.CodeBits)) continue;
    const uint8_t width = lzw.CodeBits;
    lzw.Finish();
    lzw.Flush();
    file.Close();
    const auto codes = gif_ref::EncodeCodes(pic.Pixels.data(), n, 8);
    EXPECT_EQ(codes.back(), (gif_ref::Code{257, width}));
    const auto raw = zoxel::testing::ReadBytes(dir.File("raw"));
    EXPECT_TRUE(raw == gif_ref::SubBlocks(gif_ref::PackBits(codes)));
    // giflib still reads such a file.
    std::vector<uint8_t> pixels(pic.Pixels.begin(), pic.Pixels.begin() + static_cast<std::ptrdiff_t>(n));
    Picture p{static_cast<int>(n), 1, 8, gif_test::TestPalette(8), pixels};
    ASSERT_TRUE(gif::WritePicture(dir.File("e.gif"), static_cast<uint16_t>(n), 1, 8, p.Palette.data(), pixels.data()));
    ExpectExactAndReadable(dir.File("e.gif"), p);
    ++found;
  }
  EXPECT_EQ(found, 2);
}

TEST(GifWriter, SubBlocksAre254ThenTheRestThenZero) {
  ScratchDir dir;
  const Picture pic = gif_test::Noise(320, 200, 8, 3);
  ASSERT_TRUE(gif::WritePicture(dir.File("b.gif"), 320, 200, 8, pic.Palette.data(), pic.Pixels.data()));
  const auto layout = gif_test::ParseLayout(zoxel::testing::ReadBytes(dir.File("b.gif")));
  const auto& len = layout.BlockLengths;
  ASSERT_GE(len.size(), 3u);
  for (std::size_t i = 0; i + 2 < len.size(); ++i) EXPECT_EQ(len[i], 254) << i;
  EXPECT_GE(len[len.size() - 2], 1);
  EXPECT_LE(len[len.size() - 2], 254);
  EXPECT_EQ(len.back(), 0);
}

TEST(GifWriter, ValuesAboveTheBitsCountByTheirLowBits) {
  ScratchDir dir;
  std::vector<uint8_t> pixels = {0x13, 0xF2, 0x0F, 0x10, 0xFF, 0x01};
  const auto pal = gif_test::TestPalette(4);
  ASSERT_TRUE(gif::WritePicture(dir.File("v.gif"), 3, 2, 4, pal.data(), pixels.data()));
  const auto seen = gif_test::ReadWithGiflib(dir.File("v.gif"));
  ASSERT_TRUE(seen.Ok) << seen.Error;
  EXPECT_EQ(seen.Pixels, (std::vector<uint8_t>{3, 2, 15, 0, 15, 1}));
}

// A picture of a long name is written under that name: a PATH of 85
// characters, and a name far beyond it.
TEST(GifWriter, ALongNameIsNeverCut) {
  ScratchDir dir;
  const std::string folder = dir.path().string() + "/" + std::string(85 - dir.path().string().size() - 1, 'p');
  ASSERT_EQ(folder.size(), 85u);
  std::filesystem::create_directory(folder);
  const auto pal = gif_test::TestPalette(4);
  const uint8_t px = 1;
  for (const std::string& name : {folder + "/DLOUHY1.gif", folder + "/" + std::string(200, 'n') + ".gif"}) {
    gif::GifFile g;
    ASSERT_TRUE(g.Create(name, 1, 1, 4, true));
    EXPECT_EQ(g.FileName, name);
    g.SetPalette(pal.data());
    g.StartImage();
    g.WriteRow(&px);
    g.EndImage();
    g.Done();
    EXPECT_TRUE(g.Ok);
    EXPECT_TRUE(gif_test::ReadWithGiflib(name).Ok);
  }
  // Nothing landed beside the folder under a cut name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(GifWriter, APictureOfAnOutputSetAppearsAtCommitOrNotAtAll) {
  ScratchDir dir;
  const std::string name = dir.File("DLOUHY1.gif");
  zoxel::testing::WriteFile(name, {'o', 'l', 'd'});
  const auto pal = gif_test::TestPalette(4);
  const uint8_t px[2] = {1, 2};
  for (bool commit : {false, true}) {
    rt::OutputSet set;
    gif::GifFile g;
    ASSERT_TRUE(g.Create(std::move(set.Add(name)), name, 2, 1, 4));
    g.SetPalette(pal.data());
    g.StartImage();
    g.WriteRow(px);
    g.EndImage();
    g.Done();
    ASSERT_TRUE(g.Ok);
    EXPECT_EQ(zoxel::testing::ReadBytes(name), (std::vector<uint8_t>{'o', 'l', 'd'}));
    if (commit) set.Commit();
  }
  const auto seen = gif_test::ReadWithGiflib(name);
  ASSERT_TRUE(seen.Ok) << seen.Error;
  EXPECT_EQ(seen.Pixels, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(GifWriter, OverwriteFalseKeepsAnExistingFile) {
  ScratchDir dir;
  const std::string path = dir.File("keep.gif");
  const std::vector<uint8_t> before = {'o', 'l', 'd', 0, 1, 2};
  zoxel::testing::WriteFile(path, before);
  gif::GifFile g;
  EXPECT_FALSE(g.Create(path, 10, 10, 8, false));
  EXPECT_FALSE(g.Ok);
  EXPECT_EQ(zoxel::testing::ReadBytes(path), before);
  g.Done();  // closes nothing, reports it
  EXPECT_FALSE(g.Ok);
  EXPECT_EQ(zoxel::testing::ReadBytes(path), before);

  // With Overwrite true the file is replaced.
  const auto pal = gif_test::TestPalette(8);
  const uint8_t px = 9;
  EXPECT_TRUE(gif::WritePicture(path, 1, 1, 8, pal.data(), &px, true));
  EXPECT_TRUE(gif_test::ReadWithGiflib(path).Ok);
  // And Overwrite false on a new name creates it.
  EXPECT_TRUE(gif::WritePicture(dir.File("new.gif"), 1, 1, 8, pal.data(), &px, false));
}

TEST(GifWriter, CreateFailsWhereNoFileCanBe) {
  ScratchDir dir;
  gif::GifFile g;
  EXPECT_FALSE(g.Create(dir.File("no/such/folder.gif"), 4, 4, 8, true));
  EXPECT_FALSE(g.Ok);
  EXPECT_FALSE(g.Create(dir.path().string(), 4, 4, 8, true));  // a folder
  EXPECT_FALSE(g.Create(dir.File("bits0.gif"), 4, 4, 0, true));
  EXPECT_FALSE(g.Create(dir.File("bits9.gif"), 4, 4, 9, true));
  EXPECT_FALSE(std::filesystem::exists(dir.File("bits9.gif")));
}

TEST(GifWriter, CallerIgnoringAFailedCreateGetsFileNotOpen) {
  // The heading pictures do not look at Create's result: the first picture
  // data then stops the program with the run time's "file not open".
  ScratchDir dir;
  gif::GifFile g;
  EXPECT_FALSE(g.Create(dir.File("none/x.gif"), 640, 16, 4, true));
  const auto pal = gif_test::TestPalette(4);
  g.SetPalette(pal.data());
  EXPECT_FALSE(g.Ok);
  g.StartImage();
  EXPECT_FALSE(g.Ok);
  std::vector<uint8_t> row(640, 1);
  try {
    g.WriteRow(row.data());
    FAIL() << "no run-time error";
  } catch (const rt::RuntimeError& e) { EXPECT_EQ(e.Code, rt::kFileNotOpen); }
}

TEST(GifWriter, HeaderWriteFailureFailsCreateAndRemovesTheFile) {
  ScratchDir dir;
  gif::GifFile g;
  rt::faults::Reset();
  rt::faults::FailWriteAt(2);  // the screen descriptor
  EXPECT_FALSE(g.Create(dir.File("w.gif"), 4, 4, 8, true));
  rt::faults::Reset();
  EXPECT_FALSE(g.Ok);
  EXPECT_FALSE(std::filesystem::exists(dir.File("w.gif")));
}

TEST(GifWriter, PaletteAndImageStartReportIoErrorsThroughOk) {
  ScratchDir dir;
  const auto pal = gif_test::TestPalette(8);
  {
    gif::GifFile g;
    ASSERT_TRUE(g.Create(dir.File("p.gif"), 4, 4, 8, true));
    rt::faults::FailWriteAt(2);  // the colour table
    g.SetPalette(pal.data());
    rt::faults::Reset();
    EXPECT_FALSE(g.Ok);
  }
  for (int nth : {1, 2}) {  // the image descriptor, the code size byte
    gif::GifFile g;
    ASSERT_TRUE(g.Create(dir.File("s.gif"), 4, 4, 8, true));
    g.SetPalette(pal.data());
    ASSERT_TRUE(g.Ok);
    rt::faults::FailWriteAt(nth);
    g.StartImage();
    rt::faults::Reset();
    EXPECT_FALSE(g.Ok);
    // The encoder has not started: no rows may follow.
    const uint8_t row[4] = {};
    EXPECT_THROW(g.WriteRow(row), rt::RuntimeError);
  }
}

TEST(GifWriter, SubBlockWriteFailureIsDiskWriteError) {
  ScratchDir dir;
  const Picture pic = gif_test::Noise(320, 200, 8, 4);
  gif::GifFile g;
  ASSERT_TRUE(g.Create(dir.File("d.gif"), 320, 200, 8, true));
  g.SetPalette(pic.Palette.data());
  g.StartImage();
  ASSERT_TRUE(g.Ok);
  rt::faults::FailWriteAt(2);  // the second sub-block
  try {
    for (int y = 0; y < 200; ++y) g.WriteRow(pic.Pixels.data() + y * 320);
    g.EndImage();
    rt::faults::Reset();
    FAIL() << "no run-time error";
  } catch (const rt::RuntimeError& e) {
    rt::faults::Reset();
    EXPECT_EQ(e.Code, rt::kDiskWriteError);
  }
}

TEST(GifWriter, EndImageLeavesTheWholeDataInTheFile) {
  // Sub-blocks are written in batches: by the end of EndImage the last data
  // sub-block and the empty terminator are in the file, the trailer follows.
  ScratchDir dir;
  const Picture pic = gif_test::Noise(100, 10, 8, 6);
  gif::GifFile g;
  ASSERT_TRUE(g.Create(dir.File("t.gif"), 100, 10, 8, true));
  g.SetPalette(pic.Palette.data());
  g.StartImage();
  for (int y = 0; y < 10; ++y) g.WriteRow(pic.Pixels.data() + y * 100);
  g.EndImage();
  const auto beforeDone = zoxel::testing::ReadBytes(dir.File("t.gif"));
  g.Done();
  EXPECT_TRUE(g.Ok);
  const auto whole = zoxel::testing::ReadBytes(dir.File("t.gif"));
  ASSERT_EQ(beforeDone.size() + 1, whole.size());
  EXPECT_TRUE(std::equal(beforeDone.begin(), beforeDone.end(), whole.begin()));
  const auto layout = gif_test::ParseLayout(whole);
  EXPECT_EQ(layout.BlockLengths.back(), 0);
  EXPECT_GT(layout.BlockLengths[layout.BlockLengths.size() - 2], 0);
}

TEST(GifWriter, OneObjectWritesManyFilesAlike) {
  // As a static writer object is used for one picture after another, with
  // other sizes and code sizes between: each file as if from a fresh object.
  ScratchDir dir;
  gif::GifFile g;
  const Picture pics[] = {gif_test::Noise(320, 200, 8, 31), gif_test::HeadingLike(640, 64),
                          gif_test::PhotoLike(200, 100), gif_test::Noise(64, 64, 2, 32),
                          gif_test::Noise(320, 200, 8, 33)};
  int n = 0;
  for (const Picture& pic : pics) {
    std::string name = "m";
    name += std::to_string(n++);
    name += ".gif";
    const std::string path = dir.File(name);
    WriteGif(g, path, pic);
    ExpectExactAndReadable(path, pic);
  }
}

TEST(GifWriter, SignatureConstantHoldsBoth) {
  EXPECT_EQ(gif::kSignatures, "GIF87aGIF89a");
  EXPECT_EQ(gif::kSignatures.size(), 12u);
}

}  // namespace

TEST(GifWriter, EncodedInMemoryThenWrittenIsTheSameFileAndTheSameWrites) {
  // A picture encoded into memory and put in with WriteEncoded gives the file
  // the rows would have given, in the same number of writes, and a full disk
  // at any of those writes is the same run-time error 101.
  ScratchDir dir;
  const Picture pic = gif_test::PhotoLike(320, 200);
  const auto write = [&](const std::string& name, bool inMemory) {
    gif::GifFile g;
    EXPECT_TRUE(g.Create(name, 320, 200, 8, true));
    g.SetPalette(pic.Palette.data());
    g.StartImage();
    if (inMemory) {
      gif::EncodedStream stream;
      gif::LzwCoder coder;
      coder.InitEncoder(8, stream);
      coder.EncodeBytes(pic.Pixels.data(), pic.Pixels.size());
      coder.Finish();
      coder.Flush();
      g.WriteEncoded(stream);
    } else {
      for (int y = 0; y < 200; ++y) g.WriteRow(pic.Pixels.data() + y * 320);
      g.EndImage();
    }
    g.Done();
  };
  rt::faults::Reset();
  write(dir.File("rows.gif"), false);
  const long rowWrites = rt::faults::WritesSoFar();
  rt::faults::Reset();
  write(dir.File("memory.gif"), true);
  EXPECT_EQ(rt::faults::WritesSoFar(), rowWrites);
  EXPECT_EQ(zoxel::testing::ReadBytes(dir.File("memory.gif")), zoxel::testing::ReadBytes(dir.File("rows.gif")));
  int fullDisks = 0;
  for (long nth = 4; nth <= rowWrites - 1; ++nth) {
    int codes[2] = {0, 0};
    for (int inMemory = 0; inMemory < 2; ++inMemory) {
      rt::faults::Reset();
      rt::faults::FailWriteAt(nth);
      try {
        write(dir.File("fail.gif"), inMemory == 1);
      } catch (const rt::RuntimeError& e) { codes[inMemory] = e.Code; }
    }
    EXPECT_EQ(codes[0], codes[1]) << "write " << nth;
    fullDisks += codes[1] == rt::kDiskWriteError;
  }
  EXPECT_GT(fullDisks, 0);
  rt::faults::Reset();
}

TEST(GifWriter, AFileMadeInMemoryHasTheFilesBytes) {
  // Rows or a stream encoded beforehand, for every kind of picture: the
  // bytes in memory are those of the file.
  ScratchDir dir;
  for (const auto& pc : kPictures) {
    const Picture pic = pc.Make();
    const auto w = static_cast<uint16_t>(pic.Width), h = static_cast<uint16_t>(pic.Height);
    const auto bits = static_cast<uint8_t>(pic.Bits);
    ASSERT_TRUE(gif::WritePicture(dir.File("file.gif"), w, h, bits, pic.Palette.data(), pic.Pixels.data()));
    const std::vector<uint8_t> file = zoxel::testing::ReadBytes(dir.File("file.gif"));
    for (const bool encodedBefore : {false, true}) {
      gif::EncodedStream memory;
      memory.Bytes = {1, 2, 3};  // emptied by Create
      gif::GifFile g;
      ASSERT_TRUE(g.Create(memory, w, h, bits));
      g.SetPalette(pic.Palette.data());
      g.StartImage();
      ASSERT_TRUE(g.Ok);
      if (encodedBefore) {
        gif::EncodedStream stream;
        gif::LzwCoder coder;
        coder.InitEncoder(bits, stream);
        coder.EncodeBytes(pic.Pixels.data(), pic.Pixels.size());
        coder.Finish();
        coder.Flush();
        g.WriteEncoded(stream);
      } else {
        for (int y = 0; y < pic.Height; ++y) g.WriteRow(pic.Pixels.data() + y * pic.Width);
        g.EndImage();
      }
      g.Done();
      EXPECT_TRUE(g.Ok);
      EXPECT_EQ(memory.Bytes, file) << pc.Name << (encodedBefore ? ", encoded before" : ", rows");
    }
  }
}

namespace {

// A sink of the caller's own in memory: it takes at most `most` bytes a
// write, the `failAt`-th write (from 1) takes nothing, and it neither
// throws nor stops the work when data is lost.
struct ShortSink : gif::Sink {
  std::vector<uint8_t> Bytes;
  std::size_t At = 0, Most = 1, Writes = 0, FailAt = 0;
  int Losses = 0;
  bool Closed = false;
  std::size_t Write(const uint8_t* b, std::size_t n) override {
    if (++Writes == FailAt) return 0;
    n = std::min(n, Most);
    if (Bytes.size() < At + n) Bytes.resize(At + n);
    std::memcpy(Bytes.data() + At, b, n);
    At += n;
    return n;
  }
  bool Seek(uint64_t pos) override {
    At = static_cast<std::size_t>(pos);
    return true;
  }
  bool Close() override { return Closed = true; }
  void Lost(std::string_view) override { ++Losses; }
};

// The picture written row by row or from a stream encoded before, as
// WritePicture does: true when every step went well.
bool WriteInto(gif::GifWriter& g, gif::Sink& sink, const Picture& pic, bool encodedBefore) {
  const auto w = static_cast<uint16_t>(pic.Width);
  if (!g.Create(sink, w, static_cast<uint16_t>(pic.Height), static_cast<uint8_t>(pic.Bits))) return false;
  g.SetPalette(pic.Palette.data());
  if (g.Ok) g.StartImage();
  if (!g.Ok) {
    g.Done();
    return false;
  }
  if (encodedBefore) {
    gif::EncodedStream stream;
    gif::LzwCoder coder;
    coder.InitEncoder(static_cast<uint8_t>(pic.Bits), stream);
    coder.EncodeBytes(pic.Pixels.data(), pic.Pixels.size());
    coder.Finish();
    coder.Flush();
    g.WriteEncoded(stream);
  } else {
    for (int y = 0; y < pic.Height; ++y) g.WriteRow(pic.Pixels.data() + static_cast<std::size_t>(y) * w);
    g.EndImage();
  }
  g.Done();
  return g.Ok;
}

}  // namespace

TEST(GifWriter, ASinkTakingPartOfEachWriteGetsTheRestHandedOverAgain) {
  // Headers and sub-blocks alike: whatever a write takes, the rest follows,
  // and the file is the one a whole-write sink gets.
  const Picture pic = gif_test::PhotoLike(320, 200);
  const auto want = gif_ref::GifBytes(pic.Width, pic.Height, pic.Bits, pic.Palette.data(), pic.Pixels.data());
  for (const std::size_t most : {std::size_t{1}, std::size_t{5}, std::size_t{4096}, std::size_t{1} << 20}) {
    for (const bool encodedBefore : {false, true}) {
      ShortSink sink;
      sink.Most = most;
      gif::GifWriter g;
      EXPECT_TRUE(WriteInto(g, sink, pic, encodedBefore)) << most;
      EXPECT_TRUE(sink.Closed);
      EXPECT_EQ(sink.Losses, 0);
      EXPECT_TRUE(sink.Bytes == want) << most << (encodedBefore ? ", encoded before" : ", rows");
    }
  }
}

TEST(GifWriter, ASinkThatGoesOnAfterALostWriteGetsNothingMoreOfTheData) {
  // A sink that does not stop the work hears of the loss once; the rest of
  // the code stream and the trailer stay out, and Done says the picture
  // failed. A failed header write fails Create or Ok.
  const Picture pic = gif_test::Noise(320, 200, 8, 21);
  ShortSink whole;
  whole.Most = SIZE_MAX;
  gif::GifWriter g;
  ASSERT_TRUE(WriteInto(g, whole, pic, false));
  const std::size_t writes = whole.Writes;
  ASSERT_GT(writes, 6u);
  for (std::size_t failAt = 1; failAt <= writes; ++failAt) {
    for (const bool encodedBefore : {false, true}) {
      ShortSink sink;
      sink.Most = SIZE_MAX;
      sink.FailAt = failAt;
      EXPECT_FALSE(WriteInto(g, sink, pic, encodedBefore)) << failAt;
      const bool inData = failAt > 6 && failAt < writes;  // after the code size byte, before the trailer
      EXPECT_EQ(sink.Losses, inData ? 1 : 0) << failAt;
      if (inData) { EXPECT_EQ(sink.Writes, failAt) << failAt; }
    }
  }
}
