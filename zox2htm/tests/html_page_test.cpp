// The HTML page: the converted lines, the headings, the frame of the page,
// byte for byte.
#include "zox2htm/html_page.h"

#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

using testing::Article;
using testing::Lines;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// The page's own lines, written out here as the site expects them (Windows-1250).
const std::string kHeaderBeforeTitle = "<HTML>\r\n<HEAD>\r\n  <TITLE>Z\xF3xel:";
// The title goes between the two header parts. The last line opens the PRE and a FONT in A8A8A8,
// colour 7, in which every page begins, so a body needs no colour code of its own to be visible.
const std::string kHeaderAfterTitle =
    "(6)</TITLE>\r\n"
    "  <META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1250\">\r\n"
    "</HEAD>\r\n"
    "\r\n"
    "<BODY BGCOLOR=\"000000\" TEXT=\"FCFCFC\" VLINK=\"FFD000\" ALINK=\"FFF000\" LINK=\"#FFA000\">\r\n"
    "\r\n"
    "<CENTER>\r\n"
    "<BR>\r\n"
    "<BR>\r\n"
    "<!--#include virtual=\"/cgi-bin/reklama?ignore=ZOXELPROUZEK&lang=C\"-->\r\n"
    "<BR>\r\n"
    "<BR>\r\n"
    "</CENTER>\r\n"
    "\r\n"
    "<CENTER>\r\n"
    "  <TABLE>\r\n"
    "    <TR>\r\n"
    "      <TD>\r\n"
    "       <PRE>\r\n"
    "        <FONT COLOR=#A8A8A8>\r\n";
// Closes the FONT that is open at the end of the body, then the tags of the header from the inside
// out. The literal is split after \xF8 because the letters "edc" that follow are hex digits and
// would be read as part of the escape.
const std::string kFooter =
    "        </FONT>\r\n"
    "      </PRE>\r\n"
    "    </TD>\r\n"
    "  </TR>\r\n"
    "</TABLE>\r\n"
    "<BR>\r\n"
    "<IMG SRC=\"/cgi-bin/Count.cgi?df=zoxel.dat|dd=dots\" ALT=\"[Pocitadlo]\">\r\n"
    "<BR><BR>\r\n"
    "<A HREF=\"../../clanky.html\">[ P\xF8"
    "edchoz\xED str\xE1nka ]</A><FONT COLOR=#FFFFFF> | </FONT>\r\n"
    "<A HREF=\"../../home.html\">[ Hlavn\xED str\xE1nka ]</A>\r\n"
    "</CENTER>\r\n"
    "<BR>\r\n"
    "<!--#include file=\"footer.inc\"-->\r\n"
    "</BODY></HTML>\r\n"
    "\r\n"
    "\r\n";

// Begins with the quote that ends the SRC address, as HeadingLine puts it directly behind ".gif".
const std::string kHeadingAlt = "\" ALT=\"Obr\xE1zek: nadpis \xE8l\xE1nku\"></CENTER>";

// A colour change first closes the FONT that is open. The header opens the first one and the
// footer closes the last, so exactly one is open throughout and the tags stay in balance.
std::string Colour(const std::string& hex) { return "</FONT><FONT COLOR=#" + hex + ">"; }

// Target and caption go in unchanged, so a case passes them as the page should show them: the
// target percent-encoded, the caption with its quotes escaped, because it stands inside ALT.
std::string PictureLine(const std::string& target, const std::string& caption) {
  return "<CENTER><IMG SRC=\"../../pictures/" + target + "\" ALT=\"Obr\xE1zek: " + caption + "\"></CENTER>";
}

// The caption is always drawn in white, and afterwards the colour that was valid before the button
// is opened again; hex is that colour.
std::string CaptionLine(const std::string& caption, const std::string& hex) {
  return "</FONT><FONT COLOR=#FCFCFC><CENTER>" + caption + "</CENTER></FONT><FONT COLOR=#" + hex + ">";
}

