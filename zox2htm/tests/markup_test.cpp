// The markup unit's source index: where each section starts, as the search
// from the first line finds it, the walk from the top, rebuilt when the file
// changes; and the stems of their own that colliding ids get.
#include "zox2htm/markup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/runtime.h"
#include "zox2htm/article.h"
#include "zox2htm/page_names.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

using testing::Article;
using testing::Lines;
using testing::ScratchDir;
using testing::WriteFile;

// The line after the body start, read from the file.
std::string LineAt(const std::string& file, uint64_t pos) {
  rt::TextReader r;
  r.Open(file);
  r.Seek(pos);
  std::string line;
  r.ReadLine(line);
  r.Close();
  return line;
}

TEST(SourceIndexTest, FindsWhatTheSearchFromTheFirstLineFinds) {
  ScratchDir dir;
  WriteFile("src.txt",
            Lines({"intro",     "$A",      "a1",     "$END", "$A", "second A", "$END", "$p.gif",
                   "$PIC",      "10",      "$q.gif", "$PIC", "20", "$anim",    "$FLI", "1",
                   "$bin",      "$EXPBIN", "n",      "1",    "2",  "plain",    "x",    "$LONG" + std::string(300, 'L'),
                   "long body", "$LAST"}) +
                "\x1A$AFTER\r\nhidden\r\n");
  SourceIndex indexed, searched;
  ASSERT_TRUE(indexed.Build("src.txt"));
  ASSERT_TRUE(searched.Build("src.txt"));
  searched.SearchEveryTime(true);
  struct Case {
    std::string Id;
    const char* FirstLine;  // nullptr: not found
    SectionKind Kind;
  };
  const std::vector<Case> cases = {
      {"$A", "a1", SectionKind::Article},  // the first of two
      {"$p.gif", "$PIC", SectionKind::Picture},
      {"$anim", "$FLI", SectionKind::Animation},
      {"$bin", "$EXPBIN", SectionKind::FileExport},
      {"plain", "x", SectionKind::Article},                                  // no "$": searched
      {"$END", "$A", SectionKind::Article},                                  // a directive line: searched
      {"$LONG" + std::string(250, 'L'), "long body", SectionKind::Article},  // compared as cut at 255
      {"$LAST", nullptr, SectionKind::Article},                              // the file's last line
      {"$AFTER", nullptr, SectionKind::Article},                             // behind Ctrl-Z
      {"$NONE", nullptr, SectionKind::Article},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id.substr(0, 20));
    for (const SourceIndex* index : {&indexed, &searched}) {
      std::optional<SourceIndex::Section> s = index->Find(c.Id);
      ASSERT_EQ(s.has_value(), c.FirstLine != nullptr);
      if (!s) continue;
      EXPECT_EQ(LineAt("src.txt", s->Body), c.FirstLine);
      EXPECT_EQ(s->kind, c.Kind);
    }
  }
  EXPECT_TRUE(indexed.IsArticle("$A"));
  EXPECT_FALSE(indexed.IsArticle("$p.gif"));
  const PictureSection p = indexed.Picture("p.gif"), q = indexed.Picture("q.gif");
  EXPECT_TRUE(p.Found);
  EXPECT_EQ(p.Start, 10);
  EXPECT_EQ(p.End, 20);
  EXPECT_TRUE(q.Found);
  EXPECT_FALSE(q.End);  // followed by an animation, not a picture
  EXPECT_FALSE(indexed.Picture("anim").Found);
  std::vector<std::string> ids;
  for (const SourceIndex::Section& s : indexed.Sections()) ids.push_back(s.id.substr(0, 5));
  EXPECT_EQ(ids, (std::vector<std::string>{"$A", "$p.gi", "$q.gi", "$anim", "$bin", "$LONG"}));
}

