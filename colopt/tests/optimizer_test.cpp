#include "colopt/optimizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "colopt/tests/render_check.h"
#include "platform/workers.h"
#include "testing/scratch_dir.h"

namespace colopt {
namespace {

using zoxel::testing::ScratchDir;

std::string Optimized(const std::string& in) {
  std::string out;
  Optimize(in, out);
  return out;
}

// The text as the renderer shows it before and after must look the same.
void ExpectSameLook(const std::string& before, const std::string& after) {
  ScratchDir dir;
  EXPECT_EQ(check::Compare(before, after, dir.File("before.txt"), dir.File("after.txt")), "");
}

// A body wrapped as the one article $BEGIN; its first row is never shown, so
// the body goes in behind an empty line.
std::string Article(const std::string& body) { return "$BEGIN\r\n\r\n" + body + "\r\n$END\r\n"; }

const std::string B = "\xDB";  // full block

struct Example {
  const char* What;
  std::string In, Out;  // article bodies
};

// The rewrites the optimizer is known by, and the faults it no longer has.
const std::vector<Example> kExamples = {
    {"a code equal to the colour in force is dropped", "x|07y", "xy"},
    {"of two codes in a row only the last counts", "x|04|05y", "x|05y"},
    {"the same code twice is written once", "x|15|15z", "x|15z"},
    {"a foreground code moves behind a blank", "x|04 y", "x |04y"},
    {"a change made only for blanks is dropped", "x|04 |05y", "x |05y"},
    {"a background code moves behind full blocks", "x||1" + B + B + "y", "x" + B + B + "||1y"},
    {"both codes in front of a blank", "x|04||1 y", "x||1 |04y"},
    {"a colour in force before a literal tilde stays", "x|04~~y", "x|04~~y"},
    {"a colour in force before a button stays, the button as it is", "x|04~Go~[NEXT]y", "x|04~Go~[NEXT]y"},
    {"a held-back change survives a line end and blanks", "x|04 \r\n  y", "x \r\n  |04y"},
    {"the foreground comes first when both are written", "x||1|04y", "x|04||1y"},
    // Mended: "|ab" does not read as a number, so the renderer shows it.
    {"a bar that is not a code is text", "x|aby|abz", "x|aby|abz"},
    {"a bar that is not a code before a line end", "x|ab\r\ny", "x|ab\r\ny"},
    {"after a bad code the next valid one is written", "|04x|zzy||0z", "|04x|zzy||0z"},
    {"a bad background code is text too", "||1x||zy||1z", "||1x||zy||1z"},
    {"codes read as numbers in other forms", "x|+4y| 4z|$4w", "x|+4y| 4z|$4w"},
    {"a change past column 80 is written where it is read", "x|04" + std::string(90, ' ') + "z\r\ny",
     "x" + std::string(90, ' ') + "z\r\n|04y"},
    {"a blinking full block shows its background", "|20x||1" + B + B + "y", "|20x||1" + B + B + "y"},
    {"a line does not come to begin with \"$\"", "|07$foo", "|07$foo"},
    {"nor does a joined line", "x\r\n|07$", "x\r\n|07$"},
    {"a line does not come to end in \"$\"", "x$|07\r\ny", "x$|07\r\ny"},
    {"nor with a change pending", "x$|04\r\ny", "x$|04\r\ny"},
    {"nor in a CR that is text", "x\r|07\ny", "x\r|07\ny"},
    {"a CR in front of a CR LF stays text", "x\r|07\r\ny", "x\r\r\ny"},
    {"a code in a \"#\" line counts", "#|04abc\r\n|04y", "#|04abc\r\ny"},
    {"a change before a \"#\" line stays in front of it", "x|04\r\n#abc\r\ny", "x|04\r\n#abc\r\ny"},
    {"a held-back change before a \"#\" line goes back where it was", "x|04 \r\n#abc", "x|04 \r\n#abc"},
    {"a code in front of the end of the article is dropped", "x|04", "x"},
    {"joined lines keep their columns", "ab$\r\n|04 $\r\ncd", "ab$\r\n $\r\n|04cd"},
};

class ExampleTest : public testing::TestWithParam<Example> {};

TEST_P(ExampleTest, RewritesAsExpectedAndLooksTheSame) {
  const Example& e = GetParam();
  SCOPED_TRACE(e.What);
  const std::string before = Article(e.In), after = Optimized(before);
  EXPECT_EQ(after, Article(e.Out));
  ExpectSameLook(before, after);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest, testing::ValuesIn(kExamples), [](const auto& info) {
  // "a code in a \"#\" line counts" -> ACodeInALineCounts
  std::string name;
  bool up = true;
  for (char c : std::string(info.param.What)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name.push_back(up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
      up = false;
    } else if (c == ' ') {
      up = true;
    }
  }
  return name;
});

TEST(OptimizerTest, EachArticleStartsFromTheStartColours) {
  // The id line gets nothing in front of it; in the second article "|07" is
  // the colour in force and is dropped.
  const std::string before = "$A\r\n\r\n|04x|04\r\n$END\r\n$B\r\n\r\n|07y\r\nz\r\n$END\r\n";
  const std::string after = Optimized(before);
  EXPECT_EQ(after, "$A\r\n\r\n|04x\r\n$END\r\n$B\r\n\r\ny\r\nz\r\n$END\r\n");
  ExpectSameLook(before, after);
}

TEST(OptimizerTest, DirectivesAndTheirOperandsStayAsTheyAre) {
  const std::string before =
      "$A\r\n\r\n|07x\r\n$PIC\r\n|07123\r\n$B\r\n\r\nx\r\n$EXPBIN\r\n|07name\r\n 12 \r\n34\r\n"
      "$C\r\n\r\ny\r\n$EXPORT\r\n|07|07\r\n$FLI\r\n|07\r\n";
  const std::string after = Optimized(before);
  EXPECT_EQ(after,
            "$A\r\n\r\nx\r\n$PIC\r\n|07123\r\n$B\r\n\r\nx\r\n$EXPBIN\r\n|07name\r\n 12 \r\n34\r\n"
            "$C\r\n\r\ny\r\n$EXPORT\r\n|07|07\r\n$FLI\r\n|07\r\n");
  ExpectSameLook(before, after);
}

TEST(OptimizerTest, AnIdLineInsideAnArticleServesBothWaysOfReadingIt) {
  // $X is read as a body line of $A and is an article of its own: the
  // held-back change before it goes back where it was, and behind it the
  // colour is not known, so "|07" stays.
  const std::string before = "$A\r\n\r\n|04 \r\n$X\r\n\r\n|07y\r\n$END\r\n";
  const std::string after = Optimized(before);
  EXPECT_EQ(after, before);
  ExpectSameLook(before, after);
}

TEST(OptimizerTest, WhatTheRendererDoesNotReadStaysAsItIs) {
  const std::string longLine = "|07" + std::string(300, 'a') + "|07";
  const std::vector<std::string> texts = {
      Article("x|07" + std::string(200, ' ') + "|07|07y"),  // codes past column 80
      Article(longLine),                                    // past the 255th character
      Article("x|07y") + "\x1A|07|07\r\n",                  // behind a Ctrl-Z
      "|07x",                                               // a code before any article: optimized
  };
  const std::vector<std::string> expected = {
      Article("x" + std::string(200, ' ') + "|07|07y"),
      Article(longLine),
      Article("xy") + "\x1A|07|07\r\n",
      "x",
  };
  for (std::size_t k = 0; k < texts.size(); ++k) {
    SCOPED_TRACE(k);
    const std::string after = Optimized(texts[k]);
    EXPECT_EQ(after, expected[k]);
    ExpectSameLook(texts[k], after);
  }
}

TEST(OptimizerTest, WhatReachesTheEndOfTheDataIsCopied) {
  for (const std::string tail : {"x|0", "x||", "x|", "~abc", "~abc~[xy", "#|04ab", "x|0\r"}) {
    SCOPED_TRACE(tail);
    const std::string before = "$BEGIN\r\n\r\n|04a\r\n" + tail;
    const std::string after = Optimized(before);
    EXPECT_EQ(after, before);
    ExpectSameLook(before, after);
  }
}

TEST(OptimizerTest, EmptyTextsAndTextsOfOnlyCodes) {
  EXPECT_EQ(Optimized(""), "");
  // The last line keeps one code so that it does not vanish.
  EXPECT_EQ(Optimized("|04||1|07"), "|07");
  EXPECT_EQ(Optimized("|04||1|07\r\n|07\r\n"), "\r\n\r\n");
  const std::string idLast = "$A\r\n|07";
  EXPECT_EQ(Optimized(idLast), idLast);
  ExpectSameLook(idLast, Optimized(idLast));
}

TEST(OptimizerTest, ReportsBothSizes) {
  std::string out;
  Statistics s = Optimize(Article("x|07y"), out);
  EXPECT_EQ(s.OldSize, Article("x|07y").size());
  EXPECT_EQ(s.NewSize, out.size());
  EXPECT_EQ(s.NewSize + 3, s.OldSize);
}

// ---------------------------------------------------------------- generated texts

// Article source text of random make: valid and bad codes, blanks, full
// blocks, buttons, literal tildes, "#" lines, joined lines, long lines, id
// lines inside articles, the five directives.
class TextMaker {
 public:
  explicit TextMaker(uint32_t seed) : rng_(seed) {}

