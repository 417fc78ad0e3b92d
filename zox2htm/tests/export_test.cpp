// The export's names and its text dump.
#include "zox2htm/export.h"

#include <gtest/gtest.h>

#include "testing/console_run.h"
#include "zox2htm/article.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

using testing::Article;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// An id loses its "$"; up to six characters then stay as they are, and a longer rest becomes its
// first five characters plus its last. So "$obr12.gif" gives "obr12" and "f", while "$ABCDEF" just
// fits.
TEST(IdStemTest, DropsTheDollarAndShortensLongIds) {
  struct Case {
    const char* Id;
    const char* Base;
  };
  for (Case c : {Case{"$BEGIN", "BEGIN"},
                 {"$ABCDEFG", "ABCDEG"},
                 {"$ABCDEF", "ABCDEF"},
                 {"$X", "X"},
                 {"$obr12.gif", "obr12f"},
                 {"$", ""}}) {
    EXPECT_EQ(IdStem(c.Id), c.Base) << c.Id;
  }
}

TEST(UnsafeNameTest, NamesOutsideTheCurrentDirectory) {
  // Two dots are refused only as the whole name: "..." and "a..b" below pass.
  for (const char* bad : {"", "..", "a/b", "/x", "a\\b", "../x"}) EXPECT_FALSE(UnsafeNameReason(bad).empty()) << bad;
  // The explicit length 7 keeps the bytes behind the NUL, where a plain literal would end at "a".
  EXPECT_EQ(UnsafeNameReason(std::string("a\0b.gif", 7)), "obsahuje nulovy bajt");
  for (const char* good : {"BEGIN", "...", ".x", "a..b", "x.gif"}) EXPECT_TRUE(UnsafeNameReason(good).empty()) << good;
}

// A dump row is 80 characters plus CR LF, so 82 bytes.
std::string Padded(std::string row) {
  row.resize(80, ' ');
  return row + "\r\n";
}

class TextDumpTest : public ::testing::Test {
 protected:
  std::string Dump(const std::vector<std::string>& body) {
    WriteFile("src.txt", Article("$T", body));
    ParseArticle(s, "src.txt", "$T");
    s.BaseName = "T";
    WriteTextDump(s);
    return ReadFile("T.txt");
  }
  ScratchDir dir;
  State s;
};

TEST_F(TextDumpTest, ShortArticleGives25Lines) {
  // Row 0, "hidden", is not dumped. An apostrophe becomes a backquote and a NUL a blank; colour
  // codes and the button's target take no columns, and the last row, all codes, comes out blank.
  std::string dump = Dump({"hidden", "It's", std::string("A\0B", 3), "|14~Btn~[x] \x87\xFE", "||1|15"});
  std::string expected = Padded("It`s") + Padded("A B") + Padded("Btn \x87\xFE");
  for (int r = 4; r <= 25; ++r) expected += Padded("");
  EXPECT_EQ(dump, expected);
}

TEST_F(TextDumpTest, LongArticleGivesRowsUpToMaxTopPlus24) {
  std::vector<std::string> body = {""};
  // Row 7 is 105 characters long, so the dump cuts it to "row 7" and 75 of the x's.
  for (int r = 1; r < 200; ++r) body.push_back("row " + std::to_string(r) + (r == 7 ? std::string(100, 'x') : ""));
  std::string dump = Dump(body);
  ASSERT_EQ(s.MaxTop, 175);
  std::string expected;
  for (int r = 1; r <= 199; ++r)
    expected += r == 7 ? "row 7" + std::string(75, 'x') + "\r\n" : Padded("row " + std::to_string(r));
  EXPECT_EQ(dump, expected);
}

TEST_F(TextDumpTest, ExactlyTwentyFiveRowsGiveTheirOwn24) {
  std::vector<std::string> body;
  for (int r = 0; r < 25; ++r) body.push_back("r" + std::to_string(r));
  std::string dump = Dump(body);
  // 25 rows, row 0 included, leave nothing to scroll, and the dump holds rows 1 to 24.
  EXPECT_EQ(s.MaxTop, 0);
  EXPECT_EQ(dump.size(), 24u * 82u);
  EXPECT_EQ(dump.substr(24 * 82 - 82, 3), "r24");
}

TEST_F(TextDumpTest, LineConsoleRunsEveryStepOrRefusesTheName) {
  WriteFile("src.txt", Article("$T", {"", "text"}) + Article("$a/b", {"", "text"}));
  zoxel::testing::ConsoleCapture capture;
  ExportConsole console = LineConsole();
  ParseArticle(s, "src.txt", "$T");
  s.SourceName = "src.txt";
  s.CurrentId = "$T";
  EXPECT_TRUE(ExportFiles(s, console));
  // The name is refused before the first step: no second " Exporting text ..." is captured.
  s.CurrentId = "$a/b";
  EXPECT_FALSE(ExportFiles(s, console));
  EXPECT_EQ(capture.Text,
            " Exporting text ...\n Generating pictures ...\n Converting ...\n Ripping 0 pictures...\n"
            " \xE2\x96\xA0 Chyba: clanek $a/b nelze exportovat:\n"
            "   jmeno souboru \"a/b\" obsahuje lomitko, nic nezapisuji !\n");
  EXPECT_EQ(ReadFile("T.txt").substr(0, 4), "text");
  EXPECT_FALSE(std::filesystem::exists("a"));
}

}  // namespace
}  // namespace zox2htm
