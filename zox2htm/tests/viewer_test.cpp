// The viewer and start-up through the scripted host: scrolling, following
// and going back, marking, the history, the export's return to the view.
#include "zox2htm/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

using testing::Article;
using testing::ReadFile;
using testing::ScratchDir;
using testing::Session;
using testing::WriteFile;

// Every article of the fixture holds the same row of buttons on its row 3:
//   " Next  Back  Two  Zero  Bad  Far" -> pointer columns (from 0):
constexpr int kNext = 1, kBack = 7, kTwo = 13, kZero = 18, kBad = 24, kFar = 29;
// Counted from 1 in the article, while clicks count screen rows from 0. The buttons are on screen
// row kButtonRow - 1 - Top: row 2 in an unscrolled view, row 1 after one Down.
constexpr int kButtonRow = 3;

// Tildes and bracketed targets are not drawn, which gives the columns above. Targets name an
// article without its "$"; "|n" steps back n levels. "|0", "|x" and "|9" are the odd cases: no
// step, no number, and more steps than these tests have levels.
std::string ButtonLine(const std::string& next) {
  return " ~Next~[" + next + "]  ~Back~[|1]  ~Two~[|2]  ~Zero~[|0]  ~Bad~[|x]  ~Far~[|9]";
}

// $A: 60 completed rows (MaxTop 35); $B, $C, $D: 10 rows (MaxTop 1), each
// leading to the next; $D leads to an article that is not there.
std::string Fixture() {
  // The empty string is the line that follows the id; row 1 is the line after it. All bodies in
  // these tests start that way.
  std::vector<std::string> a = {"", "A row 1", "A row 2", ButtonLine("B")};
  for (int r = 4; r <= 59; ++r) a.push_back("A row " + std::to_string(r));
  std::string text = Article("$A", a);
  const char* ids[] = {"B", "C", "D", "Missing"};
  for (int k = 0; k < 3; ++k) {
    // ids[k + 1] is the next article, so the last pass, for $D, picks "Missing", which has no
    // article.
    std::vector<std::string> body = {"", std::string(ids[k]) + " row 1", std::string(ids[k]) + " row 2",
                                     ButtonLine(ids[k + 1])};
    for (int r = 4; r <= 9; ++r) body.push_back(std::string(ids[k]) + " row " + std::to_string(r));
    text += Article(std::string("$") + ids[k], body);
  }
  return text;
}

// What row r of a fixture article shows.
std::string FixtureRow(const std::string& id, int r) {
  if (r == kButtonRow) return " Next  Back  Two  Zero  Bad  Far";
  // Text ends at row 59 in $A and at row 9 in the others. Below it the result is empty, as
  // ScreenRow() gives for a blank row.
  if (r > (id == "$A" ? 59 : 9)) return "";
  return id.substr(1) + " row " + std::to_string(r);
}

// Keys by their script names, apart enough that a scroll step's discarding
// of waiting keys does not swallow the next one.
std::string Keys(const std::vector<std::string>& keys) {
  std::string script;
  for (const std::string& k : keys) script += "key " + k + "\nwait 1\n";
  return script;
}

// Column and row are screen positions from 0. Scripts that say "click right" without a position
// click where the pointer already is.
std::string Click(const char* button, int column, int row) {
  return std::string("click ") + button + " " + std::to_string(column) + " " + std::to_string(row) + "\n";
}

class ViewerTest : public ::testing::Test {
 protected:
  // Runs after `dir` has been constructed, so both files land in the scratch directory. Tests that
  // need another source overwrite src.txt before they start a session.
  void SetUp() override {
    WriteFile("src.txt", Fixture());
    WriteFile("data.dat", "");  // the export opens it even when no picture is named
  }
  // Runs the viewer on article `id` with `script`; true when the program
  // ended by itself, before the script ran out.
  bool RunScript(Session& run, const std::string& id = "$A") {
    pc::Outcome o = run.Start({"src.txt", "data.dat", id});
    EXPECT_EQ(o.ExitCode, 0) << o.Message;
    // A host with script left over means the viewer stopped reading it. A script that ends on the
    // very action that closes the viewer would look finished as well, so tests that expect an end
    // add one more key that must stay unread.
    return !run.Host.Finished();
  }
  // A new directory for each test, as the framework builds the fixture anew each time.
  ScratchDir dir;
};