  std::string Make(std::size_t size) {
    std::string t;
    int article = 0;
    while (t.size() < size) {
      if (Chance(30)) t += Body() + End();  // text between articles
      t += "$A" + std::to_string(article++) + End();
      for (int n = Int(1, 40); n > 0; --n) {
        if (Chance(60)) t += "$A" + std::to_string(Int(0, article + 3)) + (Chance(3) ? "$" : "") + End();
        else t += Body() + End();
      }
      t += Directive();
    }
    if (Chance(10)) t.insert(t.size() - Int(0, 50), "\x1A");
    return t;
  }

 private:
  int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
  bool Chance(int oneIn) { return Int(1, oneIn) == 1; }
  char Pick(const std::string& from) {
    return from[static_cast<std::size_t>(Int(0, static_cast<int>(from.size()) - 1))];
  }

  std::string End() { return Chance(20) ? "\n" : "\r\n"; }

  std::string Directive() {
    switch (Int(0, 9)) {
      case 0: return "$PIC" + End() + std::to_string(Int(0, 99999)) + End();
      case 1: return "$FLI" + End() + Body() + End();
      case 2: return "$EXPORT" + End() + Body() + End();
      case 3: return "$EXPBIN" + End() + "name" + End() + std::to_string(Int(0, 9)) + End() + " 7 " + End();
      default: return "$END" + End();
    }
  }

