// The batch export: the same files, byte for byte, as the space bar in the
// viewer driven by a script; the row lists; the walk over every article.
#include "zox2htm/batch_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/console.h"
#include "platform/runtime.h"
#include "testing/console_run.h"
#include "testing/crash.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

namespace fs = std::filesystem;
using testing::Article;
using testing::Lines;
using testing::ReadFile;
using testing::ScratchDir;
using testing::Session;
using testing::WriteFile;

const std::string kSamples = std::string(ZOXEL_SOURCE_DIR) + "/samples/";

// Every file under `dir`, by its path relative to it, with its bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // The walk comes in no fixed order; the map sorts by path. Folders get no entry, so an empty one
  // does not show.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadFile(e.path().string());
  return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// The batch export as the program runs it: exit code, and the console output.
struct BatchResult {
  int Code;
  std::string Out;
};
BatchResult Batch(std::vector<std::string> args) {
  args.insert(args.begin(), "zox2htm");
  zoxel::testing::ConsoleRun run = zoxel::testing::RunCaptured([&args] { return RunBatchExport(args); });
  return {run.Code, run.Console};
}

// Runs the viewer with `script` in the current directory.
void Interactive(const std::string& script, const std::vector<std::string>& args) {
  // ASSERT needs a void function, and a failure leaves this helper alone: the calling test goes on
  // to compare the folders.
  Session run(script);
  pc::Outcome o = run.Start(args);
  ASSERT_EQ(o.ExitCode, 0) << o.Message;
}

TEST(ParseRowList, ReadsRowsAndRanges) {
  // Rows come back ascending and without duplicates, so "7,2-3,3" gives 2, 3, 7. Row numbers run
  // from 1 to 200, and one bad part, such as the empty one in "1,", refuses the whole list.
  EXPECT_EQ(ParseRowList("1-3,7"), (std::vector<int>{1, 2, 3, 7}));
  EXPECT_EQ(ParseRowList("7,2-3,3"), (std::vector<int>{2, 3, 7}));
  EXPECT_EQ(ParseRowList("200"), (std::vector<int>{200}));
  for (const char* bad : {"", "0", "201", "3-1", "1,", ",1", "a", "1-", "-2", "1--2", "1 2", "1000"})
    EXPECT_FALSE(ParseRowList(bad)) << bad;
}

TEST(BatchExport, OneArticleGivesTheFilesOfTheSpaceBar) {
  ScratchDir dir;
  const std::string src = kSamples + "zoxel6.txt", dat = kSamples + "zoxel6.dat";
  fs::create_directories("viewer/pics");
  fs::create_directories("batch/pics");
  // The reader drags over rows 1 and 2, marks row 5 with a click and exports.
  fs::current_path("viewer");
  // Mouse rows count from 0, so pointer rows 0, 1 and 4 are article rows 1, 2 and 5, the --mark
  // 1-2,5 of the batch run.
  Interactive(
      "move 70 0\npress left\nwait 50\nmove 70 1\nwait 50\nrelease left\nwait 50\n"
      "click left 70 4\nwait 50\nkey space\nwait 50\n",
      {src, dat, "$OBRAZKY", "pics/"});
  fs::current_path("../batch");
  BatchResult r = Batch({"--export", "--mark", "1-2,5", src, dat, "$OBRAZKY", "pics/"});
  fs::current_path("..");
  EXPECT_EQ(r.Code, 0) << r.Out;
  EXPECT_EQ(r.Out,
            " Exporting text ...\n Generating pictures ...\nOBRAZY1.gif\nOBRAZY2.gif\n Converting ...\n"
            " Ripping 2 pictures...\nobr1.gif\nobr2.gif\n");
  const auto viewer = Files("viewer"), batch = Files("batch");
  // The id OBRAZKY has seven characters; the file stem keeps the first five and the last, OBRAZ +
  // Y. Three marked rows yield two heading pictures, OBRAZY1.gif and OBRAZY2.gif, beside the
  // ripped obr1.gif and obr2.gif.
  EXPECT_EQ(Names(batch), (std::vector<std::string>{"OBRAZY.htm", "OBRAZY.txt", "pics/OBRAZY1.gif", "pics/OBRAZY2.gif",
                                                    "pics/obr1.gif", "pics/obr2.gif"}));
  EXPECT_EQ(Names(viewer), Names(batch));
  // viewer.at(name) throws if the viewer did not write that file; the name check above reports the
  // difference first. Comparing with == inside EXPECT_TRUE keeps the files' raw bytes out of the
  // failure message.
  for (const auto& [name, bytes] : batch) EXPECT_TRUE(viewer.at(name) == bytes) << name << " differs";
}