// The picture name comes with its number but without ".gif", "A1" for the first run of article A.
std::string HeadingLine(const std::string& picture) {
  return "<CENTER><IMG SRC=\"../../pictures/" + picture + ".gif" + kHeadingAlt;
}

// One source line with the colour in force before it, the page lines it becomes, and the colour it
// leaves for the line after it.
struct LineCase {
  const char* Name;
  std::string Line;
  uint16_t ColourBefore;
  std::vector<std::string> Lines;
  uint16_t ColourAfter;
};

class ConvertPageLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ConvertPageLineTest, GivesThePageLines) {
  const LineCase& c = GetParam();
  // The colour is passed by reference: the call reads the old one from it and leaves the new one
  // in it, which is how a colour carries over from one source line to the next.
  uint16_t colour = c.ColourBefore;
  PageLines got = ConvertPageLine(colour, c.Line);
  EXPECT_EQ(got.Lines, c.Lines);
  EXPECT_EQ(colour, c.ColourAfter);
}

// Far more than the 80 columns of a row, so that the cut at the right edge shows.
const std::string kLong(300, 'x');

// A foreground code is a bar and two characters, read as a number: "$F" is 15, " 2" is 2, and 20
// keeps its low four bits, 4. A background code is two bars and one character and leaves no trace
// on the page. A button breaks its line into the text before it, an empty line, the picture, the
// caption and the rest. Only shown characters count towards the 80 columns: 78 dots leave room for
// "ab" of the caption "abcd", whose ALT text stays whole, and a code behind the edge no longer
// changes the colour.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConvertPageLineTest,
    ::testing::Values(
        LineCase{"Foreground", "|14Hello", 0, {Colour("FCFC54") + "Hello"}, 14},
        LineCase{"Background", "||1Hello", 3, {"Hello"}, 3}, LineCase{"NotANumber", "|xxHello", 0, {"|xxHello"}, 0},
        LineCase{"HexAndSignedCodes",
                 "|$Fa| 2b|+3c",
                 0,
                 {Colour("FCFCFC") + "a" + Colour("00A800") + "b" + Colour("00A8A8") + "c"},
                 3},
        LineCase{"ColourBeyond15TakesLowBits", "|20X|-1Y", 0, {Colour("A80000") + "X" + Colour("FCFCFC") + "Y"}, 15},
        LineCase{"CodeCutOffByLineEnd", "A|1", 0, {"A|1"}, 0},
        LineCase{"BackgroundThenForeground", "||2|10G", 0, {Colour("54FC54") + "G"}, 10},
        // Codes are read as the screen reads them: two background codes in a
        // row, and bars before a blank or a sign that make no number.
        LineCase{"TwoBackgroundCodes", "||1||2X", 0, {"X"}, 0},
        LineCase{"BarsBeforeABlank", "a|| 12b", 0, {"a|| 12b"}, 0},
        LineCase{"BarsBeforeAMinus", "c||-5d", 0, {"c||-5d"}, 0}, LineCase{"Tilde", "A~~B", 0, {"A~B"}, 0},
        // A foreground code that is no number leaves foreground 0 behind; the
        // next background code draws in it, as on the screen.
        LineCase{"BackgroundAfterABadForeground",
                 "|14a|xxb||1c",
                 0,
                 {Colour("FCFC54") + "a|xxb" + Colour("000000") + "c"},
                 0},
        LineCase{"Button",
                 "|14See ~Picture~[pic1.gif] |07end",
                 0,
                 {Colour("FCFC54") + "See ", "", PictureLine("pic1.gif", "Picture"), CaptionLine("Picture", "FCFC54"),
                  " " + Colour("A8A8A8") + "end"},
                 7},
        LineCase{"CaptionBeforeAnyColour",
                 "~Go~[a.gif]",
                 0,
                 {"", "", PictureLine("a.gif", "Go"), CaptionLine("Go", "000000"), ""},
                 0},
        LineCase{"CharacterAfterClosingTildeSkipped",
                 "~Next~Page2]",
                 0,
                 {"", "", PictureLine("age2", "Next"), CaptionLine("Next", "000000"), ""},
                 0},
        LineCase{"SeveralButtonsOneLine",
                 "A ~x~[p1.gif] B |12~y~[p2.gif] C",
                 0,
                 {"A ", "", PictureLine("p1.gif", "x"), CaptionLine("x", "000000"), " B " + Colour("FC5454"), "",
                  PictureLine("p2.gif", "y"), CaptionLine("y", "FC5454"), " C"},
                 12},
        LineCase{"EscapedText", "a<b> & \"c\"", 0, {"a&lt;b&gt; &amp; \"c\""}, 0},
        LineCase{
            "EscapedButton",
            "~\"A&B\"<~[x\"y.gif]",
            0,
            {"", "", PictureLine("x%22y.gif", "&quot;A&amp;B&quot;&lt;"), CaptionLine("\"A&amp;B\"&lt;", "000000"), ""},
            0},
        LineCase{"CodesInsideCaptionAreText",
                 "~|14x~[a.gif]",
                 0,
                 {"", "", PictureLine("a.gif", "|14x"), CaptionLine("|14x", "000000"), ""},
                 0},
        // Which lines end the article is the page writer's business.
        LineCase{"EndInTheTextIsText", "|07text $END", 0, {Colour("A8A8A8") + "text $END"}, 7},
        LineCase{"CzechLetters", "\x87\x80\xA8\x9B", 0, {"\xE8\xC8\x9A\x8A"}, 0},
        // Characters Windows-1250 would show as others: their own character.
        LineCase{"OtherCharactersAsReferences",
                 "\x93\xC4\xC4\xDB\x01\x7F\xE8\xFF" + std::string(1, '\0') + "a",
                 0,
                 {"&#244;&#9472;&#9472;&#9608;&#9786;&#8962;&#934;&#160; a"},
                 0},
        // Picture addresses name the bytes of the file the ripper writes.
        LineCase{"AddressPercentEncoded",
                 std::string("~P~[\x93 \xCD'.gif]"),
                 0,
                 {"", "", PictureLine("%93%20%CD%27.gif", "P"), CaptionLine("P", "000000"), ""},
                 0},
        // The screen shows 80 columns: nothing behind them reaches the page,
        // neither text nor codes.
        LineCase{"TextPastColumn80NotShown", "|14" + kLong + "|07!", 0, {Colour("FCFC54") + std::string(80, 'x')}, 14},
        LineCase{"CaptionPastColumn80",
                 std::string(78, '.') + "~abcd~[p.gif]",
                 0,
                 {std::string(78, '.'), "", PictureLine("p.gif", "abcd"), CaptionLine("ab", "000000"), ""},
                 0}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.Name); });

