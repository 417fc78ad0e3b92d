// The web edition: the file stems, the rows of a
// page, and whole runs that leave out what cannot be written.
#include "zox2htm/site.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>

#include "platform/runtime.h"
#include "testing/console_run.h"
#include "testing/crash.h"
#include "zox2htm/article.h"
#include "zox2htm/site_template.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

namespace fs = std::filesystem;
using testing::Article;
using testing::Lines;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Exit code of a run and everything it printed, so that a test can check both after the run is
// over.
struct SiteRun {
  int Code;
  std::string Out;
};
// Runs the site export inside this process with its console output captured. Relative paths
// resolve in the scratch directory the calling test has entered. A data argument of "-" asks for a
// site without pictures; a name that cannot be opened is reported instead.
SiteRun Site(const std::string& source, const std::string& data, const std::string& dir) {
  std::vector<std::string> args = {"zox2htm", "--site", source, data, dir};
  const zoxel::testing::ConsoleRun run = zoxel::testing::RunCaptured([&args] { return RunSite(args); });
  return {run.Code, run.Console};
}

// The two lists run in parallel: want[i] is the stem of names[i], and an empty one means the
// article gets no page. "uvodnik" is numbered because it differs from "UVODNIK" in case alone,
// which would be the same file on a file system that ignores case.
TEST(SiteStems, OwnNamesWhereSafeOthersMadeUnique) {
  // The order matters here: "a b" comes before "a_b", yet the later one keeps the stem, since a
  // name usable as it stands goes before one that had to be changed. "a b" turns into "a_b", finds
  // that taken and ends as "a_b-2".
  const std::vector<std::string> names = {"index", "UVODNIK", "uvodnik", "a b",       "a_b",   "..",
                                          "x/y",   "",        ".",       "\x87lanek", "ok.v2", ".hidden"};
  const std::vector<std::string> want = {"index", "UVODNIK", "uvodnik-2", "a_b-2",  "a_b",   "",
                                         "",      "",        "",          "_lanek", "ok.v2", "hidden"};
  EXPECT_EQ(AssignStems(names), want);
}

// The article is parsed first, so the block is built from real cells and a real button table
// rather than from ones made by hand as in the tests below.
TEST(SiteBlock, RunsOfOneAttributeAndCaptionsAsLinks) {
  ScratchDir dir;
  // The blue background of the second row carries over into the third.
  WriteFile("src.txt", Article("$BEGIN", {"", "|14A<&~Go~[X]|07b", "||1|15 ~~", "|20!"}));
  State s;
  ParseArticle(s, "src.txt", "$BEGIN");
  // ScreenBlock sets an entry for each attribute it meets and clears none, so the array has to
  // start all false.
  std::array<bool, 256> used{};
  // The links run parallel to the button table, so the one CellLink belongs to "Go". Its 0 means
  // an ordinary link, without the data-back attribute.
  const std::string block = ScreenBlock(s.ScreenBuffer, 3, s.ButtonTable, {CellLink{"X.html", 0}}, used);
  // Blanks on black end no row; the blue ones stay.
  EXPECT_EQ(block,
            "<div id=\"z\"><pre>\n<span class=\"c0e\">A&lt;&amp;</span><a class=\"c5e\" href=\"X.html\">Go</a>b\n"
            "<span class=\"c1f\"> ~</span>\n"
            "<span class=\"c94\">!</span>\n</pre></div>\n");
  // Exactly five attributes may be set. Attribute 7 counts as used although its "b" is written
  // without a span. 0x94 comes from "|20" on the carried blue: 20 is 16 + 4, so the low digit is 4
  // and the 16 becomes the top bit, added to background 1.
  for (int a = 0; a < 256; ++a)
    EXPECT_EQ(used[static_cast<std::size_t>(a)], a == 7 || a == 0x0e || a == 0x5e || a == 0x1f || a == 0x94) << a;
}

