// ParseArticle: cells, attributes, buttons, scroll limit and the failures.
#include "zox2htm/article.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

using testing::Article;
using testing::Lines;
using testing::ScratchDir;
using testing::WriteFile;

// Row r of the rendered article as text, column 1 first, trailing blanks
// dropped; character bytes as they are (0 stays 0).
std::string RowText(const State& s, int r) {
  std::string line;
  for (int c = 0; c < 80; ++c) line.push_back(static_cast<char>(s.Row(r)[c * 2]));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
  return line;
}

// A row is 160 bytes, each character followed by its attribute. Columns count from 1, so the
// attribute of column 5 is byte (5 - 1) * 2 + 1 = 9.
uint8_t AttrAt(const State& s, int r, int column) { return s.Row(r)[(column - 1) * 2 + 1]; }

// Gives each test its own scratch folder and State. Tests that parse several texts do so into the
// same State, so their checks also rely on a parse replacing the rows and MaxTop that the previous
// one left.
class ParseArticleTest : public ::testing::Test {
 protected:
  // Parses `id` out of `text`; a foreseen end comes back as its Halt.
  std::optional<rt::Halt> Parse(const std::string& text, const std::string& id = "$A") {
    WriteFile("src.txt", text);
    try {
      ParseArticle(s, "src.txt", id);
    } catch (const rt::Halt& h) { return h; }
    return std::nullopt;
  }
  void ParseBody(const std::vector<std::string>& body) {
    std::optional<rt::Halt> h = Parse(Article("$A", body));
    ASSERT_FALSE(h) << h->message;
  }

  ScratchDir dir;
  State s;
};

struct CellCase {
  const char* Name;
  std::vector<std::string> Body;               // the first line fills the unshown row 0
  std::string Row1;                            // text of row 1
  std::vector<std::pair<int, uint8_t>> Attrs;  // column, attribute
};

TEST_F(ParseArticleTest, RendersCodesIntoCells) {
  // A foreground code is a bar and two characters, a background code two bars and one. "||1|15X"
  // gives 1 * 16 + 15 = 0x1F. A foreground keeps its low four bits, and its 16 bit becomes the
  // blink bit 0x80: 20 is 16 + 4, so 0x84, and -1 has those five bits set, so 0x8F. After the bad
  // code "|1x" the text stays 7, but "||2" then meets foreground 0 and gives 0x20.
  const std::vector<CellCase> cases = {
      {"first completed row is not kept", {"zero", "one"}, "one", {{1, 7}}},
      {"foreground code", {"", "|14Text"}, "Text", {{1, 14}, {4, 14}, {5, 0}}},
      {"background then foreground", {"", "||1|15X"}, "X", {{1, 0x1F}}},
      {"foreground of 16 and more blinks", {"", "|20X"}, "X", {{1, 0x84}}},
      {"blank, sign and hexadecimal numbers", {"", "| 9a|+3b|$Cc|-1d"}, "abcd", {{1, 9}, {2, 3}, {3, 12}, {4, 0x8F}}},
      {"not a number shows the bar and leaves colour 0 for the next code",
       {"", "|1x||2Y"},
       "|1xY",
       {{1, 7}, {3, 7}, {4, 0x20}}},
      {"a bad background code shows both bars", {"", "||xA"}, "||xA", {{1, 7}, {2, 7}, {4, 7}}},
      {"doubled tilde", {"", "A~~B"}, "A~B", {{2, 7}}},
      {"continued line", {"", "Hello$", " world"}, "Hello world", {}},
      {"a lone dollar keeps the row open", {"", "Hello$", "$", " world"}, "Hello world", {}},
      {"continued line keeps its own colours", {"", "|14A$", "|12B"}, "AB", {{1, 14}, {2, 12}}},
      {"a dollar inside the line is text", {"", "a$b"}, "a$b", {}},
      {"long line keeps 80 characters", {"", std::string(100, 'x')}, std::string(80, 'x'), {}},
      {"a line of 10,000 characters", {"", std::string(10000, 'x'), "next"}, std::string(80, 'x'), {}},
      {"directive with a trailing blank is text", {"", "$END "}, "$END", {}},
      {"NUL bytes are characters", {"", std::string("A\0B", 3)}, std::string("A\0B", 3), {{2, 7}}},
      {"cleared cells are black blanks", {"", "ab"}, "ab", {{3, 0}, {80, 0}}},
      // Codes cut off by the end of their line are text.
      {"bar at the line's end", {"", "ab|"}, "ab|", {{3, 7}}},
      {"foreground code missing a digit", {"", "ab|1"}, "ab|1", {}},
      {"two bars at the line's end", {"", "ab||"}, "ab||", {}},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ParseBody(c.Body);
    EXPECT_EQ(RowText(s, 1), c.Row1);
    for (auto [column, attr] : c.Attrs) EXPECT_EQ(AttrAt(s, 1, column), attr) << "column " << column;
    // Byte 79 * 2 is the character of column 80. It is x just for the overlong lines; in the short
    // case after them the blank also shows that the old row was cleared.
    EXPECT_EQ(s.Row(1)[79 * 2], c.Row1.size() >= 80 ? 'x' : ' ');
  }
}