// A button that the screen cannot draw stops the page as it stops the
// renderer.
TEST(ConvertPageLine, AnUnclosedButtonStopsAsTheRendererDoes) {
  // The first line never closes its caption, the second never closes its target.
  for (const char* line : {"a ~open and |14b", "~cap~[target"}) {
    uint16_t colour = 0;
    try {
      ConvertPageLine(colour, line);
      ADD_FAILURE() << line;
    } catch (const rt::Halt& h) {
      EXPECT_EQ(h.code, 1);
      EXPECT_EQ(h.message, BrokenButtonMessage(2));
    }
  }
}

TEST(KamenickyToWindows, ConvertsTheThirtyLettersOnceAndNothingElse) {
  // The two strings are paired by position, each small letter followed by its capital: 0x88
  // becomes 0xEC, 0x89 becomes 0xCC.
  const std::string kam =
      "\x88\x89\xA8\x9B\x87\x80\xA9\x9E\x91\x92\x98\x9D\xA0\x8F\xA1\x8B\x82\x90\xA3\x97\x96\xA6\x9F\x86\xA4\xA5\x83"
      "\x85\xA2\x95";
  const std::string win =
      "\xEC\xCC\x9A\x8A\xE8\xC8\xF8\xD8\x9E\x8E\xFD\xDD\xE1\xC1\xED\xCD\xE9\xC9\xFA\xDA\xF9\xD9\x9D\x8D\xF2\xD2\xEF"
      "\xCF\xF3\xD3";
  EXPECT_EQ(KamenickyToWindows(kam), win);
  // 0x9E is both a Kamenicky letter (R caron) and the Windows byte of z
  // caron: converted once, never twice.
  EXPECT_EQ(KamenickyToWindows("\x91\x9E"), "\x9E\xD8");
  // The other 226 byte values, NUL among them, must come through unchanged.
  std::string others;
  for (int b = 0; b < 256; ++b)
    if (kam.find(static_cast<char>(b)) == std::string::npos) others.push_back(static_cast<char>(b));
  EXPECT_EQ(KamenickyToWindows(others), others);
}