// $BEGIN leads to $A and a picture; $A to $B; $B back to $BEGIN.
std::string WalkFixture() {
  // Targets name ids without their $. Back points to |1, which is no article here, and the walk
  // must still end with code 0; $B pointing back to $BEGIN makes a loop that has to be cut.
  return Article("$BEGIN", {"", "|14Start ~To A~[A] ~Back~[|1]", "~Pic~[p.gif]", "|12red & <b>"}) +
         Article("$A", {"", "|10In A ~To B~[B]"}) + Article("$B", {"", "~Pic~[p.gif] ~Home~[BEGIN] text"}) +
         Lines({"$p.gif", "$PIC", "0"});
}

TEST(BatchExport, EveryArticleAsAReaderFollowingEachButtonInTurn) {
  ScratchDir dir;
  WriteFile("src.txt", WalkFixture());
  // The length 8 is given because the literal holds zero bytes, the first of which would otherwise
  // end the string after one byte.
  WriteFile("data.dat", "ZoxPic" + std::string("\x01\x00\x01\x00\x00\x00\x00;", 8) + "pad");
  const fs::path src = fs::absolute("src.txt"), dat = fs::absolute("data.dat");
  fs::create_directories("viewer");
  fs::create_directories("batch");
  // Space on $BEGIN; "To A" (columns 6 to 9) and Space; "To B" (5 to 8) and Space.
  fs::current_path("viewer");
  // The route matters as well as the set of pages: a title holds the caption that was followed, so
  // the reader must reach $A and $B through the same buttons as the walk.
  Interactive(
      "key space\nwait 50\nclick left 7 0\nwait 200\nkey space\nwait 50\nclick left 6 0\nwait 200\n"
      "key space\nwait 50\n",
      {src.string(), dat.string()});
  fs::current_path("../batch");
  BatchResult r = Batch({"--export-all", src.string(), dat.string()});
  fs::current_path("..");
  EXPECT_EQ(r.Code, 0) << r.Out;
  EXPECT_NE(r.Out.find(" \xE2\x96\xA0 Clanek $BEGIN\n Exporting text ..."), std::string::npos) << r.Out;
  const auto viewer = Files("viewer"), batch = Files("batch");
  EXPECT_EQ(Names(batch),
            (std::vector<std::string>{"A.htm", "A.txt", "B.htm", "B.txt", "BEGIN.htm", "BEGIN.txt", "p.gif"}));
  EXPECT_EQ(Names(viewer), Names(batch));
  for (const auto& [name, bytes] : batch) EXPECT_TRUE(viewer.at(name) == bytes) << name << " differs";
  // The title is the caption followed; each page starts in light grey, and
  // the button home is a link to the start page.
  EXPECT_NE(batch.at("B.htm").find("<TITLE>Z\xF3xel:To B(6)</TITLE>"), std::string::npos);
  EXPECT_NE(batch.at("B.htm").find("</CENTER></FONT><FONT COLOR=#A8A8A8>\r\n <A HREF=\"BEGIN.htm\">Home</A> text\r\n"),
            std::string::npos)
      << batch.at("B.htm");
}