  std::string Code() {
    static const std::vector<std::string> kFg = {"07", "04", "14", "15", "01", "20", "31", "00", "7 ",
                                                 " 7", "+4", "-1", "$A", "$f", "ab", "1x", "  ", "||"};
    if (Chance(3)) return std::string("||") + Pick("0123456789x $");
    return "|" + kFg[static_cast<std::size_t>(Int(0, static_cast<int>(kFg.size()) - 1))];
  }

  std::string Piece() {
    switch (Int(0, 15)) {
      case 0:
      case 1:
      case 2:
      case 3: return Code();
      case 4:
      case 5: return std::string(static_cast<std::size_t>(Int(1, 6)), ' ');
      case 6: return std::string(static_cast<std::size_t>(Int(1, 5)), '\xDB');
      case 7:
        return "~" + std::string(static_cast<std::size_t>(Int(0, 6)), 'c') + "~[T" + std::to_string(Int(0, 9)) + "]";
      case 8: return Chance(40) ? "~broken" : "~~";
      case 9: return std::string(1, Pick(std::string("$#|~]\r\0\xFF", 8)));
      default: {
        std::string w;
        for (int n = Int(1, 8); n > 0; --n) w += Pick("abcdefghij.,-$#\xA0\xE1");
        return w;
      }
    }
  }

  std::string Body() {
    std::string line;
    if (Chance(12)) line += "#";
    const int pieces = Chance(15) ? Int(30, 120) : Int(0, 14);
    for (int n = 0; n < pieces; ++n) line += Piece();
    if (Chance(5)) line += "$";
    return line;
  }