TEST_F(ParseArticleTest, ClearsTheTextScreen) {
  pc::ScriptedHost host("");
  pc::Machine m(host);
  WriteFile("src.txt", Article("$A", {"", "x"}));
  ParseArticle(s, m, "src.txt", "$A");
  // 25 rows * 80 columns * 2 bytes = 4000, so index 3999 is the last cleared byte and 4000 must
  // still hold its blank.
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(m.Text[i], 0) << i;
  EXPECT_EQ(m.Text[4000], ' ');  // the parse clears one 25-row screen
}

// The 25-row view can move down by the rows below it: 30 completed rows give 30 - 25 = 5, and 25
// give 0. Shorter articles get 1, as the cases of 24 and 1 show. The count includes the unshown
// row 0.
struct LimitCase {
  int CompletedRows;
  uint8_t MaxTop;
};

TEST_F(ParseArticleTest, MaxTopFollowsTheRowCount) {
  for (LimitCase c : {LimitCase{30, 5}, {25, 0}, {24, 1}, {1, 1}, {200, 175}}) {
    SCOPED_TRACE(c.CompletedRows);
    std::vector<std::string> body;
    for (int r = 0; r < c.CompletedRows; ++r) body.push_back("row" + std::to_string(r));
    ParseBody(body);
    EXPECT_EQ(s.MaxTop, c.MaxTop);
    if (c.CompletedRows == 200) { EXPECT_EQ(RowText(s, 199), "row199"); }
  }
}

TEST_F(ParseArticleTest, PictureSectionRendersNothing) {
  // The directive follows the id line at once, so no row is completed: the 32000 zero bytes are
  // 200 rows of 160, and MaxTop gets the 1 of short articles.
  ASSERT_FALSE(Parse(Lines({"$A", "$PIC", "1000", "$next.gif", "$PIC", "3000"})));
  EXPECT_EQ(std::count(s.ScreenBuffer.begin(), s.ScreenBuffer.end(), 0), 32000);
  EXPECT_EQ(s.ButtonCount(), 0u);
  EXPECT_EQ(s.MaxTop, 1);
}

TEST_F(ParseArticleTest, LastLineWithoutALineEndIsALine) {
  // The text line ends in a bare line feed and $END in nothing; both must still count as whole
  // lines, or the parse would halt for want of an end.
  ASSERT_FALSE(Parse("$A\r\n\r\ntext\n$END"));
  EXPECT_EQ(RowText(s, 1), "text");
}

TEST_F(ParseArticleTest, OpenRowBeforeTheDirectiveIsNotStored) {
  ParseBody({"", "a", "open$"});
  EXPECT_EQ(RowText(s, 1), "a");
  EXPECT_EQ(RowText(s, 2), "");
  // RowText drops zeros and blanks alike, so the raw byte is checked: 0 means the row was never
  // filled, while a completed row has blanks in its unused cells.
  EXPECT_EQ(s.Row(2)[0], 0);
}

TEST_F(ParseArticleTest, FindsTheArticleByItsWholeIdLine) {
  // Both decoys stand before the real article, so a match on the beginning of the line, or one
  // that ignores the trailing blank, would give the wrong text.
  std::string text = Article("$AB", {"", "wrong"}) + Article("$A ", {"", "wrong too"}) + Article("$A", {"", "right"});
  ASSERT_FALSE(Parse(text));
  EXPECT_EQ(RowText(s, 1), "right");
}

