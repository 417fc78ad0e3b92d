// Picture ripping: names from the article's lines, offsets from the picture
// sections, the end found by walking GIF blocks, and the names that are
// skipped.
#include "zox2htm/rip_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "common/palette.h"
#include "platform/gif_file.h"
#include "platform/runtime.h"
#include "testing/giflib_reader.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

using testing::Article;
using testing::Lines;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;
using zoxel::testing::ReadWithGiflib;

// Six bytes, as many as the GIF signature it replaces, so a stored picture keeps its length and
// the offsets worked out from the plain GIF still hold.
const std::string kFiller = "ZoxPic";  // what the issue converter stores over a signature

// A picture written by our GIF writer: w x h pixels of a pattern seeded by `seed`.
std::string MakeGif(int w, int h, int seed, std::vector<uint8_t>* pixelsOut = nullptr) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(w) * h);
  // Unsigned arithmetic wraps, so a seed gives the same picture on each run.
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    x = x * 1103515245u + 12345u;
    // Runs of seven pixels take noise where i / 7 + seed is a multiple of 16; the rest is a ramp
    // along the row. With seed 5 the first noisy run is pixels 77 to 83, as 77 / 7 + 5 = 16.
    pixels[i] = static_cast<uint8_t>((i / 7 + seed) % 16 == 0 ? (x >> 16) & 0xFF : (i % w + seed) & 0xFF);
  }
  std::array<uint8_t, 768> pal{};
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i * 7 + seed);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
  // string cannot do.
  EXPECT_TRUE(
      gif::WritePicture("tmp.gif", static_cast<uint16_t>(w), static_cast<uint16_t>(h), 8, pal.data(), pixels.data()));
  std::string bytes = ReadFile("tmp.gif");
  // Tests that list the directory afterwards expect to find just their own files there.
  std::filesystem::remove("tmp.gif");
  if (pixelsOut) *pixelsOut = pixels;
  return bytes;
}

// As the issue converter stores a picture: the signature replaced by filler.
std::string Stored(const std::string& gifBytes) { return kFiller + gifBytes.substr(6); }

// A stored GIF made of its blocks alone: a screen without a colour table, a
// comment extension carrying `comment` in sub-blocks of up to 255 bytes, the
// trailer. The walk reads it as any other picture.
std::string BlocksGif(const std::string& comment) {
  // The length 9 is given because the literal holds zero bytes, at the first of which a plain C
  // string would end. With the filler the head takes 15 bytes.
  std::string g = kFiller + std::string("\x01\x00\x01\x00\x00\x00\x00\x21\xFE", 9);
  // Each sub-block is a length byte and its data, so 255 is the largest piece. A comment of 150000
  // bytes gives 588 full pieces and one of 60; an empty one gives none.
  for (std::size_t at = 0; at < comment.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, comment.size() - at);
    g.push_back(static_cast<char>(n));
    g += comment.substr(at, n);
  }
  // A sub-block of length zero closes the comment and ";" is the GIF trailer. The explicit length
  // keeps the zero byte.
  return g + std::string("\x00;", 2);
}

// Three lines a section, with the offset on the third: in a list of sections put together from
// these, the offset of section n, counted from 0, is element 3n + 2.
std::vector<std::string> Section(const std::string& name, int64_t offset) {
  return {"$" + name, "$PIC", std::to_string(offset)};
}

// Holds the state and the console that the tests hand to RipPictures. What it reports gathers in
// `lines` over all calls of one test, so a test that calls it again clears `lines` first.
class RipPicturesTest : public ::testing::Test {
 protected:
  RipPicturesTest() {
    s.SourceName = "src.txt";
    s.DataName = "data.dat";
    s.CurrentId = "$A";
    console.WriteLn = [this](std::string_view l) { lines.emplace_back(l); };
    console.Pause = [] {};
  }
  // The sections follow the article's text in the same file. A picture's end offset comes from the
  // section after its own, so their order matters.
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
  // Neighbouring bytes differ, so a copy that starts or ends a few bytes off does not compare
  // equal.
  for (int i = 0; i < 5000; ++i) data[i] = static_cast<char>(i * 13);
  const std::string g = Stored(MakeGif(20, 20, 5));
  // The picture has to end before offset 3000, or the next section's offset would cut it.
  ASSERT_LT(g.size(), 2000u);
  data.replace(1000, g.size(), g);
  WriteFile("data.dat", data);
  std::vector<std::string> sections = Section("pic.gif", 1000);
  for (const std::string& l : Section("next.gif", 3000)) sections.push_back(l);
  Source({"", "  ~Picture~[pic.gif]"}, sections);
  EXPECT_EQ(RipPictures(s, console), 0);
  // The copy covers offsets 1000 to 2999: the six filler bytes become the signature and the other
  // 1994 are taken as they are.
  EXPECT_EQ(lines, (std::vector<std::string>{" Ripping 1 pictures...", "pic.gif"}));
  // Up to the next offset, with what lies between the trailer and it.
  EXPECT_EQ(ReadFile("pic.gif"), "GIF87a" + data.substr(1006, 1994));
}