// With its cells laid out by hand, the row has a black blank, then a link over three cells with
// three different attributes, then 76 more black blanks.
TEST(SiteBlock, ABackStepLinkAndALinkOverCellsOfSeveralAttributes) {
  // A button on a row left open by "$" before "$END" is never drawn, but
  // the viewer still follows it where its caption would be.
  std::vector<uint8_t> cells(160, 0);
  // Each cell is a character byte and an attribute byte, so bytes 2 and 3 are the second cell. The
  // third has only its attribute set, and its zero character comes out as a blank.
  cells[2] = 'q';
  cells[3] = 0x07;
  cells[5] = 0x0f;
  std::array<bool, 256> used{};
  // The button is on row 1, starts at column 2 counted from 1 and is three cells long, so it
  // covers the "q" and the two cells after it. Its colours differ, so the class moves from the
  // link to spans inside it; the "q" in attribute 7 gets a span without a class.
  const std::string block = ScreenBlock(cells, 1, {{1, 2, 3, "abc", "|2"}}, {CellLink{"index.html", 2}}, used);
  // The blanks of the link stay; those after it do not.
  EXPECT_EQ(block,
            "<div id=\"z\"><pre>\n<span class=\"c00\"> </span><a href=\"index.html\" data-back=\"2\"><span>q</span>"
            "<span class=\"c0f\"> </span><span class=\"c00\"> </span></a>\n</pre></div>\n");
}

// Blanks at the end of a row are dropped only while they are black on black. The three in 0x17
// show as a bar of colour, so they are kept in a span of their own with the extra class "t"; the
// 76 after them go.
TEST(SiteBlock, TrailingBlanksInAColourAreDrawnButNotCopied) {
  std::vector<uint8_t> cells(160, 0);
  cells[0] = 'a';
  cells[1] = 0x07;
  for (int c = 1; c < 4; ++c) cells[static_cast<std::size_t>(c) * 2 + 1] = 0x17;
  std::array<bool, 256> used{};
  EXPECT_EQ(ScreenBlock(cells, 1, {}, {}, used),
            "<div id=\"z\"><pre>\na<span class=\"c17 t\">   </span>\n</pre></div>\n");
}

// Sixty rows must split into blocks of 25, 25 and 10. Rows are lettered a to z and round again, so
// the letter beside a break tells which row it is: row 25 is "y", row 26 "z", row 51 "y" again and
// row 60 "h".
TEST(SiteBlock, OneScreenOfRowsABlock) {
  std::vector<uint8_t> cells(60 * 160, 0);
  for (int r = 0; r < 60; ++r) cells[static_cast<std::size_t>(r) * 160] = static_cast<uint8_t>('a' + r % 26);
  std::array<bool, 256> used{};
  const std::string block = ScreenBlock(cells, 60, {}, {}, used);
  // The text before the first break, "y</span>" and a newline, is 9 characters long. Taking 9 from
  // the position of the first break therefore proves that the match with "y" and "z" around it is
  // that very break, and not a later one.
  EXPECT_EQ(block.find("y</span>\n</pre><pre>\n<span class=\"c00\">z</span>\n"), block.find("</pre><pre>\n") - 9)
      << block;
  // The break before row 51 must also be the last one, so the remaining ten rows stay together.
  EXPECT_EQ(block.find("</pre><pre>\n<span class=\"c00\">y</span>"), block.rfind("</pre><pre>\n")) << block;
  EXPECT_TRUE(block.ends_with("\n<span class=\"c00\">h</span>\n</pre></div>\n")) << block;
}

