// Picture ripping: names from the article's lines, offsets from the picture
// sections, the end found by walking GIF blocks, and the names that are
// skipped.
#include "zox2htm/rip_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "common/gif.h"
#include "common/palette.h"
#include "platform/runtime.h"
#include "zox2htm/tests/gif_peer.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

using testing::Article;
using testing::Lines;
using testing::ReadFile;
using testing::ReadWithGiflib;
using testing::ScratchDir;
using testing::WriteFile;

const std::string kFiller = "ZoxPic";  // what the issue converter stores over a signature

// A picture written by our GIF writer: w x h pixels of a pattern seeded by `seed`.
std::string MakeGif(int w, int h, int seed, std::vector<uint8_t>* pixelsOut = nullptr) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(w) * h);
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    x = x * 1103515245u + 12345u;
    pixels[i] = static_cast<uint8_t>((i / 7 + seed) % 16 == 0 ? (x >> 16) & 0xFF : (i % w + seed) & 0xFF);
  }
  std::array<uint8_t, 768> pal{};
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i * 7 + seed);
  EXPECT_TRUE(gif::WritePicture("tmp.gif", static_cast<uint16_t>(w), static_cast<uint16_t>(h), 8, pal.data(),
                                pixels.data()));
  std::string bytes = ReadFile("tmp.gif");
  std::filesystem::remove("tmp.gif");
  if (pixelsOut) *pixelsOut = pixels;
  return bytes;
}

// As the issue converter stores a picture: the signature replaced by filler.
std::string Stored(const std::string& gifBytes) { return kFiller + gifBytes.substr(6); }

std::vector<std::string> Section(const std::string& name, int64_t offset) {
  return {"$" + name, "$PIC", std::to_string(offset)};
}

class RipPicturesTest : public ::testing::Test {
 protected:
  RipPicturesTest() {
    s.SourceName = "src.txt";
    s.DataName = "data.dat";
    s.CurrentId = "$A";
    console.WriteLn = [this](std::string_view l) { lines.emplace_back(l); };
    console.Pause = [] {};
  }
  void Source(const std::vector<std::string>& body, const std::vector<std::string>& sections) {
    WriteFile("src.txt", Article("$A", body) + Lines(sections));
  }

  ScratchDir dir;
  State s;
  ExportConsole console;
  std::vector<std::string> lines;
};

TEST_F(RipPicturesTest, CopiesFromStartToTheNextSectionsOffset) {
  std::string data(5000, 'd');
  for (int i = 0; i < 5000; ++i) data[i] = static_cast<char>(i * 13);
  WriteFile("data.dat", data);
  std::vector<std::string> sections = Section("pic.gif", 1000);
  for (const std::string& l : Section("next.gif", 3000)) sections.push_back(l);
  Source({"", "  ~Picture~[pic.gif]"}, sections);
  RipPictures(s, console);
  EXPECT_EQ(lines, (std::vector<std::string>{" Ripping 1 pictures...", "pic.gif"}));
  EXPECT_EQ(ReadFile("pic.gif"), "GIF87a" + data.substr(1006, 1994));
}

TEST_F(RipPicturesTest, WalksTheGifBlocksWhereNoEndOffsetIsGiven) {
  std::vector<uint8_t> p1, p2, p3;
  const std::string g1 = MakeGif(40, 30, 1, &p1), g2 = MakeGif(17, 5, 2, &p2), g3 = MakeGif(64, 64, 3, &p3);
  const int64_t o2 = static_cast<int64_t>(g1.size()), o3 = o2 + static_cast<int64_t>(g2.size()) + 10;
  WriteFile("data.dat", Stored(g1) + Stored(g2) + std::string(10, 'x') + Stored(g3) + "trailing bytes");
  std::vector<std::string> sections;
  for (auto& [name, off] : std::vector<std::pair<std::string, int64_t>>{{"one.gif", 0}, {"two.gif", o2}, {"three.gif", o3}})
    for (const std::string& l : Section(name, off)) sections.push_back(l);
  // one: an end offset that is not above the start; two: ends where three
  // starts; three: the last section, followed by an article.
  sections[5] = "0";
  sections.insert(sections.end(), {"$NEXT", "7000", "$END"});
  Source({"~1~[one.gif] ~2~[two.gif]", "~3~[three.gif]"}, sections);
  RipPictures(s, console);
  EXPECT_EQ(lines, (std::vector<std::string>{" Ripping 2 pictures...", "one.gif", "three.gif"}));
  EXPECT_EQ(ReadFile("one.gif"), g1);
  EXPECT_EQ(ReadFile("three.gif"), g3);
  testing::PeerGif back = ReadWithGiflib("three.gif");
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.pixels, p3);
}