// The walk the web edition takes: body lines and operands that begin with
// "$" start nothing, nor does an id that is the file's last line.
TEST(SourceIndexTest, WalkStartsSectionsAfterEachDirectiveAndItsOperands) {
  ScratchDir dir;
  WriteFile("src.txt", Article("$BEGIN", {"", "x", "$"}) + "stray line\r\n" + Article("$B", {"$FOO", "y"}) +
                           Lines({"$a.gif", "$PIC", "$10", "$anim", "$FLI", "$7",   "$x", "$EXPBIN", "$n",   "1",
                                  "2",      "$C",   "",    "$END",  "$E",   "$END", "$B", "again",   "$END", "$LAST"}));
  SourceIndex index;
  ASSERT_TRUE(index.Build("src.txt"));
  struct Want {
    std::string Id;
    SectionKind Kind;
    bool Empty;
  };
  const std::vector<Want> want = {
      {"$BEGIN", SectionKind::Article, false}, {"$B", SectionKind::Article, false},
      {"$a.gif", SectionKind::Picture, false}, {"$anim", SectionKind::Animation, false},
      {"$x", SectionKind::FileExport, false},  {"$C", SectionKind::Article, false},
      {"$E", SectionKind::Article, true},      {"$B", SectionKind::Article, false},  // each time it comes
  };
  ASSERT_EQ(index.Walk().size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    const SourceIndex::Walked& got = index.Walk()[k];
    EXPECT_EQ(got.id, want[k].Id) << k;
    EXPECT_EQ(got.kind, want[k].Kind) << k;
    EXPECT_EQ(got.empty, want[k].Empty) << k;
  }
}

TEST(SourceIndexTest, RebuiltWhenTheFileChanges) {
  ScratchDir dir;
  WriteFile("src.txt", Lines({"$A", "old", "$END"}));
  SourceIndex index;
  EXPECT_FALSE(index.Refresh("none.txt"));
  ASSERT_TRUE(index.Refresh("src.txt"));
  EXPECT_FALSE(index.Find("$B"));
  WriteFile("src.txt", Lines({"$B", "new", "$END", "$A", "moved", "$END"}));
  ASSERT_TRUE(index.Refresh("src.txt"));
  ASSERT_TRUE(index.Find("$B"));
  EXPECT_EQ(LineAt("src.txt", *index.BodyStart("$A")), "moved");
  // The same size, another modification time.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteFile("src.txt", Lines({"$C", "new", "$END", "$A", "moved", "$END"}));
  ASSERT_TRUE(index.Refresh("src.txt"));
  EXPECT_TRUE(index.Find("$C"));
  EXPECT_FALSE(index.Find("$B"));
}

// The viewer's parse follows the file as it is now: an article moved or
// added while the viewer runs is found where it now is.
TEST(SourceIndexTest, ParseArticleReadsTheChangedFile) {
  ScratchDir dir;
  State s;
  WriteFile("src.txt", Lines({"$A", "", "old text", "$END"}));
  ParseArticle(s, "src.txt", "$A");
  EXPECT_EQ(s.Row(1)[0], 'o');
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteFile("src.txt", Lines({"$B", "", "b", "$END", "$A", "", "new text", "$END"}));
  ParseArticle(s, "src.txt", "$A");
  EXPECT_EQ(s.Row(1)[0], 'n');
  ParseArticle(s, "src.txt", "$B");
  EXPECT_EQ(s.Row(1)[0], 'b');
}

TEST(StemTableTest, LaterCollidingIdsGetStemsOfTheirOwn) {
  const StemTable t =
      StemTable::Unique({"$BEGIN", "$ABCDEFG", "$ABCDExG", "$ABCDE2", "$ABCDEyyG", "$SHORT", "$ABCDEFG"});
  EXPECT_EQ(t.StemOf("$BEGIN"), "BEGIN");
  EXPECT_EQ(t.StemOf("$ABCDEFG"), "ABCDEG");
  EXPECT_EQ(t.StemOf("$ABCDExG"), "ABCDE3");  // ABCDE2 is the stem of $ABCDE2 itself
  EXPECT_EQ(t.StemOf("$ABCDE2"), "ABCDE2");
  EXPECT_EQ(t.StemOf("$ABCDEyyG"), "ABCDE4");
  EXPECT_EQ(t.StemOf("$OTHERID"), "OTHERD");  // not in the run: its own stem
  EXPECT_EQ(t.Renamed(),
            (std::vector<std::pair<std::string, std::string>>{{"$ABCDExG", "ABCDE3"}, {"$ABCDEyyG", "ABCDE4"}}));
}

}  // namespace
}  // namespace zox2htm