// Top is the number of rows scrolled off, so article row Top + 1 is at the top of the screen.
struct ScrollCase {
  const char* Id;
  std::vector<std::string> Keys;
  int Top;
};

TEST_F(ViewerTest, KeysScrollWithinTheirLimits) {
  // Down and End stop one row before MaxTop, while Page Down goes right up to it: in $A 34 against
  // 35, in $B 0 against 1. Page Down adds 25 and is then cut to MaxTop, so from 20 it gives 35 and
  // not 45. Down at 35 stays there and does not fall back to 34.
  const std::vector<ScrollCase> cases = {
      {"$B", {"down"}, 0},
      {"$B", {"end"}, 0},
      {"$B", {"pgdn"}, 1},
      {"$B", {"pgdn", "pgup"}, 0},
      {"$A", {"end"}, 34},
      {"$A", {"pgdn"}, 25},
      {"$A", {"pgdn", "pgdn"}, 35},
      {"$A", {"pgdn", "up", "up", "up", "up", "up", "pgdn"}, 35},  // from 20
      {"$A", {"down", "down"}, 2},
      {"$A", {"end", "down"}, 34},
      {"$A", {"pgdn", "pgdn", "down"}, 35},
      {"$A", {"pgdn", "pgdn", "up"}, 34},
      {"$A", {"end", "home"}, 0},
      {"$A", {"up"}, 0},
      {"$A", {"pgdn", "pgdn", "pgup", "pgup", "pgup"}, 0},
      // The letters are the scan codes; their lower-case forms do nothing.
      {"$A", {"Q"}, 25},
      {"$A", {"O"}, 34},
      {"$A", {"Q", "G"}, 0},
      {"$A", {"Q", "I"}, 0},
      {"$A", {"P", "P"}, 2},
      {"$A", {"P", "P", "H"}, 1},
      {"$A", {"q", "o", "p"}, 0},
  };
  for (const ScrollCase& c : cases) {
    std::string name = c.Id;
    for (const std::string& k : c.Keys) name += " " + k;
    SCOPED_TRACE(name);
    Session run(Keys(c.Keys));
    RunScript(run, c.Id);
    EXPECT_EQ(run.S.Top, c.Top);
    // Checks the drawn screen as well as the state, since Top could change without a redraw.
    EXPECT_EQ(run.ScreenRow(0), FixtureRow(c.Id, c.Top + 1));
  }
}

TEST_F(ViewerTest, PointerOnTheEdgeRowsScrollsAboutARowPer25Ms) {
  // 500 ms at 25 ms a row is 20 rows at most; the lower bound of 17 leaves room for time spent
  // between steps. Moving to row 12 takes the pointer off the edge and ends the scrolling.
  Session down("move 5 24\nwait 500\nmove 5 12\n");
  RunScript(down);
  EXPECT_GE(down.S.Top, 17);
  EXPECT_LE(down.S.Top, 20);

  // The 34 rows need about 850 ms, so 3000 ms at each edge is enough to run into both limits.
  Session run("move 5 24\nwait 3000\nmove 5 12\nwait 10\nmove 5 0\nwait 3000\nmove 5 12\n");
  RunScript(run);
  EXPECT_EQ(run.S.Top, 0);
  Session stop("move 5 24\nwait 3000\nmove 5 12\n");
  RunScript(stop);
  EXPECT_EQ(stop.S.Top, 34);  // the pointer stops where Down stops
  EXPECT_EQ(stop.ScreenRow(0), "A row 35");
  EXPECT_EQ(stop.ScreenRow(24), "A row 59");
}