TEST(BatchExport, MissingArticlesAndUnusableNamesAreReportedAndTheRestExported) {
  ScratchDir dir;
  // The two bad targets come before the good one, so OK.htm shows that the walk went on after
  // them. The id $../UP does exist in the source, but its name would lead out of the current
  // folder.
  WriteFile("src.txt", Article("$BEGIN", {"", "~Gone~[GONE] ~Up~[../UP] ~Ok~[OK]"}) + Article("$../UP", {"", "x"}) +
                           Article("$OK", {"", "fine"}));
  WriteFile("data.dat", "");
  BatchResult r = Batch({"--export-all", "src.txt", "data.dat"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Out.find("Nenasel jsem clanek $GONE !"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("nelze exportovat"), std::string::npos) << r.Out;
  EXPECT_TRUE(fs::exists("OK.htm"));
  EXPECT_TRUE(fs::exists("BEGIN.htm"));
  EXPECT_FALSE(fs::exists("../UP.htm"));
}

TEST(BatchExport, UsageAndRowErrors) {
  ScratchDir dir;
  WriteFile("src.txt", Article("$BEGIN", {"", "row 1"}));
  WriteFile("data.dat", "");
  struct Case {
    std::vector<std::string> Args;
    int Code;
    const char* Says;
  };
  // Code 2 stands for a wrong command line or row list, 1 for a source or article that cannot be
  // read, and 0 also for the "?" in a?b, which prints the usage. Row 27 is refused because a short
  // article has MaxTop 1, so the 25-row view ends at 1 + 25 = 26.
  const std::vector<Case> cases = {
      {{"--export"}, 2, "Usage"},
      {{"--export", "src.txt"}, 2, "Usage"},
      {{"--export-all", "src.txt", "data.dat", "p/", "extra"}, 2, "Usage"},
      {{"--export", "--frobnicate", "src.txt", "data.dat"}, 2, "Usage"},
      {{"--export", "--mark"}, 2, "Usage"},
      {{"--export-all", "--mark", "1", "src.txt", "data.dat"}, 2, "Usage"},
      {{"--export", "a?b", "data.dat"}, 0, "Usage"},
      {{"--export", "--mark", "2-x", "src.txt", "data.dat"}, 2, "2-x"},
      {{"--export", "--mark", "27", "src.txt", "data.dat"}, 2, "radek 27"},
      {{"--export", "src.txt", "data.dat", "$NONE"}, 1, "Nenasel jsem clanek $NONE"},
      {{"--export", "none.txt", "data.dat"}, 1, "Nenasel jsem datovy soubor"},
      {{"--export", "src.txt", "none.dat"}, 0, "Ripping 0 pictures"},
      // The source text is read again for every article: a device, a pipe or
      // a folder could not serve.
      {{"--export-all", "/dev/zero", "data.dat"}, 1, "/dev/zero neni obycejny soubor"},
      {{"--export", ".", "data.dat"}, 1, ". neni obycejny soubor"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.Args) name += a + " ";
    SCOPED_TRACE(name);
    BatchResult r = Batch(c.Args);
    EXPECT_EQ(r.Code, c.Code);
    EXPECT_NE(r.Out.find(c.Says), std::string::npos) << r.Out;
  }
  // Row 26 is the lowest row a reader can reach in an article of one row.
  EXPECT_EQ(Batch({"--export", "--mark", "26", "src.txt", "data.dat"}).Code, 0);
  // The marked row 26 lies below the text and is empty, yet it gives a heading picture.
  EXPECT_TRUE(fs::exists("BEGIN1.gif"));
}

// Whole runs on small issues: what each must write, print and end with.
TEST(BatchExport, IssuesThatOnceWentWrong) {
  const std::string gif = "ZoxPic" + std::string("\x01\x00\x01\x00\x00\x00\x00;", 8);  // a stored picture, 14 bytes
  struct Case {
    const char* Name;
    std::string Source, Data;
    std::vector<std::string> Args;  // after the source and the data file
    int Code;
    std::vector<std::string> Says;
    std::map<std::string, std::string> Holds;  // file -> bytes it contains
    std::vector<std::string> Absent;
  };
  // Both seven-letter ids shorten to ABCDE + G. The first keeps ABCDEG, the second gets ABCDE2 and
  // a warning, and the links in BEGIN.htm must use these same names.
  const std::string twoLong = Article("$BEGIN", {"", "~One~[ABCDEFG] ~Two~[ABCDExG]"}) +
                              Article("$ABCDEFG", {"", "first"}) + Article("$ABCDExG", {"", "second"});
  // The $PIC numbers 0 and 14 enclose the 14 bytes of gif, so data cut to 10 bytes ends inside
  // p.gif. No button leads to $q.gif.
  const std::string withPicture = Article("$BEGIN", {"", "~Pic~[p.gif] ~Next~[N]"}) + Article("$N", {"", "next"}) +
                                  Lines({"$p.gif", "$PIC", "0", "$q.gif", "$PIC", "14"});
  // A cut picture gives code 1, but $N must still be written. With "-" as the data file no picture
  // is written, and the page points to ../../pictures/ instead. The stored picture begins with
  // ZoxPic, yet the written one must carry GIF87a.
  const std::vector<Case> cases = {
      {"ids that give the same stem",
       twoLong,
       "",
       {"--export-all"},
       0,
       {"Pozor: $ABCDExG", "dostane ABCDE2"},
       {{"BEGIN.htm", "<A HREF=\"ABCDEG.htm\">One</A> <A HREF=\"ABCDE2.htm\">Two</A>"},
        {"ABCDEG.htm", "first"},
        {"ABCDE2.htm", "second"},
        {"ABCDE2.txt", "second"}},
       {}},
      {"an issue without pictures",
       withPicture,
       "",
       {"--export-all", "-"},
       0,
       {" \xE2\x96\xA0 Clanek $N"},
       {{"BEGIN.htm", "<IMG SRC=\"../../pictures/p.gif\""}, {"N.htm", "next"}},
       {"p.gif"}},
      {"a data file cut inside a picture",
       withPicture,
       gif.substr(0, 10),
       {"--export-all"},
       1,
       {"Preskakuji: data.dat ma jen 10 bajtu", " \xE2\x96\xA0 Clanek $N"},
       {{"N.htm", "next"}},
       {"p.gif"}},
      {"a picture folder without its slash",
       withPicture,
       gif,
       {"--export", "$BEGIN", "pics"},
       0,
       {"\np.gif\n"},
       {{"pics/p.gif", "GIF87a"}},
       {"picsp.gif"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new folder for each case, or files of an earlier one could satisfy Holds or break Absent.
    ScratchDir dir;
    fs::create_directory("pics");
    WriteFile("src.txt", c.Source);
    WriteFile("data.dat", c.Data);
    // Args[0] is the mode and goes first, and a "-" in second place becomes the data file
    // argument. The loop then appends the rest without it: {"--export", "$BEGIN", "pics"} turns
    // into --export src.txt data.dat $BEGIN pics.
    std::vector<std::string> args = {c.Args[0], "src.txt", c.Args.size() > 1 && c.Args[1] == "-" ? "-" : "data.dat"};
    for (std::size_t k = 1; k < c.Args.size(); ++k)
      if (c.Args[k] != "-") args.push_back(c.Args[k]);
    BatchResult r = Batch(args);
    EXPECT_EQ(r.Code, c.Code) << r.Out;
    for (const std::string& line : c.Says) EXPECT_NE(r.Out.find(line), std::string::npos) << line << " in\n" << r.Out;
    for (const auto& [file, bytes] : c.Holds)
      EXPECT_NE(ReadFile(file).find(bytes), std::string::npos) << file << " lacks " << bytes;
    for (const std::string& file : c.Absent) EXPECT_FALSE(fs::exists(file)) << file;
  }
}

// A missing picture folder is made before the first article, as --site makes
// its folder; one that cannot be made stops the export before anything is
// written, naming it. The viewer's space bar does the same.
TEST(BatchExport, ThePictureFolderIsMadeOrRefusedBeforeAnythingIsWritten) {
  const std::string src = kSamples + "zoxel6.txt", dat = kSamples + "zoxel6.dat";
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    int Code;
    std::string Says;
    std::vector<std::string> Files;  // everything in the folder afterwards
  };
  const std::vector<std::string> all = {"BARVY.htm",  "BARVY.txt",     "BEGIN.htm",    "BEGIN.txt",  "DLOUHY.htm",
                                        "DLOUHY.txt", "OBRAZY.htm",    "OBRAZY.txt",   "UVODNK.htm", "UVODNK.txt",
                                        "blocker",    "pics/obr1.gif", "pics/obr2.gif"};
  // Missing parents are not made: none/pics fails because none does not exist. The messages name
  // the folder without its closing slash, and the reason in brackets is the system's own error
  // text.
  const std::vector<Case> cases = {
      {"every article into a missing folder",
       {"--export-all", src, dat, "pics"},
       0,
       " Making the picture folder pics ...\n",
       all},
      {"a folder under a file",
       {"--export-all", src, dat, "blocker/pics"},
       1,
       " \xE2\x96\xA0 Chyba: adresar obrazku \"blocker/pics\" nejde vytvorit (Not a directory), nic nezapisuji !\n",
       {"blocker"}},
      {"a folder under a missing one",
       {"--export", src, dat, "$OBRAZKY", "none/pics/"},
       1,
       "adresar obrazku \"none/pics\" nejde vytvorit (No such file or directory)",
       {"blocker"}},
      {"a file where the folder should be",
       {"--export", src, dat, "$OBRAZKY", "blocker/"},
       1,
       "adresar obrazku \"blocker\" nejde vytvorit (Not a directory)",
       {"blocker"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScratchDir dir;
    WriteFile("blocker", "a file");
    BatchResult r = Batch(c.Args);
    EXPECT_EQ(r.Code, c.Code) << r.Out;
    EXPECT_NE(r.Out.find(c.Says), std::string::npos) << r.Out;
    if (c.Code != 0) { EXPECT_EQ(r.Out.find("Exporting"), std::string::npos) << r.Out; }
    EXPECT_EQ(Names(Files(".")), c.Files);
  }

  for (const char* path : {"pics/", "blocker/pics/"}) {
    SCOPED_TRACE(path);
    ScratchDir dir;
    WriteFile("blocker", "a file");
    // Space is pressed twice: the second export finds the folder already made, or is refused
    // again, and the viewer still has to end with code 0.
    Interactive("key space\nwait 50\nkey space\nwait 50\n", {src, dat, "$OBRAZKY", path});
    const std::vector<std::string> made = {"OBRAZY.htm", "OBRAZY.txt", "blocker", "pics/obr1.gif", "pics/obr2.gif"};
    EXPECT_EQ(Names(Files(".")), path == std::string("pics/") ? made : std::vector<std::string>{"blocker"});
  }
}

TEST(BatchExport, AKillAtAnyCallOfExportAllIsRepairedByTheNextRun) {
  ScratchDir dir;
  const std::string samples = std::string(ZOXEL_SOURCE_DIR) + "/samples/";
  // The preparation step below deletes whatever the current folder holds, so the runs get a folder
  // of their own.
  fs::create_directory("out");
  fs::current_path("out");
  zoxel::testing::ExpectEveryKillRepaired(
      [&] {
        return RunBatchExport({"zox2htm", "--export-all", samples + "zoxel6.txt", samples + "zoxel6.dat"});
      },
      [] {
        // The prepared folder holds an older BEGIN page and text and nothing else, so a run has to
        // replace existing files as well as create new ones.
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        WriteFile("BEGIN.htm", "earlier page");
        WriteFile("BEGIN.txt", "earlier text");
      },
      {}, ".");
  fs::current_path("..");
}

}  // namespace
}  // namespace zox2htm