// The title is plain text and gets escaped, in the title element and in the heading alike. Head,
// Before and After are markup already and go in unchanged, so their callers must do any escaping.
TEST(SitePages, OneMainAndOneHiddenHeadingAroundTheContent) {
  const PageFrame frame{.Title = "A<b",
                        .Style = "p{}",
                        .Head = "<meta name=\"x\">\n",
                        .Before = "<nav>n</nav>\n",
                        .After = "<footer>f</footer>\n"};
  const std::string page = PageHead(frame) + "<pre>x</pre>\n" + PageTail(frame);
  const std::string want[] = {
      "<title>A&lt;b</title>\n<meta name=\"x\">\n<style>p{}</style>",
      "<body>\n<nav>n</nav>\n<main>\n<h1>A&lt;b</h1>\n<pre>x</pre>\n</main>\n<footer>f</footer>\n<script>"};
  for (const std::string& w : want) EXPECT_NE(page.find(w), std::string::npos) << w << "\n" << page;
  // A picture page lies one folder below the articles, which is why its way back starts with
  // "../".
  const std::string picture = PicturePage(PageFrame{.Title = "P"}, "p.gif", 10, 10, 2, "../index.html");
  for (const std::string& p : {page, picture}) {
    for (const char* tag : {"<main>", "<h1>", "</main>"}) {
      // Found once and not again from the next position on: each tag has to be there exactly once,
      // on both kinds of page.
      const std::size_t at = p.find(tag);
      EXPECT_TRUE(at != std::string::npos && p.find(tag, at + 1) == std::string::npos) << tag << "\n" << p;
    }
  }
  EXPECT_NE(picture.find("<h1>P</h1>\n<div><a href=\"../index.html\""), std::string::npos) << picture;
}

// With `top` rows scrolled off, a 25-row screen ends at row top + 25, so a page needs that many
// rows: 26 for a top of 1. The buffer holds 200 rows, which a top of 175 just reaches.
TEST(SitePages, RowsTheViewerCanScrollTo) {
  for (int top : {1, 0, 5, 175}) EXPECT_EQ(PageRows(static_cast<uint8_t>(top)), std::min(200, top + 25)) << top;
}

// One source mixes what can be written with one case of each failure: a target that does not
// exist, an article without a usable file name, a caption that is not closed and a data file that
// is missing. The run must go on past all of them, name each and still end with code 1.
TEST(SiteRun, WritesWhatItCanAndNamesWhatItLeftOut) {
  ScratchDir dir;
  // "$index" before the start article: index.html stays the start page's.
  WriteFile("src.txt", Article("$index", {"", "i"}) +
                           Article("$BEGIN", {"", "~One~[ONE] ~Gone~[NOWHERE] ~Bad~[a/b] ~Pic~[p.gif] ~Back~[|1]"}) +
                           Article("$ONE", {"", "~Broken"}) + Article("$a/b", {"", "x"}) +
                           Lines({"$p.gif", "$PIC", "0"}));
  fs::create_directory("out");
  const SiteRun r = Site("src.txt", "missing.dat", "out");
  EXPECT_EQ(r.Code, 1);
  for (const char* said : {"$NOWHERE", "$a/b", "$ONE", "missing.dat"})
    EXPECT_NE(r.Out.find(said), std::string::npos) << said << "\n" << r.Out;
  EXPECT_NE(ReadFile("out/index.html").find("Back"), std::string::npos);
  EXPECT_NE(ReadFile("out/index-2.html").find("<pre>\ni\n"), std::string::npos);
  EXPECT_FALSE(fs::exists("out/ONE.html"));
  EXPECT_FALSE(fs::exists("out/pictures"));
  const std::string page = ReadFile("out/index.html");
  // Captions whose target was left out stay on the page as text, because a link would lead to a
  // file that was not written.
  EXPECT_EQ(page.find("href=\"ONE.html\""), std::string::npos);
  EXPECT_EQ(page.find("href=\"pictures/"), std::string::npos);
  // The start page has no page before it, so the address of its back step is the page itself.
  EXPECT_NE(page.find("<a class=\"c57\" href=\"index.html\" data-back=\"1\">Back</a>"), std::string::npos) << page;
  EXPECT_NE(page.find("<html lang=\"cs\">"), std::string::npos);
}