TEST_F(ViewerTest, FollowingAndGoingBackRestoreTheViewAndPointer) {
  // After one Down the buttons are on screen row 1, hence kButtonRow - 2. The scrolled view and
  // the click inside the caption give both Top and the pointer values that differ from their
  // starting ones, so going back has something to restore.
  Session run(Keys({"down"}) + Click("left", kNext + 2, kButtonRow - 2));
  RunScript(run);
  EXPECT_EQ(run.S.CurrentId, "$B");
  EXPECT_EQ(run.S.Title, "Next");
  // The start article is level 1, and each article followed adds one.
  EXPECT_EQ(run.S.HistoryLevel, 2);
  EXPECT_EQ(run.S.Top, 0);
  // Following a button puts the pointer at column 40, row 13, wherever the click was.
  EXPECT_EQ(run.PointerColumn(), 40);
  EXPECT_EQ(run.PointerRow(), 13);
  EXPECT_EQ(run.ScreenRow(0), "B row 1");

  Session back(Keys({"down"}) + Click("left", kNext + 2, kButtonRow - 2) + Click("right", 70, 20));
  RunScript(back);
  EXPECT_EQ(back.S.CurrentId, "$A");
  EXPECT_EQ(back.S.HistoryLevel, 1);
  EXPECT_EQ(back.S.Top, 1);
  EXPECT_EQ(back.ScreenRow(0), "A row 2");
  // The pointer returns to where "Next" was clicked, not to column 70, row 20, where the right
  // button was pressed.
  EXPECT_EQ(back.PointerColumn(), kNext + 2);
  EXPECT_EQ(back.PointerRow(), kButtonRow - 2);
  EXPECT_EQ(back.S.Title, "Next");  // going back keeps the caption
  EXPECT_TRUE(back.M.PointerVisible());
}

TEST_F(ViewerTest, HistoryRunsOutAfterTheStartArticle) {
  // Only $A is scrolled. The articles after it open with Top 0, so their buttons are one screen
  // row lower than the first click.
  std::string script = Keys({"down"}) + Click("left", kNext, kButtonRow - 2);
  for (int k = 0; k < 2; ++k) script += Click("left", kNext, kButtonRow - 1);  // to C, to D
  Session deep(script);
  RunScript(deep);
  EXPECT_EQ(deep.S.CurrentId, "$D");
  EXPECT_EQ(deep.S.HistoryLevel, 4);

  // Three steps back from level 4 reach level 1, and the viewer is still running there.
  Session three(script + "click right\nclick right\nclick right\n");
  EXPECT_FALSE(RunScript(three));
  EXPECT_EQ(three.S.CurrentId, "$A");
  EXPECT_EQ(three.S.Top, 1);
  EXPECT_EQ(three.PointerColumn(), kNext);
  EXPECT_EQ(three.PointerRow(), kButtonRow - 2);

  // The closing key is there to stay unread; without it RunScript() could not tell an ended viewer
  // from a finished script.
  Session four(script + "click right\nclick right\nclick right\nclick right\nkey x\n");
  EXPECT_TRUE(RunScript(four));  // the fourth press ends the program
  EXPECT_EQ(four.S.HistoryLevel, 0);
}

// Id and Level are the state after the click. When a step ends the viewer, the level is 0 but the
// article last shown stays the current one.
struct BackStepCase {
  const char* Name;
  int Follows;  // Next buttons followed from $A first
  int Column;   // the button then clicked
  bool Ends;
  const char* Id;
  int Level;
};

TEST_F(ViewerTest, BackStepButtons) {
  // A step of n takes the level down by n, and the viewer ends when nothing is left. After two
  // follows the level is 3, so "|2" gives 1 and returns to $A, while "|9" goes past the start and
  // leaves 0, not a negative level. After one follow the level is 2, and the same "|2" ends the
  // viewer.
  const std::vector<BackStepCase> cases = {
      {"|1 at level 1 ends the viewer", 0, kBack, true, "$A", 0},
      {"|1 goes back one level", 1, kBack, false, "$A", 1},
      {"|2 goes back two levels", 2, kTwo, false, "$A", 1},
      {"|2 at level 2 ends the viewer", 1, kTwo, true, "$B", 0},
      {"a step past the start ends the viewer", 2, kFar, true, "$C", 0},
      {"|0 does nothing", 1, kZero, false, "$B", 2},
      {"a step that is no number does nothing", 1, kBad, false, "$B", 2},
  };
  for (const BackStepCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string script;
    for (int k = 0; k < c.Follows; ++k) script += Click("left", kNext, kButtonRow - 1);
    script += Click("left", c.Column, kButtonRow - 1) + "key x\n";
    Session run(script);
    EXPECT_EQ(RunScript(run), c.Ends);
    EXPECT_EQ(run.S.CurrentId, c.Id);
    EXPECT_EQ(run.S.HistoryLevel, c.Level);
    EXPECT_FALSE(run.S.IsMarked(kButtonRow));  // a click on a button never marks its row
  }
}

