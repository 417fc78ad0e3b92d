// The exported page follows the text screen: for sources that once made the
// page differ (long lines and their "$", picture names of every byte, an
// article that ends at a directive, codes the screen does not read as codes,
// text behind column 80), every row of the page reads, cell for cell and in
// its colours, as the renderer's row that the viewer shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "zox2htm/article.h"
#include "zox2htm/html_page.h"
#include "zox2htm/tests/page_rows.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

using testing::Lines;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

struct RowsCase {
  std::string Name;
  std::vector<std::string> Lines;  // the source text; the article is "$A"
  std::vector<int> Marked;
};

// A line of `length` characters, "$" at the 255th and at the last where asked.
std::string LongLine(std::size_t length, bool dollarAt255, bool dollarLast) {
  std::string line;
  for (std::size_t i = 0; i < length; ++i) line.push_back(static_cast<char>('a' + i % 26));
  if (dollarAt255 && length >= 255) line[254] = '$';
  if (dollarLast) line.back() = '$';
  return line;
}

std::vector<RowsCase> Cases() {
  std::vector<RowsCase> cases;
  for (std::size_t length : {254, 255, 256, 300})
    for (bool at255 : {false, true})
      for (bool last : {false, true}) {
        if (at255 && length < 255) continue;
        cases.push_back({"line of " + std::to_string(length) + (at255 ? ", $ at 255" : "") + (last ? ", $ last" : ""),
                         {"$A", "", "|14" + LongLine(length - 3, at255, last), "second", "third", "fourth", "$END"},
                         {2}});
      }
  const std::string upper = "\x80\x93\xCD\xFF";
  cases.push_back(
      {"picture names of the upper half, a quote, a blank and a NUL",
       {"$A", "", "|12~One~[" + upper + ".gif] ~Two~[a \"b\".gif] and ~Three~[n" + std::string(1, '\0') + "l.gif]",
        "after", "$END", "$" + upper + ".gif", "$PIC", "0"},
       {}});
  for (const char* directive : {"$PIC", "$FLI", "$EXPORT"})
    cases.push_back({std::string("an article ending at ") + directive,
                     {"$A", "", "|10text", directive, "0", "$B", "", "~b~[b.gif]", "more", "$END"},
                     {}});
  cases.push_back(
      {"bars before digits, a blank, a minus",
       {"$A", "", "a|| 12b", "c||-5d", "e||1||2f", "|14g||3h|xxi||1j", "k|1", "|14~cap~[p.gif]||2l", "$END"},
       {}});
  cases.push_back({"text past column 80",
                   {"$A", "", "|14" + std::string(85, 'x') + "|07tail", std::string(79, 'y') + "|12zz",
                    std::string(78, '.') + "~abcd~[p.gif]", "|13" + std::string(70, 'w') + "$", std::string(20, 'v'),
                    "after", "$END"},
                   {}});
  cases.push_back(
      {"a heading with a colour of its own", {"$A", "", "plain", "|14Heading", "under it", "|07x", "$END"}, {2}});
  return cases;
}

TEST(PageRows, EveryRowOfThePageIsTheScreensRow) {
  for (const RowsCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    ScratchDir dir;
    WriteFile("src.txt", Lines(c.Lines));
    State s;
    s.SourceName = "src.txt";
    s.CurrentId = "$A";
    s.BaseName = "A";
    ParseArticle(s, s.SourceName, s.CurrentId);
    for (int r : c.Marked) s.MarkTable[static_cast<std::size_t>(r)].Marked = 1;
    WriteHtmlPage(s);
    const std::string page = ReadFile("A.htm");
    const std::vector<std::string> faults =
        testing::PageRowFaults(page, s, std::min<int>(s.MaxTop + kViewRows - 1, kBufferRows));
    for (const std::string& f : faults) ADD_FAILURE() << f;
    if (!faults.empty()) ADD_FAILURE() << page;
  }
}

// Every address the page writes names the bytes of the file written for it.
TEST(PageRows, PictureAddressesArePercentEncodedBytes) {
  ScratchDir dir;
  WriteFile("src.txt", Lines({"$A", "", "~P~[\x93\xCD \"q.gif] ~N~[n" + std::string(1, '\0') + ".gif]", "$END"}));
  State s;
  s.SourceName = "src.txt";
  s.CurrentId = "$A";
  s.BaseName = "A";
  WriteHtmlPage(s);
  const std::string page = ReadFile("A.htm");
  EXPECT_NE(page.find("<IMG SRC=\"../../pictures/%93%CD%20%22q.gif\""), std::string::npos) << page;
  EXPECT_NE(page.find("<IMG SRC=\"../../pictures/n%00.gif\""), std::string::npos) << page;
  EXPECT_EQ(page.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace zox2htm