// Whatever the offsets say, the bytes at the start offset must be a GIF file
// that ends by the end offset; a data file that ends before it skips the picture.
TEST_F(RipPicturesTest, EachPictureIsCheckedAgainstItsOffsets) {
  // 15 bytes of head, a length byte, 7 of comment and 2 of ending.
  const std::string g = BlocksGif("picture");  // 25 bytes
  struct Case {
    const char* Name;
    std::string Data;
    int64_t Start, End;
    const char* Says;  // nullptr: copied from start to end
  };
  // With a picture of 25 bytes, "pad" makes the end 28, and 100 bytes in front put the real start
  // at 100, not 50. An end of 0 is not above the start and so counts as no end offset: the walk
  // then has to find the trailer, which 20 bytes do not reach.
  const std::vector<Case> cases = {
      {"a GIF at its offset", g + "pad", 0, 28, nullptr},
      {"the offset moved off the GIF", std::string(100, 'x') + g, 50, 125, "na pozici 50 v data.dat neni obrazek GIF"},
      {"the GIF runs past the end offset", g + "pad", 0, 20, "nekonci do pozice 20"},
      {"the data file cut inside the picture", g.substr(0, 20), 0, 25, "data.dat ma jen 20 bajtu"},
      {"the data file cut, no end offset", g.substr(0, 20), 0, 0, "na pozici 0 v data.dat neni obrazek GIF"},
      {"a negative offset", g, -5, 25, "neni obrazek GIF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    lines.clear();
    // The flag and the file left by an earlier case would otherwise decide the checks below.
    s.PicturesSkipped = false;
    std::filesystem::remove("p.gif");
    WriteFile("data.dat", c.Data);
    std::vector<std::string> sections = Section("p.gif", c.Start);
    // The article does not name q.gif; its section is there just to give p.gif an end offset.
    for (const std::string& l : Section("q.gif", c.End)) sections.push_back(l);
    Source({"~p~[p.gif]"}, sections);
    const int skipped = RipPictures(s, console);
    if (c.Says == nullptr) {
      EXPECT_EQ(skipped, 0);
      EXPECT_EQ(ReadFile("p.gif"), "GIF87a" + c.Data.substr(6, static_cast<std::size_t>(c.End - 6)));
    } else {
      EXPECT_EQ(skipped, 1);
      EXPECT_TRUE(s.PicturesSkipped);
      // The heading, the picture's name and the reason for skipping it.
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_NE(lines[2].find(c.Says), std::string::npos) << lines[2];
      EXPECT_FALSE(std::filesystem::exists("p.gif"));
    }
  }
}

TEST_F(RipPicturesTest, WalksTheGifBlocksWhereNoEndOffsetIsGiven) {
  std::vector<uint8_t> p1, p2, p3;
  const std::string g1 = MakeGif(40, 30, 1, &p1), g2 = MakeGif(17, 5, 2, &p2), g3 = MakeGif(64, 64, 3, &p3);
  // Picture two starts right behind one; ten filler bytes lie between two and three.
  const int64_t o2 = static_cast<int64_t>(g1.size()), o3 = o2 + static_cast<int64_t>(g2.size()) + 10;
  WriteFile("data.dat", Stored(g1) + Stored(g2) + std::string(10, 'x') + Stored(g3) + "trailing bytes");
  std::vector<std::string> sections;
  for (auto& [name, off] :
       std::vector<std::pair<std::string, int64_t>>{{"one.gif", 0}, {"two.gif", o2}, {"three.gif", o3}})
    for (const std::string& l : Section(name, off)) sections.push_back(l);
  // one: an end offset that is not above the start; two: ends where three
  // starts; three: the last section, followed by an article.
  sections[5] = "0";
  // What follows three.gif is an article and not a picture section, so its number is no end
  // offset.
  sections.insert(sections.end(), {"$NEXT", "7000", "$END"});
  Source({"~1~[one.gif] ~2~[two.gif]", "~3~[three.gif]"}, sections);
  RipPictures(s, console);
  // two.gif is missing because a line yields one name, the first in brackets.
  EXPECT_EQ(lines, (std::vector<std::string>{" Ripping 2 pictures...", "one.gif", "three.gif"}));
  EXPECT_EQ(ReadFile("one.gif"), g1);
  EXPECT_EQ(ReadFile("three.gif"), g3);
  zoxel::testing::GiflibPicture back = ReadWithGiflib("three.gif");
  ASSERT_TRUE(back.Ok) << back.Error;
  EXPECT_EQ(back.Pixels, p3);
}

TEST_F(RipPicturesTest, PicturesOf64KAndMoreAreCopiedWhole) {
  std::string comment(150000, '\0');
  // The i / 977 term shifts the pattern as it goes on, so data repeated from 64K earlier would
  // show: byte 0 is 0, while byte 65536 is 67.
  for (std::size_t i = 0; i < comment.size(); ++i) comment[i] = static_cast<char>(i * 31 + i / 977);
  const std::string big = "lead..." + BlocksGif(comment);
  WriteFile("data.dat", big);
  Source({"~Big~[big.gif]"}, Section("big.gif", 7));
  EXPECT_EQ(RipPictures(s, console), 0);
  // 13 is the 7 leading bytes and the 6 of filler. With no later section, the end comes from
  // walking all the sub-blocks.
  EXPECT_EQ(ReadFile("big.gif"), "GIF87a" + big.substr(13));
}

TEST_F(RipPicturesTest, EveryNameOfALongArticleIsRipped) {
  std::string data;
  std::vector<std::string> body, sections;
  for (int i = 0; i < 25; ++i) {
    const std::string name = "p" + std::to_string(i) + ".gif";
    body.push_back("~" + std::to_string(i) + "~[" + name + "]");
    // The size of the data before the append is the picture's start. Each picture takes 28 bytes,
    // so the offsets run 0, 28, up to 672.
    for (const std::string& l : Section(name, static_cast<int64_t>(data.size()))) sections.push_back(l);
    data += BlocksGif(std::string(10, static_cast<char>('a' + i)));
  }
  // Gives the last picture its end offset, 700; the article does not name end.gif.
  for (const std::string& l : Section("end.gif", static_cast<int64_t>(data.size()))) sections.push_back(l);
  WriteFile("data.dat", data);
  Source(body, sections);
  EXPECT_EQ(RipPictures(s, console), 0);
  EXPECT_EQ(lines.front(), " Ripping 25 pictures...");
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(ReadFile("p" + std::to_string(i) + ".gif"),
              "GIF87a" + BlocksGif(std::string(10, static_cast<char>('a' + i))).substr(6));
}

TEST_F(RipPicturesTest, NamesAreTakenFromLinesWithABracketAndGif) {
  Source({"text [first.gif] and ~x~[second.gif]", "~Page~[PAGE]", "[no.gif without bracket", "[img.GIF]",
          "has .gif but [x] then]", "~Anim~[clip.fli]"},
         {});
  WriteFile("data.dat", "");
  // A line counts when it holds "[", a later "]" and ".gif" in small letters, the last not
  // necessarily inside the brackets. The name runs from the first "[" to the next "]", hence "x"
  // from the fifth line.
  EXPECT_EQ(ArticlePictureNames("src.txt", "$A"), (std::vector<std::string>{"first.gif", "x"}));
}

// The article ends at any directive line, as on the screen and the page:
// the next article's buttons are not this one's.
TEST_F(RipPicturesTest, NamesEndAtTheDirectiveThatEndsTheArticle) {
  for (const char* directive : {"$PIC", "$FLI", "$EXPORT"}) {
    SCOPED_TRACE(directive);
    WriteFile("src.txt", Lines({"$A", "", "text", directive, "operand", "$B", "", "~b~[b.gif]", "$END"}));
    EXPECT_TRUE(ArticlePictureNames("src.txt", "$A").empty());
    lines.clear();
    // src.txt is rewritten on each pass, so the state starts with a fresh index.
    s.Index = SourceIndex();
    EXPECT_EQ(RipPictures(s, console), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{" Ripping 0 pictures..."}));
    EXPECT_FALSE(s.PicturesSkipped);
  }
}