// Screen row 4 of an unscrolled article is row 5 in the mark table, which counts from 1.
TEST_F(ViewerTest, ClickAndDragMarkRowsAndTheMiddleButtonUnmarks) {
  Session once(Click("left", 10, 4));
  RunScript(once);
  ASSERT_TRUE(once.S.IsMarked(5));
  // A marked row has one attribute over its full width, also beyond the end of its text.
  for (int c = 0; c < 80; ++c) EXPECT_EQ(once.Attr(c, 4), 0x7F);
  EXPECT_EQ(once.ScreenRow(4), "A row 5");

  // A second click changes nothing: the saved row keeps the article's colours.
  Session twice(Click("left", 10, 4) + Click("left", 10, 4));
  RunScript(twice);
  // Byte 1 is the attribute of the row's first cell. Saving the row a second time would store 0x7F
  // there, and unmarking could no longer bring back the article's colour.
  EXPECT_EQ(twice.S.MarkTable[5].SavedRow[1], 7);

  Session unmark(Click("left", 10, 4) + Click("middle", 10, 4));
  RunScript(unmark);
  EXPECT_FALSE(unmark.S.IsMarked(5));
  EXPECT_EQ(unmark.Attr(0, 4), 7);
  // The last cell lies behind the text and had attribute 0, so the row is restored cell by cell
  // and not filled with one colour.
  EXPECT_EQ(unmark.Attr(79, 4), 0);

  // Screen rows 6 to 8 are passed with the button down, which marks rows 7 to 9. The move to row
  // 12 comes after the release and marks nothing.
  Session drag("move 10 6\npress left\nmove 11 7\nmove 12 8\nrelease left\nmove 12 12\n");
  RunScript(drag);
  for (int r = 6; r <= 13; ++r) EXPECT_EQ(drag.S.IsMarked(r), r >= 7 && r <= 9) << "row " << r;

  // Next to a caption is no button.
  Session beside(Click("left", kNext - 1, kButtonRow - 1) + Click("left", kNext + 4, kButtonRow - 1));
  RunScript(beside);
  EXPECT_EQ(beside.S.CurrentId, "$A");
  EXPECT_TRUE(beside.S.IsMarked(kButtonRow));
}

// A terminal click lasts 80 to 200 ms, longer than the viewer's 100 ms
// wait: held that long, a press still acts once.
TEST_F(ViewerTest, APressHeldAnyTimeActsOnce) {
  // Builds a press of a chosen length. The 300 ms after the release let the viewer go through
  // several more waits, so a late second action would still show up.
  auto held = [](const char* button, int column, int row, int ms) {
    return "move " + std::to_string(column) + " " + std::to_string(row) + "\npress " + button + "\nwait " +
           std::to_string(ms) + "\nrelease " + button + "\nwait 300\n";
  };
  // Ends in $C at level 3. One right press then gives $B at level 2, while a press counted twice
  // would reach $A at level 1.
  const std::string toC = Click("left", kNext, kButtonRow - 1) + Click("left", kNext, kButtonRow - 1);
  for (int ms : {20, 80, 120, 200, 500}) {
    SCOPED_TRACE(std::to_string(ms) + " ms");
    Session button(held("left", kNext, kButtonRow - 1, ms));
    RunScript(button);
    EXPECT_EQ(button.S.CurrentId, "$B");
    // Following moves the pointer to row 13 of the new article. If the press still held were taken
    // as a new one there, it would mark row 14.
    for (int r = 1; r <= kBufferRows; ++r) EXPECT_FALSE(button.S.IsMarked(r)) << "row " << r;

    Session row(held("left", 10, 4, ms));
    RunScript(row);
    for (int r = 1; r <= 10; ++r) EXPECT_EQ(row.S.IsMarked(r), r == 5) << "row " << r;
    EXPECT_EQ(row.S.MarkTable[5].SavedRow[1], 7) << "marked once: the saved row keeps its colours";

    Session right(toC + held("right", 40, 13, ms));
    RunScript(right);
    EXPECT_EQ(right.S.CurrentId, "$B");
    EXPECT_EQ(right.S.HistoryLevel, 2);
  }
  // A new press after the release acts again, and dragging still marks.
  Session again("move 1 2\npress left\nwait 200\nrelease left\nmove 10 5\npress left\nmove 10 6\nrelease left\n");
  RunScript(again);
  EXPECT_EQ(again.S.CurrentId, "$B");
  EXPECT_TRUE(again.S.IsMarked(6));
  EXPECT_TRUE(again.S.IsMarked(7));
}