TEST_F(ParseArticleTest, DirectivesSkipTheirOperands) {
  // Each directive ends the article; operand lines never become rows.
  for (std::vector<std::string> end :
       {std::vector<std::string>{"$PIC", "12"}, {"$FLI", "x"}, {"$EXPORT", "f"}, {"$EXPBIN", "name", " 12 ", "-$1F"}}) {
    SCOPED_TRACE(end[0]);
    std::vector<std::string> lines = {"$A", "", "text"};
    // No $END is added. The directive must end the article by itself, else the parse would run
    // into the file's end and halt.
    lines.insert(lines.end(), end.begin(), end.end());
    ASSERT_FALSE(Parse(Lines(lines)));
    EXPECT_EQ(RowText(s, 1), "text");
    EXPECT_EQ(s.MaxTop, 1);
  }
}

TEST_F(ParseArticleTest, BinaryExportWithoutANumberIsRuntimeError106) {
  // The bad text is the second number, after a valid 1, so the failure must come from reading that
  // operand.
  for (const char* bad : {"x", "", "12x", "1 2"}) {
    SCOPED_TRACE(bad);
    WriteFile("src.txt", Lines({"$A", "", "$EXPBIN", "name", "1", bad}));
    try {
      ParseArticle(s, "src.txt", "$A");
      ADD_FAILURE() << "no error";
    } catch (const rt::RuntimeError& e) { EXPECT_EQ(e.code, rt::kInvalidNumeric); }
  }
}

TEST_F(ParseArticleTest, ButtonRecordsCaptionTargetAndCells) {
  // The four characters " go " put the first caption at column 5, and its four letters fill
  // columns 5 to 8. Tildes, brackets and targets take no cells, so " on" starts at column 9 with
  // the ordinary colour 7.
  ParseBody({"", " go ~Next~[Page2] on", "|14~B~[x]C", "|20~D~[y]", "~Next~Page2]", "~a|1$~[t]"});
  ASSERT_EQ(s.ButtonCount(), 5u);
  const ButtonRecord& next = s.ButtonTable[0];
  EXPECT_EQ(next.Row, 1);
  EXPECT_EQ(next.Column, 5);
  EXPECT_EQ(next.Width, 4);
  EXPECT_EQ(next.Caption, "Next");
  EXPECT_EQ(next.Target, "Page2");
  EXPECT_EQ(RowText(s, 1), " go Next on");
  for (int c = 5; c <= 8; ++c) EXPECT_EQ(AttrAt(s, 1, c), 0x57);
  EXPECT_EQ(AttrAt(s, 1, 9), 7);

  EXPECT_EQ(AttrAt(s, 2, 1), 0x5E);  // the foreground on magenta
  EXPECT_EQ(AttrAt(s, 2, 2), 14);    // the colours come back after the "]"
  EXPECT_EQ(RowText(s, 2), "BC");
  EXPECT_EQ(AttrAt(s, 3, 1), 0xD4);             // a blinking foreground blinks on the button too
  EXPECT_EQ(s.ButtonTable[3].Target, "age2");   // the character after the closing "~" is skipped
  EXPECT_EQ(s.ButtonTable[4].Caption, "a|1$");  // no codes inside a button
  EXPECT_EQ(s.ButtonTable[4].Target, "t");
  EXPECT_EQ(RowText(s, 5), "a|1$");
}

TEST_F(ParseArticleTest, CaptionPastColumn80DrawsOnlyWithinTheRow) {
  std::string caption(90, 'c');
  std::string target(84, 't');  // the line stays within 255 characters
  // The line has 76 + 1 + 90 + 1 + 1 + 84 + 1 = 254 characters. The caption starts in column 77,
  // so four of its letters fit before the row ends; the other 86 must not reach row 2.
  ParseBody({"", std::string(76, ' ') + "~" + caption + "~[" + target + "]", "next"});
  ASSERT_EQ(s.ButtonCount(), 1u);
  const ButtonRecord& b = s.ButtonTable[0];
  EXPECT_EQ(b.Column, 77);
  EXPECT_EQ(b.Width, 90);
  EXPECT_EQ(b.Caption, std::string(80, 'c'));
  EXPECT_EQ(b.Target, std::string(80, 't'));  // 80 of them kept
  EXPECT_EQ(RowText(s, 1), std::string(76, ' ') + "cccc");
  EXPECT_EQ(RowText(s, 2), "next");
}