class WriteHtmlPageTest : public ::testing::Test {
 protected:
  // The page is written from these three: the article CurrentId is looked up in SourceName and
  // goes to BaseName plus ".htm". Title stays empty unless a test sets it.
  void SetUp() override {
    s.SourceName = "src.txt";
    s.CurrentId = "$A";
    s.BaseName = "A";
  }
  std::string Page() { return ReadFile("A.htm"); }
  // Cuts out what stands between header and footer, so that a test compares only its own rows. A
  // page without the two gives "<no frame>", which matches no expected body and shows up plainly
  // in the failure.
  std::string Body(const std::string& page) {
    const std::size_t start = page.find(kHeaderAfterTitle);
    const std::size_t end = page.rfind(kFooter);
    if (start == std::string::npos || end == std::string::npos) return "<no frame>";
    return page.substr(start + kHeaderAfterTitle.size(), end - start - kHeaderAfterTitle.size());
  }
  // Only the flag is set, without a saved row: these tests parse nothing into the screen rows, and
  // the page takes its text from the source file.
  void Mark(std::initializer_list<int> rows) {
    for (int r : rows) s.MarkTable[r].Marked = 1;
  }

  ScratchDir dir;
  State s;
};

TEST_F(WriteHtmlPageTest, WholePageByteForByte) {
  // The article stands between another one and a stray line, and neither may reach the page. Its
  // empty first line is row 0, which the page keeps as a blank line, unlike the text dump.
  WriteFile("src.txt", Lines({"$OTHER", "x", "$END"}) + Article("$A", {"", "|14Hello", "plain & <b>"}) + "tail\r\n");
  WriteHtmlPage(s);
  EXPECT_EQ(Page(), kHeaderBeforeTitle + kHeaderAfterTitle + "\r\n" + Colour("FCFC54") + "Hello\r\n" +
                        "plain &amp; &lt;b&gt;\r\n" + kFooter);
}

TEST_F(WriteHtmlPageTest, TitleIsConvertedAndEscaped) {
  WriteFile("src.txt", Article("$A", {"x"}));
  // The title is in the source's Kamenicky bytes: 0x87 and 0xA0 have to arrive as 0xE8 and 0xE1,
  // and "<1>" must not become a tag.
  s.Title = "\x87l\xA0nek <1>";
  WriteHtmlPage(s);
  const std::string header = kHeaderBeforeTitle + "\xE8l\xE1nek &lt;1&gt;" + kHeaderAfterTitle;
  EXPECT_EQ(Page().substr(0, header.size()), header);
}