TEST_F(RipPicturesTest, PicturesOf64KAndMoreAreCopiedWhole) {
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 977);
  WriteFile("data.dat", big);
  std::vector<std::string> sections = Section("big.gif", 7);
  for (const std::string& l : Section("after.gif", 150007)) sections.push_back(l);
  Source({"~Big~[big.gif]"}, sections);
  RipPictures(s, console);
  EXPECT_EQ(ReadFile("big.gif"), "GIF87a" + big.substr(13, 150000 - 6));
}

TEST_F(RipPicturesTest, EveryNameOfALongArticleIsRipped) {
  std::string data;
  std::vector<std::string> body, sections;
  for (int i = 0; i < 25; ++i) {
    const std::string name = "p" + std::to_string(i) + ".gif";
    body.push_back("~" + std::to_string(i) + "~[" + name + "]");
    for (const std::string& l : Section(name, static_cast<int64_t>(data.size()))) sections.push_back(l);
    data += kFiller + std::string(10, static_cast<char>('a' + i));
  }
  for (const std::string& l : Section("end.gif", static_cast<int64_t>(data.size()))) sections.push_back(l);
  WriteFile("data.dat", data);
  Source(body, sections);
  RipPictures(s, console);
  EXPECT_EQ(lines.front(), " Ripping 25 pictures...");
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(ReadFile("p" + std::to_string(i) + ".gif"), "GIF87a" + std::string(10, static_cast<char>('a' + i)));
}

TEST_F(RipPicturesTest, NamesAreTakenFromLinesWithABracketAndGif) {
  Source({"text [first.gif] and ~x~[second.gif]", "~Page~[PAGE]", "[no.gif without bracket", "[img.GIF]",
          "has .gif but [x] then]", "~Anim~[clip.fli]"},
         {});
  WriteFile("data.dat", "");
  EXPECT_EQ(ArticlePictureNames("src.txt", "$A"), (std::vector<std::string>{"first.gif", "x"}));
}

TEST_F(RipPicturesTest, NamesThatCannotBeCopiedAreSkippedWithALine) {
  const std::string g = MakeGif(8, 8, 4);
  WriteFile("data.dat", Stored(g) + std::string(100, 'z'));
  std::vector<std::string> sections = Section("ok.gif", 0);
  for (const std::string& l : Section("junk.gif", static_cast<int64_t>(g.size()))) sections.push_back(l);
  sections.insert(sections.end(), {"$text.gif", "a line", "$END"});
  Source({"~a~[../up.gif]", "~b~[dir/x.gif]", "~c~[].gif", "~d~[gone.gif]", "~e~[junk.gif]", "~f~[text.gif]",
          "[.] .gif", "~g~[ok.gif]"},
         sections);
  std::filesystem::create_directory("out");
  s.PictureOutputPath = "out/";
  RipPictures(s, console);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], " Ripping 8 pictures...");
  const std::vector<std::string> names = {"../up.gif", "dir/x.gif", "", "gone.gif", "junk.gif", "text.gif", "."};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(lines[1 + 2 * i], names[i]);
    EXPECT_EQ(lines[2 + 2 * i].rfind(" \xFE Preskakuji: ", 0), 0u) << lines[2 + 2 * i];
  }
  EXPECT_NE(lines[8].find("$gone.gif"), std::string::npos);
  EXPECT_NE(lines[10].find("neni obrazek GIF"), std::string::npos);
  EXPECT_EQ(lines[15], "ok.gif");
  EXPECT_EQ(ReadFile("out/ok.gif"), g);
  std::vector<std::string> written;
  for (auto& e : std::filesystem::recursive_directory_iterator(".")) written.push_back(e.path().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"./data.dat", "./out", "./out/ok.gif", "./src.txt"}));
}