TEST_F(ParseArticleTest, EveryButtonIsRecordedBeyondForty) {
  std::vector<std::string> body = {""};
  for (int r = 1; r <= 150; ++r) {
    std::string line;
    // Each button is six characters of text and one cell wide, so 40 of them take 240 characters
    // and end at column 40; 150 rows give 6000 buttons. The last target is 'A' + 189 % 26 = 'A' +
    // 7, an H.
    for (int k = 0; k < 40; ++k) line += "~b~[" + std::string(1, static_cast<char>('A' + (r + k) % 26)) + "]";
    body.push_back(line);
  }
  ParseBody(body);
  ASSERT_EQ(s.ButtonCount(), 6000u);
  const ButtonRecord& last = s.ButtonTable.back();
  EXPECT_EQ(last.Row, 150);
  EXPECT_EQ(last.Column, 40);
  EXPECT_EQ(last.Target, std::string(1, 'A' + (150 + 39) % 26));
}

struct FailureCase {
  const char* Name;
  std::string Text;
  std::string Message;
};

TEST_F(ParseArticleTest, FailuresEndWithTheirMessageAndCode1) {
  std::vector<std::string> rows201 = {"$A"};
  for (int r = 0; r < 201; ++r) rows201.push_back("r");
  rows201.push_back("$END");
  // The row number in the button messages counts the id line as 1: with the body {"", "ok", "x
  // ~abc"} the bad line is the fourth.
  const std::vector<FailureCase> cases = {
      {"empty file", "", " \xFE Chyba: Nenasel jsem clanek $A !"},
      {"no id line", Lines({"text", "$END"}), " \xFE Chyba: Nenasel jsem clanek $A !"},
      {"id line is the last line", Lines({"text", "$A"}), " \xFE Chyba: Nenasel jsem clanek $A !"},
      {"id line is the last line without a line end", "text\r\n$A", " \xFE Chyba: Nenasel jsem clanek $A !"},
      {"button without closing tilde", Article("$A", {"", "ok", "x ~abc"}),
       " \xFE Chyba: tlacitko na 4. radce je blbe !"},
      {"button without bracket", Article("$A", {"", "~abc~[def"}), " \xFE Chyba: tlacitko na 3. radce je blbe !"},
      {"button ending at its tilde", Article("$A", {"", "~abc~"}), " \xFE Chyba: tlacitko na 3. radce je blbe !"},
      {"201 rows", Lines(rows201), " \xFE Chyba: clanek nema konec !"},
      {"file ends without a directive", Lines({"$A", "", "text"}), " \xFE Chyba: clanek nema konec !"},
      {"continued row runs to the file's end", Lines({"$A", "x$", "y$"}), " \xFE Chyba: clanek nema konec !"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::optional<rt::Halt> h = Parse(c.Text);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->code, 1);
    EXPECT_EQ(h->message, c.Message);
  }
  std::optional<rt::Halt> h;
  try {
    ParseArticle(s, "missing.txt", "$A");
  } catch (const rt::Halt& e) { h = e; }
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, 1);
  EXPECT_EQ(h->message, " \xFE Chyba: Nenasel jsem datovy soubor !");
}

TEST_F(ParseArticleTest, TwoHundredRowsRender) {
  std::vector<std::string> body;
  for (int r = 0; r < 200; ++r) body.push_back("r" + std::to_string(r));
  ParseBody(body);
  EXPECT_EQ(RowText(s, 1), "r1");
  EXPECT_EQ(RowText(s, 199), "r199");
  EXPECT_EQ(RowText(s, 200), "");
}

TEST(ReadNumberTest, ReadsTheMarkupsNumbers) {
  struct Case {
    const char* Text;
    std::optional<int32_t> Value;
  };
  // Blanks may lead, then a sign, then $ for hexadecimal: -$1F is -(16 + 15) = -31. The whole text
  // must be used up, and 99999999999 is refused because it does not fit in 32 bits.
  for (Case c : {Case{"14", 14},
                 {" 9", 9},
                 {"+3", 3},
                 {"-1", -1},
                 {"$C", 12},
                 {"$c", 12},
                 {"-$1F", -31},
                 {"007", 7},
                 {"", std::nullopt},
                 {" ", std::nullopt},
                 {"+", std::nullopt},
                 {"$", std::nullopt},
                 {"1x", std::nullopt},
                 {"9 ", std::nullopt},
                 {"$G", std::nullopt},
                 {"99999999999", std::nullopt}}) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ReadNumber(c.Text), c.Value);
  }
}

}  // namespace
}  // namespace zox2htm