// The page shows the article's rows as the screen does: every unmarked row
// stays, each run of marked rows gives way to its own picture, numbered as
// the heading pictures are, and the renderer's directives end the body.
TEST_F(WriteHtmlPageTest, RowsOfTheScreenWithEachRunAsItsPicture) {
  struct Case {
    const char* Name;
    std::vector<std::string> Body;
    std::vector<int> Marked;
    std::string Page;
  };
  // A heading takes the place of its whole run and brings a blank line before it, whatever the
  // number of rows.
  const std::string h1 = "\r\n" + HeadingLine("A1") + "\r\n", h2 = "\r\n" + HeadingLine("A2") + "\r\n";
  // Rows count from 0, so "l1" is row 0 and the marks 1, 2 and 3 cover "l2" to "l4". A "$" at the
  // end of a line joins the next line to the same row: "a$" and "b" are both row 1, which makes
  // "l3" row 2, and "x$", "$" and "y" together are one marked row. "$END" ends nothing when it
  // stands inside a line.
  const std::vector<Case> cases = {
      {"rows 1 to 3", {"l1", "l2", "l3", "l4", "l5", "l6"}, {1, 2, 3}, "l1\r\n" + h1 + "l5\r\nl6\r\n"},
      {"a heading in the middle",
       {"l1", "l2", "l3", "l4", "l5", "l6"},
       {4},
       "l1\r\nl2\r\nl3\r\nl4\r\n" + h1 + "l6\r\n"},
      {"two runs, one row between",
       {"l1", "l2", "l3", "l4", "l5", "l6"},
       {1, 2, 4},
       "l1\r\n" + h1 + "l4\r\n" + h2 + "l6\r\n"},
      {"a continued line above the run", {"l1", "a$", "b", "l3", "l4"}, {2}, "l1\r\nab\r\n" + h1 + "l4\r\n"},
      {"a continued row marked", {"l1", "x$", "$", "y", "l3"}, {1}, "l1\r\n" + h1 + "l3\r\n"},
      {"$END in the text above the run",
       {"l1", "the $END word", "l3", "l4"},
       {2},
       "l1\r\nthe $END word\r\n" + h1 + "l4\r\n"},
      {"a directive ends the body", {"one", "$PIC", "two"}, {}, "one\r\n"},
      // The screen keeps no row that the article's end leaves open.
      {"a row left open by the end", {"one", "open$", "$EXPORT", "x"}, {}, "one\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The marks of the previous case would otherwise still hide rows in this one.
    s.MarkTable = {};
    for (int r : c.Marked) s.MarkTable[r].Marked = 1;
    // No "$END" is added here: the body ends at a directive of the case itself or at the end of
    // the file.
    std::vector<std::string> lines = {"$A"};
    lines.insert(lines.end(), c.Body.begin(), c.Body.end());
    WriteFile("src.txt", Lines(lines));
    WriteHtmlPage(s);
    EXPECT_EQ(Body(Page()), c.Page);
  }
}

TEST_F(WriteHtmlPageTest, RowsAbove200AreUnmarked) {
  std::vector<std::string> body;
  for (int i = 1; i <= 203; ++i) body.push_back("l" + std::to_string(i));
  WriteFile("src.txt", Article("$A", body));
  // Row 200 is the line "l201", the last that can be marked. "l202" and "l203" are rows 201 and
  // 202 and stay as text.
  Mark({200});
  WriteHtmlPage(s);
  const std::string b = Body(Page());
  EXPECT_NE(b.find("l200\r\n\r\n" + HeadingLine("A1") + "\r\nl202\r\nl203\r\n"), std::string::npos)
      << b.substr(b.size() - 300);
}

// Every page starts in the renderer's light grey, so that the text after a
// button on a page that sets no colour before it stays visible.
TEST_F(WriteHtmlPageTest, PageColourStartsAtSevenOnEveryPage) {
  WriteFile("src.txt", Article("$A", {"|12red", "~Pic~[p.gif] after"}));
  WriteHtmlPage(s);
  EXPECT_EQ(s.PageColour, 12);
  // The same state writes both pages. PageColour still holds 12 from the first, so the second
  // shows that the writer sets it back to 7 before it starts.
  WriteFile("src.txt", Article("$A", {"", "~Pic~[p.gif] after"}));
  WriteHtmlPage(s);
  EXPECT_EQ(s.PageColour, 7);
  // The first line break is the empty row 0, the next two are the empty text before the button and
  // the empty line that follows it.
  EXPECT_EQ(Body(Page()),
            "\r\n\r\n\r\n" + PictureLine("p.gif", "Pic") + "\r\n" + CaptionLine("Pic", "A8A8A8") + "\r\n after\r\n");
}

// Buttons to articles are links to their pages, back steps go back in the
// browser; pictures and targets that name nothing keep their picture line.
TEST_F(WriteHtmlPageTest, ButtonsToPagesBecomeLinks) {
  // "B" and the long id name articles. "pic" names a picture section, "NONE" nothing at all, and
  // "|0" goes no step back, so these keep their picture line, as "p.gif" does.
  WriteFile("src.txt", Article("$A", {"", "|14~B~[B] ~Back~[|2] ~Long~[LONGNAME\x87] x", "~Pic~[p.gif]", "~Sec~[pic]",
                                      "~None~[NONE] ~Zero~[|0]"}) +
                           Article("$B", {"b"}) + Article("$LONGNAME\x87", {"c"}) + Lines({"$pic", "$PIC", "0"}));
  // Both long ids shorten to "LONGN\x87". The one listed first keeps that stem and the other gets
  // "LONGN2", so a link has to take its page name from this table and not from the id alone.
  s.Stems = StemTable::Unique({"$A", "$LONGNX\x87", "$LONGNAME\x87"});  // the long one collides
  WriteHtmlPage(s);
  // Links stay within their line, next to the text around them, while a picture button still
  // breaks its line. "|2" becomes two steps back in the browser's history.
  EXPECT_EQ(Body(Page()),
            "\r\n" + Colour("FCFC54") + "<A HREF=\"B.htm\">B</A> <A HREF=\"javascript:history.go(-2)\">Back</A> " +
                "<A HREF=\"LONGN2.htm\">Long</A> x\r\n" + "\r\n\r\n" + PictureLine("p.gif", "Pic") + "\r\n" +
                CaptionLine("Pic", "FCFC54") + "\r\n\r\n" + "\r\n\r\n" + PictureLine("pic", "Sec") + "\r\n" +
                CaptionLine("Sec", "FCFC54") + "\r\n\r\n" + "\r\n\r\n" + PictureLine("NONE", "None") + "\r\n" +
                CaptionLine("None", "FCFC54") + "\r\n " + "\r\n\r\n" + PictureLine("%7C0", "Zero") + "\r\n" +
                CaptionLine("Zero", "FCFC54") + "\r\n\r\n");
}

TEST_F(WriteHtmlPageTest, HeadingPictureNameIsPercentEncoded) {
  WriteFile("src.txt", Article("$A&\"", {"l1", "l2"}));
  s.CurrentId = "$A&\"";
  s.BaseName = "A&\"";
  Mark({1});
  WriteHtmlPage(s);
  // Only the address is encoded, "&" as %26 and the quote as %22, followed by the run number 1.
  // The page file itself is opened under the plain name.
  EXPECT_NE(ReadFile("A&\".htm").find("<IMG SRC=\"../../pictures/A%26%221.gif\""), std::string::npos);
}

TEST_F(WriteHtmlPageTest, MissingIdLineStopsWithAMessage) {
  // Three ways to miss the article: its id is not in the file, its id is the file's last line with
  // nothing behind it, or the file is empty.
  for (const std::string& text : {Lines({"$B", "x", "$END"}), Lines({"$B", "$A"}), std::string()}) {
    WriteFile("src.txt", text);
    try {
      WriteHtmlPage(s);
      ADD_FAILURE() << "no stop for " << text;
    } catch (const rt::Halt& h) {
      EXPECT_EQ(h.code, 1);
      EXPECT_EQ(h.message, " \xFE Chyba: Nenasel jsem clanek $A !");
    }
  }
}

TEST_F(WriteHtmlPageTest, MissingSourceIsARuntimeError) {
  // A source that cannot be opened is a RuntimeError from the file layer; the Halt above is for a
  // file that was read but lacks the article.
  s.SourceName = "nothing.txt";
  try {
    WriteHtmlPage(s);
    ADD_FAILURE();
  } catch (const rt::RuntimeError& e) { EXPECT_EQ(e.code, 2); }
}

}  // namespace
}  // namespace zox2htm