TEST_F(RipPicturesTest, DataFileShorterThanTheEndOffsetIsARuntimeError) {
  WriteFile("data.dat", std::string(100, 'q'));
  std::vector<std::string> sections = Section("a.gif", 10);
  for (const std::string& l : Section("b.gif", 500)) sections.push_back(l);
  Source({"~a~[a.gif]"}, sections);
  try {
    RipPictures(s, console);
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.code, rt::kReadPastEnd);
  }
}

TEST_F(RipPicturesTest, ArticleWithoutPicturesStillNeedsTheDataFile) {
  Source({"no pictures"}, {});
  WriteFile("data.dat", "");
  RipPictures(s, console);
  EXPECT_EQ(lines, std::vector<std::string>{" Ripping 0 pictures..."});
  std::filesystem::remove("data.dat");
  try {
    RipPictures(s, console);
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.code, rt::kFileNotFound);
  }
}

// The sample issue's picture sections point at the pictures of its data file.
TEST_F(RipPicturesTest, SampleIssuePicturesComeOutWhole) {
  const std::string samples = std::string(ZOXEL_SOURCE_DIR) + "/samples/";
  s.SourceName = samples + "zoxel6.txt";
  s.DataName = samples + "zoxel6.dat";
  s.CurrentId = "$OBRAZKY";
  RipPictures(s, console);
  EXPECT_EQ(lines, (std::vector<std::string>{" Ripping 2 pictures...", "obr1.gif", "obr2.gif"}));
  const std::string data = ReadFile(s.DataName);
  EXPECT_EQ(ReadFile("obr1.gif").size() + ReadFile("obr2.gif").size(), data.size());
  for (auto [name, w, h] : std::vector<std::tuple<std::string, int, int>>{{"obr1.gif", 160, 160}, {"obr2.gif", 320, 240}}) {
    testing::PeerGif g = ReadWithGiflib(name);
    ASSERT_TRUE(g.ok) << name << ": " << g.error;
    EXPECT_EQ(g.width, w);
    EXPECT_EQ(g.height, h);
  }
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(FindGifEnd, FindsTheTrailerThroughEveryKindOfBlock) {
  // Screen descriptor with a 4-entry global table, a comment extension, an
  // image with a 2-entry local table, a second image without one, trailer.
  std::string g = "ZoxPic";
  g += std::string("\x02\x00\x02\x00\x81\x00\x00", 7) + std::string(12, '\x11');
  g += std::string("\x21\xFE\x03" "abc" "\x00", 7);
  g += std::string("\x2C\0\0\0\0\x02\0\x02\0\x80", 10) + std::string(6, '\x22') + std::string("\x02\x02\x44\x01\x00", 5);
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
  for (const std::string& tail : {std::string("X"), std::string("\x2C", 1), std::string("\x21\x01\x05", 3),
                                  std::string("\x00", 1)})
    EXPECT_FALSE(FindGifEnd(Bytes(screen + tail), 0)) << tail;
  EXPECT_EQ(FindGifEnd(Bytes(screen + ";"), 0), 14u);
  EXPECT_FALSE(FindGifEnd(Bytes(screen + ";"), 14));
  EXPECT_FALSE(FindGifEnd(std::vector<uint8_t>{}, 0));
}

TEST(FindGifEnd, WalksAPictureOfOurWriter) {
  ScratchDir dir;
  const std::string g = MakeGif(300, 200, 9);
  EXPECT_EQ(FindGifEnd(Bytes(Stored(g) + "more"), 0), g.size());
}

}  // namespace
}  // namespace zox2htm