TEST_F(RipPicturesTest, NamesThatCannotBeCopiedAreSkippedWithALine) {
  const std::string g = MakeGif(8, 8, 4);
  WriteFile("data.dat", Stored(g) + std::string(100, 'z'));
  std::vector<std::string> sections = Section("ok.gif", 0);
  for (const std::string& l : Section("junk.gif", static_cast<int64_t>(g.size()))) sections.push_back(l);
  // This section has the right name but a text line in place of $PIC, so it is not a picture
  // section.
  sections.insert(sections.end(), {"$text.gif", "a line", "$END"});
  Source({"~a~[../up.gif]", "~b~[dir/x.gif]", "~c~[].gif", "~d~[gone.gif]", "~e~[junk.gif]", "~f~[text.gif]",
          "[.] .gif", "~g~[ok.gif]"},
         sections);
  std::filesystem::create_directory("out");
  s.PictureOutputPath = "out/";
  RipPictures(s, console);
  // The heading, two lines for each of the seven skipped names, and one for ok.gif, which is
  // copied although it comes last.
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
  // Directory iteration has no fixed order.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"./data.dat", "./out", "./out/ok.gif", "./src.txt"}));
}

TEST_F(RipPicturesTest, MissingDataFileSkipsEachPictureAndADashMeansNone) {
  Source({"no pictures"}, {});
  // Without picture names the data file is not needed.
  EXPECT_EQ(RipPictures(s, console), 0);
  EXPECT_EQ(lines, std::vector<std::string>{" Ripping 0 pictures..."});
  Source({"~a~[a.gif]", "~b~[b.gif]"}, Section("a.gif", 0));
  lines.clear();
  EXPECT_EQ(RipPictures(s, console), 2);
  // Two different reasons: a.gif has a section but no data file to read, b.gif has no section at
  // all. Both count in the result.
  EXPECT_EQ(lines, (std::vector<std::string>{" Ripping 2 pictures...", "a.gif",
                                             " \xFE Preskakuji: soubor obrazku \"data.dat\" nejde otevrit", "b.gif",
                                             " \xFE Preskakuji: v textu neni obrazkova sekce $b.gif"}));
  // An issue without pictures: nothing ripped, nothing missing.
  s.WithoutPictures = true;
  // The call above set the flag; it is cleared so that the last check speaks for the next call
  // alone.
  s.PicturesSkipped = false;
  lines.clear();
  EXPECT_EQ(RipPictures(s, console), 0);
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(s.PicturesSkipped);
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
  // The two pictures fill the data file without a gap, so their sizes add up to its size.
  EXPECT_EQ(ReadFile("obr1.gif").size() + ReadFile("obr2.gif").size(), data.size());
  for (auto [name, w, h] :
       std::vector<std::tuple<std::string, int, int>>{{"obr1.gif", 160, 160}, {"obr2.gif", 320, 240}}) {
    zoxel::testing::GiflibPicture g = ReadWithGiflib(name);
    ASSERT_TRUE(g.Ok) << name << ": " << g.Error;
    EXPECT_EQ(g.Width, w);
    EXPECT_EQ(g.Height, h);
  }
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(FindGifEnd, WalksAPictureOfOurWriter) {
  ScratchDir dir;
  const std::string g = MakeGif(300, 200, 9);
  // The result is the offset just behind the trailer, which equals the size as the walk starts at
  // 0. The filler in place of the signature does not stop it, and "more" is left out.
  EXPECT_EQ(gif::FindGifEnd(Bytes(Stored(g) + "more"), 0), g.size());
}

}  // namespace
}  // namespace zox2htm