TEST_F(ViewerTest, ChangingArticleClearsTheMarks) {
  // Marks a row in $A, follows, marks another in $B and goes back. The check of all 200 rows then
  // covers both ways: the mark in $A did not survive the trip, and the one made in $B was not
  // carried over.
  Session run(Click("left", 10, 4) + Click("left", kNext, kButtonRow - 1) + Click("left", 10, 6) + "click right\n");
  RunScript(run);
  EXPECT_EQ(run.S.CurrentId, "$A");
  for (int r = 1; r <= 200; ++r) ASSERT_FALSE(run.S.IsMarked(r)) << r;
  // The row marked first has its own colour again, so no highlighting is left on the screen
  // either.
  EXPECT_EQ(run.Attr(0, 4), 7);
}

TEST_F(ViewerTest, HistoryGoesDeeperThan20) {
  std::string text;
  for (int k = 1; k <= 25; ++k)
    text += Article("$C" + std::to_string(k), {"", "C" + std::to_string(k), " ~Next~[C" + std::to_string(k + 1) + "]"});
  WriteFile("src.txt", text);
  std::string follow;
  // "Next" covers columns 1 to 4, and the click column goes round within it. Neighbouring levels
  // thus save different pointer columns, and a step back to the wrong level would be noticed.
  for (int k = 1; k < 25; ++k) follow += Click("left", 1 + k % 4, 1);
  Session deep(follow);
  RunScript(deep, "$C1");
  EXPECT_EQ(deep.S.CurrentId, "$C25");
  EXPECT_EQ(deep.S.HistoryLevel, 25);

  std::string back;
  for (int k = 1; k < 25; ++k) back += "click right\n";
  Session all(follow + back);
  EXPECT_FALSE(RunScript(all, "$C1"));
  EXPECT_EQ(all.S.CurrentId, "$C1");
  EXPECT_EQ(all.ScreenRow(0), "C1");
  EXPECT_EQ(all.PointerColumn(), 2);  // where the first button was clicked

  Session partway(follow + "click right\nclick right\nclick right\n");
  RunScript(partway, "$C1");
  EXPECT_EQ(partway.S.CurrentId, "$C22");
  // Three steps back from $C25 give $C22, whose button was clicked at column 1 + 22 % 4 = 3.
  EXPECT_EQ(partway.PointerColumn(), 1 + 22 % 4);
}

TEST_F(ViewerTest, TheFortyFifthButtonWorks) {
  // Each caption is one character wide, so button k is at column k - 1 and the 45th at column 44.
  // The first 44 have empty targets; only the last one leads anywhere.
  std::string line;
  for (int k = 1; k <= 44; ++k) line += "~b~[]";
  line += "~b~[T45]";
  WriteFile("src.txt", Article("$A", {"", "", line}) + Article("$T45", {"", "forty-five"}));
  Session run(Click("left", 44, 1));
  RunScript(run);
  EXPECT_EQ(run.S.CurrentId, "$T45");
  EXPECT_EQ(run.ScreenRow(0), "forty-five");
}

TEST_F(ViewerTest, SpaceExportsAndComesBackToTheSameView) {
  // With one row scrolled off, screen row 4 is article row 6.
  Session run(Keys({"down"}) + Click("left", 10, 4) + "key space\n");
  RunScript(run);
  EXPECT_EQ(run.S.Top, 1);
  EXPECT_EQ(run.ScreenRow(0), "A row 2");
  // The mark stays set; the heading pictures have put the row's own colours back.
  EXPECT_TRUE(run.S.IsMarked(6));
  EXPECT_EQ(run.Attr(0, 4), 7);
  EXPECT_FALSE(run.M.CursorVisible());
  EXPECT_TRUE(run.M.PointerVisible());
  std::string dump = ReadFile("A.txt");
  // A line is 80 cells and the two bytes that end it. With MaxTop 35 the dump has 35 + 24 = 59
  // rows.
  EXPECT_EQ(dump.size(), 59u * 82u);  // rows 1 to MaxTop + 24
  EXPECT_EQ(dump.substr(0, 9), "A row 1  ");
}