// A site that is one of several (an issue of the archive): its start page
// and its reserved names are the caller's, its pages carry the caller's
// frame, each page written is told, and a required start article that
// cannot be shown writes nothing.
TEST(SiteRun, WrittenIntoTheCallersSetWithItsFrame) {
  // Records each page as path and title. The recorded titles lack the "Z – " that Title() adds,
  // since Written() is handed the bare one.
  struct Told : SiteContext {
    std::string Title(std::string_view t) const override { return "Z – " + std::string(t); }
    PageContext Context(const std::string& path, std::string_view description) const override {
      return {"<meta name=\"d\" content=\"" + std::string(description) + "\">\n", "", "<nav>" + path + "</nav>\n"};
    }
    void Written(const WrittenPage& page) override { Pages.push_back(page.Path + " " + page.Title); }
    std::vector<std::string> Pages;
  };
  ScratchDir dir;
  WriteFile("src.txt", Article("$BEGIN", {"", "  First row", "~S~[start] ~C~[credits]"}) +
                           Article("$start", {"", "s"}) + Article("$credits", {"", "c"}));
  Told told;
  // The request keeps a pointer to `told`, which therefore has to outlive both calls of WriteSite.
  SiteRequest q;
  q.Source = "src.txt";
  q.OutDir = "out";
  q.StartStem = "start";
  q.Reserved = {"index", "credits"};
  q.Context = &told;
  q.StartRequired = true;
  rt::OutputSet out;
  const zoxel::Outcome<SiteResult> written = WriteSite(q, out);
  ASSERT_TRUE(written);
  // The pages reach their final names with the commit, so the files can be read only after it.
  out.Commit();
  EXPECT_EQ(written->Pages, 3);
  // $BEGIN takes the start stem, so the article $start becomes "start-2"; $credits gives way to a
  // reserved name in the same manner. No caption leads to $BEGIN, so its title is its id without
  // the "$", while the others are titled by the captions S and C.
  EXPECT_EQ(told.Pages, (std::vector<std::string>{"start.html BEGIN", "start-2.html S", "credits-2.html C"}));
  const std::string page = ReadFile("out/start.html");
  EXPECT_NE(page.find("<title>Z – BEGIN</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<meta name=\"d\" content=\"First row\">"), std::string::npos) << page;
  EXPECT_NE(page.find("<nav>start.html</nav>"), std::string::npos) << page;
  EXPECT_NE(page.find("href=\"start-2.html\""), std::string::npos) << page;
  EXPECT_FALSE(fs::exists("out/index.html"));

  // The request is used again with StartRequired still set. An unclosed caption in $BEGIN now
  // refuses the whole site, where the command line run above reports a broken article and goes on.
  WriteFile("src2.txt", Article("$BEGIN", {"", "~Broken"}));
  q.Source = "src2.txt";
  q.OutDir = "out2";
  rt::OutputSet none;
  const zoxel::Outcome<SiteResult> refused = WriteSite(q, none);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.Why().find("$BEGIN"), std::string::npos);
  EXPECT_FALSE(fs::exists("out2"));
}

// Two different failures with a message each: p.gif has a section, but no GIF is found at the
// position it gives, and q.gif has no section at all. Neither may leave a link or an empty
// pictures folder.
TEST(SiteRun, PicturesThatCannotBeCutOutAreNamed) {
  ScratchDir dir;
  WriteFile("src.txt", Article("$BEGIN", {"", "~Short~[p.gif] ~None~[q.gif]"}) + Lines({"$p.gif", "$PIC", "0"}));
  WriteFile("short.dat", "ZoxPic\x01");
  const SiteRun r = Site("src.txt", "short.dat", "out");
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Out.find("obrazek p.gif: na pozici 0 v short.dat neni obrazek GIF"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("obrazek q.gif nema v textu obrazkovou sekci"), std::string::npos) << r.Out;
  EXPECT_FALSE(fs::exists("out/pictures"));
  EXPECT_EQ(ReadFile("out/index.html").find("<a "), std::string::npos);
}

TEST(SiteRun, SampleIssueWithoutItsPictures) {
  ScratchDir dir;
  const std::string samples = std::string(ZOXEL_SOURCE_DIR) + "/samples/";
  // Asking for no pictures with "-" is a choice and not a failure, so the code is 0, unlike the
  // run with a missing data file.
  const SiteRun r = Site(samples + "zoxel6.txt", "-", "web");
  EXPECT_EQ(r.Code, 0) << r.Out;
  for (const char* f : {"index", "UVODNIK", "DLOUHY", "OBRAZKY", "BARVY"})
    EXPECT_TRUE(fs::exists(std::string("web/") + f + ".html")) << f;
  EXPECT_FALSE(fs::exists("web/pictures"));
  const std::string page = ReadFile("web/DLOUHY.html");
  // The title is the first caption leading to the page, in UTF-8.
  EXPECT_NE(page.find("<title>Dlouh\xC3\xBD \xC4\x8Dl\xC3\xA1nek</title>"), std::string::npos);
  EXPECT_NE(page.find("href=\"OBRAZKY.html\""), std::string::npos);
  // Without the browser's history, |1 leads to the page the reader came from.
  EXPECT_NE(page.find("href=\"index.html\" data-back=\"1\""), std::string::npos);
}

