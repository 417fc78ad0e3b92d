// The reader's mode and the search, through the scripted host: paging with
// Space, f and b, no file written and no row marked, words found without
// their case and diacritics across the articles, and the status line naming
// the article on show.
#include <gtest/gtest.h>

#include <filesystem>

#include "zox2htm/search.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

using testing::Article;
using testing::ScratchDir;
using testing::Session;
using testing::WriteFile;

// "článek" in the code page, and the same word in capitals.
const std::string kWord = "\x87l\xA0nek", kWordCapitals = "\x80L\x8FNEK";

// $BEGIN leads to $LONG (60 rows, the word on row 40), $BROKEN cannot be
// shown (its button has no end), $LAST holds the word twice on row 2.
std::string Fixture() {
  std::vector<std::string> begin = {"", " ~Long one~[LONG]"};
  std::vector<std::string> long_ = {""};
  for (int r = 1; r <= 59; ++r)
    long_.push_back(r == 40 ? "  the " + kWordCapitals + " here" : "L row " + std::to_string(r));
  return Article("$BEGIN", begin) + Article("$LONG", long_) + Article("$BROKEN", {"", " ~no end", kWord}) +
         Article("$LAST", {"", "x", "a " + kWord + " and " + kWord});
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile("src.txt", Fixture()); }
  pc::Outcome Read(Session& run, const std::string& id = "$BEGIN") { return run.Start({"--read", "src.txt", "-", id}); }
  ScratchDir dir;
};

TEST_F(ReaderTest, SpaceFAndBPageAndNothingIsWrittenOrMarked) {
  const struct {
    const char* Keys;
    int Top;
  } cases[] = {
      {"key space\nwait 1\n", 25},
      {"key f\nwait 1\nkey f\nwait 1\n", 35},  // the scroll limit
      {"key space\nwait 1\nkey b\nwait 1\n", 0},
      {"key end\nwait 1\n", 34},
  };
  for (const auto& c : cases) {
    Session run(std::string(c.Keys) + "click left 10 5\nwait 200\n");
    EXPECT_EQ(Read(run, "$LONG").ExitCode, 0);
    EXPECT_EQ(run.S.Top, c.Top) << c.Keys;
    EXPECT_FALSE(run.S.IsMarked(c.Top + 6)) << c.Keys;
  }
  Session quit("key q\nkey space\n");
  EXPECT_EQ(Read(quit, "$LONG").ExitCode, 0);
  EXPECT_EQ(quit.S.Top, 0);  // q ended the reading before the space bar
  EXPECT_FALSE(quit.Host.Finished());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);  // src.txt alone
}

TEST_F(ReaderTest, SearchFindsTheWordsWithoutCaseAndDiacriticsRoundTheIssue) {
  const std::string search = "key /\ntext \"CLANEK\\n\"\n";
  Session first(search);
  EXPECT_EQ(Read(first).ExitCode, 0);
  EXPECT_EQ(first.S.CurrentId, "$LONG");
  ASSERT_GT(40, first.S.Top);
  const int row = 40 - first.S.Top - 1;
  EXPECT_EQ(first.ScreenRow(row), "  the " + kWordCapitals + " here");
  EXPECT_EQ(first.Attr(6, row), 0x70);  // grey on black turned round
  EXPECT_EQ(first.Attr(5, row), 0x07);
  EXPECT_EQ(first.S.HistoryLevel, 2);  // the right button goes back to where the search began

  // n passes over the article that cannot be shown to the two hits of
  // $LAST, then goes round to $LONG again; N goes back.
  const struct {
    const char* Keys;
    const char* Id;
    int Column;
  } cases[] = {
      {"key n\n", "$LAST", 2},
      {"key n\nkey n\n", "$LAST", 13},
      {"key n\nkey n\nkey n\n", "$LONG", 6},
      {"key N\n", "$LAST", 13},
  };
  for (const auto& c : cases) {
    Session run(search + c.Keys);
    EXPECT_EQ(Read(run).ExitCode, 0);
    EXPECT_EQ(run.S.Hit.ArticleId, c.Id) << c.Keys;
    EXPECT_EQ(run.S.Hit.Column, c.Column) << c.Keys;
    EXPECT_EQ(run.S.CurrentId, c.Id) << c.Keys;
  }

  Session none("key /\ntext \"nowhere\\n\"\n");
  EXPECT_EQ(Read(none).ExitCode, 0);
  EXPECT_EQ(none.S.CurrentId, "$BEGIN");
  EXPECT_NE(none.M.Status().find("not found: nowhere"), std::string::npos);
}

TEST_F(ReaderTest, TheEditorsViewerSearchesTooAndKeepsItsKeys) {
  Session run("key /\ntext \"clanek\\n\"\nkey space\nwait 1\nkey esc\n");
  EXPECT_EQ(run.Start({"src.txt", "-", "$LAST"}).ExitCode, 0);
  EXPECT_EQ(run.S.Hit.Column, 2);
  EXPECT_TRUE(std::filesystem::exists("LAST.htm"));  // Space still exports
}

TEST_F(ReaderTest, TheStatusLineNamesTheArticleOnShowAfterGoingBack) {
  Session there("click left 3 0\nwait 200\n");
  EXPECT_EQ(Read(there).ExitCode, 0);
  EXPECT_EQ(there.M.Status().rfind(" $LONG Long one | rows 1-25", 0), 0u) << there.M.Status();
  Session back("click left 3 0\nwait 200\nclick right 3 1\nwait 200\n");
  EXPECT_EQ(Read(back).ExitCode, 0);
  EXPECT_EQ(back.M.Status().rfind(" $BEGIN | rows 1-25", 0), 0u) << back.M.Status();
}

TEST(FindInRowTest, FoldedWordsInARowOfCells) {
  uint8_t row[160] = {};
  const std::string text = "Dlouh\x98 \x80l\xA0nek";  // "Dlouhý Článek"; the rest of the row is byte 0
  for (std::size_t k = 0; k < text.size(); ++k) row[2 * k] = static_cast<uint8_t>(text[k]);
  EXPECT_EQ(FindInRow(row, "clanek", 0, true), 7);
  EXPECT_EQ(FindInRow(row, "dlouhy clanek", 0, true), 0);
  EXPECT_EQ(FindInRow(row, "clanek", 8, true), -1);
  EXPECT_EQ(FindInRow(row, "clanek", 80, false), 7);
  EXPECT_EQ(FindInRow(row, "k  ", 0, true), 12);  // byte 0 reads as a blank
}

}  // namespace
}  // namespace zox2htm