TEST_F(ViewerTest, ExportRefusesANameOutsideTheDirectory) {
  // A path separator of either kind, the parent directory and an id with nothing after its "$"
  // cannot serve as file names.
  for (const char* id : {"$x/y", "$..", "$", "$a\\b"}) {
    SCOPED_TRACE(id);
    WriteFile("src.txt", Article(id, {"", "text"}));
    // The script stops while the message is on the screen, so that its text can be read. The
    // second session answers it with Enter and shows that the viewer goes on.
    Session shown("key space\n");
    RunScript(shown, id);
    EXPECT_NE(pc::ScreenText(shown.M).find("nic nezapisuji"), std::string::npos) << pc::ScreenText(shown.M);

    Session back("key space\nkey enter\nkey down\n");
    EXPECT_FALSE(RunScript(back, id));
    EXPECT_EQ(back.ScreenRow(0), "text");
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      files.push_back(e.path().filename().string());
    // The order in which a directory is listed is not fixed. Just the two input files may be
    // there, so nothing was written before the refusal.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"data.dat", "src.txt"}));
  }
}

struct StartCase {
  std::vector<std::string> Args;
  int ExitCode;
  std::string Message;
};

TEST_F(ViewerTest, StartUpAndItsEnds) {
  const std::string usage =
      " \xFE Zox2HTML v0.6 \xFE\n Usage: zox2htm <zoxelX.txt> <zoxelX.dat> [$StartId] [pictres_path]";
  // No source argument gives the usage with code 2, but a "?" anywhere in the first argument asks
  // for it and gives 0, even with more arguments after it. An empty data name is accepted at
  // start-up.
  const std::vector<StartCase> cases = {
      {{}, 2, usage},
      {{""}, 2, usage},
      {{"?"}, 0, usage},
      {{"a?b", "x"}, 0, usage},
      {{"missing.txt"}, 1, " \xFE Chyba: Nenasel jsem datovy soubor !"},
      {{"src.txt", "d", "$NONE"}, 1, " \xFE Chyba: Nenasel jsem clanek $NONE !"},
      {{"src.txt", "", "$A"}, 0, ""},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.Args.empty() ? "no arguments" : c.Args[0]);
    // With an empty script the viewer ends as soon as it first waits for input, which leaves the
    // first view to look at.
    Session run("");
    pc::Outcome o = run.Start(c.Args);
    EXPECT_EQ(o.ExitCode, c.ExitCode);
    EXPECT_EQ(o.Message, c.Message);
  }

  // An empty start id stands for $BEGIN, which the fixture lacks, so it is added here.
  WriteFile("src.txt", Fixture() + Article("$BEGIN", {"", "start"}));
  Session run("");
  run.Start({"src.txt", "", "", "pic/"});
  EXPECT_EQ(run.ScreenRow(0), "start");
  EXPECT_EQ(run.PointerColumn(), 40);
  EXPECT_EQ(run.PointerRow(), 13);
  EXPECT_TRUE(run.M.PointerVisible());
  EXPECT_FALSE(run.M.CursorVisible());
  EXPECT_EQ(run.S.PictureOutputPath, "pic/");
  // The palette has three bytes to a colour, so colour n starts at byte n * 3.
  EXPECT_EQ(run.S.HeadingPalette[15 * 3], 252);
  EXPECT_EQ(run.S.HeadingPalette[8 * 3], 0x54);
}

TEST_F(ViewerTest, FollowingToAMissingArticleEndsWithItsMessage) {
  // "Next" in $D leads to the article that is not there. Start() is called directly because
  // RunScript() expects exit code 0.
  Session run(Click("left", kNext, kButtonRow - 1));
  pc::Outcome o = run.Start({"src.txt", "d", "$D"});
  EXPECT_EQ(o.ExitCode, 1);
  EXPECT_EQ(o.Message, " \xFE Chyba: Nenasel jsem clanek $Missing !");
}

TEST_F(ViewerTest, EscEndsAndLeavesTheLastView) {
  // The "x" after Esc has to stay unread, which shows that Esc itself ended the viewer.
  Session run(Keys({"down", "esc", "x"}));
  EXPECT_TRUE(RunScript(run));
  EXPECT_EQ(run.ScreenRow(0), "A row 2");
}

}  // namespace
}  // namespace zox2htm