// A site of many pages is written with few descriptors: each page's file is
// closed when it is written, and the set flushes it when it puts it in place.
TEST(SiteRun, ManyPagesNeedNoDescriptorEach) {
  ScratchDir dir;
  std::string source = Article("$BEGIN", {"", "~A1~[A1]"});
  // Nothing links to $A2 and the articles after it, yet they get pages too: the source decides
  // what is written, not the links.
  for (int i = 1; i <= 300; ++i) source += Article("$A" + std::to_string(i), {"", "text"});
  WriteFile("many.txt", source);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
  // without special rights.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const SiteRun r = Site("many.txt", "-", "web");
  // Restored before the checks, so that they and the tests that follow run with the usual number
  // of descriptors.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(r.Code, 0) << r.Out;
  EXPECT_TRUE(fs::exists("web/A300.html"));
}

// Wrong usage gives code 2, a source that cannot be used gives 1. A missing $BEGIN also gives 1,
// but the other pages are written all the same.
TEST(SiteRun, UsageAndSourceChecks) {
  ScratchDir dir;
  fs::create_directory("folder");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"zox2htm", "--site", "a"}, {"zox2htm", "--site", "", "-", "o"}}) {
    EXPECT_EQ(zoxel::testing::RunCaptured([&args] { return RunSite(args); }).Code, 2);
  }
  WriteFile("nostart.txt", Article("$A", {"", "a"}));
  const SiteRun r = Site("nostart.txt", "-", "web");
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Out.find("index.html: zacatek $BEGIN v textu neni"), std::string::npos) << r.Out;
  EXPECT_TRUE(fs::exists("web/A.html"));
  EXPECT_EQ(Site("none.txt", "-", "o").Code, 1);
  // On Linux a folder can be opened for reading and fails only when it is read, so it is a
  // different case from a missing file.
  EXPECT_EQ(Site("folder", "-", "o").Code, 1);
  EXPECT_FALSE(fs::exists("o"));
}

// A run that made OUTDIR and fails leaves no empty folder behind; one that
// found OUTDIR there keeps it.
TEST(SiteRun, AFailedRunRemovesTheFolderItMade) {
  ScratchDir dir;
  const std::string samples = std::string(ZOXEL_SOURCE_DIR) + "/samples/";
  fs::create_directory("kept");
  for (const char* out : {"made", "kept"}) {
    // Reset on both sides of the run: the count of renames starts anew for each folder, and no
    // fault is left armed for later tests.
    rt::faults::Reset();
    rt::faults::FailRenameAt(1);
    EXPECT_EQ(Site(samples + "zoxel6.txt", samples + "zoxel6.dat", out).Code, rt::kDiskWriteError) << out;
    rt::faults::Reset();
  }
  EXPECT_FALSE(fs::exists("made"));
  EXPECT_TRUE(fs::is_empty("kept"));
}

// The second function puts the folder back to the same earlier state, with two old pages that the
// run replaces and an empty pictures folder. Repair is thus tried both on files that existed
// before and on files that are new.
TEST(SiteRun, AKillAtAnyCallIsRepairedByTheNextRun) {
  ScratchDir dir;
  const std::string samples = std::string(ZOXEL_SOURCE_DIR) + "/samples/";
  zoxel::testing::ExpectEveryKillRepaired(
      [&] {
        return RunSite({"zox2htm", "--site", samples + "zoxel6.txt", samples + "zoxel6.dat", "web"});
      },
      [] {
        fs::remove_all("web");
        fs::create_directories("web/pictures");
        WriteFile("web/index.html", "earlier index");
        WriteFile("web/OBRAZKY.html", "earlier page");
      },
      {}, "web");
}

}  // namespace
}  // namespace zox2htm