  std::mt19937 rng_;
};

TEST(OptimizerPropertyTest, GeneratedTextsLookTheSame) {
  ScratchDir dir;
  const std::string a = dir.File("before.txt"), b = dir.File("after.txt");
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const std::string before = TextMaker(seed).Make(seed % 30 == 0 ? 140000 : seed % 10 == 0 ? 70000 : 3000);
    const std::string after = Optimized(before);
    const std::string fault = check::Compare(before, after, a, b);
    if (!fault.empty()) {
      // Kept for a look at it.
      const std::string keep = std::string(ZOXEL_BINARY_DIR) + "/colopt-seed-" + std::to_string(seed) + ".txt";
      zoxel::testing::WriteFile(keep, before);
      FAIL() << "seed " << seed << " (text in " << keep << "): " << fault;
    }
  }
}

// Fed in pieces of any size, the text comes out as when it is optimized
// whole: lines cut anywhere, long lines cut inside the part the renderer
// reads and behind it, a Ctrl-Z in the middle of a piece. So it does when
// its articles are optimized on several threads, in groups of any size,
// also where a group cannot start afresh: behind a Ctrl-Z, or at a directive
// that is the operand line of the one before.
TEST(OptimizerPropertyTest, TextsFedInPiecesComeOutTheSame) {
  struct Way {
    std::size_t Piece;
    unsigned Threads;
    std::size_t Group;
  };
  const Way ways[] = {{1, 1, 0},     {7, 1, 0},    {256, 1, 0},   {257, 1, 0},
                      {65536, 1, 0}, {4096, 3, 1}, {997, 4, 100}, {65536, 3, 2000}};
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::string in = TextMaker(seed).Make(seed % 10 == 0 ? 140000 : 4000);
    if (seed % 3 == 0) in.insert(in.size() / 2, "|04" + std::string(300 + seed, 'x') + "|05 y\r\n");
    if (seed % 4 == 0) in.insert(in.size() / 3, "\r\n$EXPBIN\r\n$END\r\n|07x|07y\r\n|04|05z\r\n$END\r\n");
    if (seed % 7 == 0) in.insert(in.size() * 2 / 3, "\x1A");
    const std::string whole = Optimized(in);
    for (const Way& way : ways) {
      std::string out;
      std::size_t biggest = 0;
      StreamOptimizer opt(
          [&](const uint8_t* p, std::size_t n) {
            out.append(reinterpret_cast<const char*>(p), n);
            biggest = std::max(biggest, n);
          },
          way.Threads, way.Group);
      const std::size_t piece = way.Piece;
      for (std::size_t at = 0; at < in.size(); at += piece)
        opt.Feed(reinterpret_cast<const uint8_t*>(in.data()) + at, std::min(piece, in.size() - at));
      const Statistics s = opt.Finish();
      ASSERT_EQ(out, whole) << "seed " << seed << ", pieces of " << piece << " on " << way.Threads << " threads";
      EXPECT_EQ(s.OldSize, in.size());
      EXPECT_EQ(s.NewSize, whole.size());
      if (in.size() > 140000) { EXPECT_LT(biggest, in.size()) << "the output waits for the end"; }
    }
  }
}

// Threads that cannot start leave the work to the threads there are, or to
// the feeding thread alone: the same bytes.
TEST(OptimizerTest, ThreadsThatCannotStartChangeNothingButTheSpeed) {
  const std::string in = TextMaker(5).Make(140000);
  const std::string whole = Optimized(in);
  for (const long refusedFrom : {1L, 2L}) {
    rt::faults::RefuseThreadsFrom(refusedFrom);
    std::string out;
    StreamOptimizer opt([&](const uint8_t* p, std::size_t n) { out.append(reinterpret_cast<const char*>(p), n); }, 4,
                        1000);
    opt.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    opt.Finish();
    rt::faults::RefuseThreadsFrom(0);
    EXPECT_EQ(out, whole) << "threads refused from the " << refusedFrom << "th";
  }
}

// A change held back in front of more blanks than the output holds is
// written where its code stood; the text still looks the same.
TEST(OptimizerTest, AChangeHeldBackForLongIsWrittenWhereItStood) {
  std::string body = "x|04";
  for (int i = 0; i < 120000; ++i) body += std::string(76, ' ') + "\r\n";
  body += "y";
  const std::string after = Optimized(Article(body));
  EXPECT_NE(after.find("x|04 "), std::string::npos);
  EXPECT_LE(after.size(), Article(body).size());
}

TEST(OptimizerPropertyTest, GeneratedTextsShrink) {
  // Not a promise for every text, but the generated ones always hold codes
  // that change nothing.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    const std::string before = TextMaker(seed).Make(20000);
    EXPECT_LT(Optimized(before).size(), before.size()) << "seed " << seed;
  }
}

}  // namespace
}  // namespace colopt
