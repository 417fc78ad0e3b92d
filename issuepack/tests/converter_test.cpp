// issuepack end to end on synthetic old issue programs: the data file field
// by field, the console, the temporary files, and the mended failures.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "common/bytes.h"
#include "issuepack/converter.h"
#include "issuepack/data_file.h"
#include "issuepack/material/material.h"
#include "issuepack/packer.h"
#include "issuepack/picture_reencode.h"
#include "issuepack/tests/old_program_fixture.h"
#include "platform/runtime.h"
#include "testing/child_process.h"
#include "testing/crash.h"
#include "testing/fault_injection.h"
#include "testing/giflib_reader.h"

namespace issuepack {
namespace {

using fixture::ReadFile;
using Bytes = std::vector<uint8_t>;

// The tests work in a scratch folder under bare relative names: they put synthetic old programs or
// plain files there, run the converter, then read back what the folder holds. Convert runs it
// inside the test process and gives the exit code and the console text, while the signal test
// starts the built program as a child, because an ending signal would take the tests down too.
// Expected bytes come from the fixture's record of what it wrote, the shared tables and giflib.
// The folder has to be made before anything is written, and an armed fault is reset right after
// the run it is meant for.
const std::string kSq = "\u25A0";  // 0xFE as the console shows it

// Copies the bytes from `from` up to but not including `to`, without checking either. Callers must
// make sure that from <= to <= b.size(), which is why the size and offset assertions come before
// the slices they protect.
Bytes Slice(const Bytes& b, uint64_t from, uint64_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

std::string ProgramName(int issue) { return "zoxel" + std::to_string(issue) + ".exe"; }

// Takes the arguments without the program's name and puts it in front, as a command line would
// have it. The exit code is the return value, and the captured output goes to `console`.
int Convert(std::vector<std::string> args, std::string& console) {
  args.insert(args.begin(), "issuepack");
  return fixture::RunCaptured([&] { return RunIssuepack(args); }, console);
}

// The picture sections at the start of issue 2's text: the offset of each.
std::vector<int64_t> StubPositions(const std::string& text) {
  // Walks the text by exact lengths: a section is "$name", "$PIC" and a decimal number, each ended
  // by CR LF. The head is compared at `pos`, the number runs up to the next CR LF, and end + 2 is
  // where the next section must begin, so sections have to follow one another without a gap and in
  // table order.
  std::vector<int64_t> positions;
  std::size_t pos = 0;
  for (int i = 0; i < kPictureCount; ++i) {
    std::string head = "$";
    head += PictureTable[i].PictureName;
    head += "\r\n$PIC\r\n";
    EXPECT_EQ(text.compare(pos, head.size(), head), 0) << "picture section " << i;
    pos += head.size();
    const std::size_t end = text.find("\r\n", pos);
    positions.push_back(std::stoll(text.substr(pos, end - pos)));
    pos = end + 2;
  }
  return positions;
}

// Builds the whole console text, so that one changed character or line order fails the comparison.
// `moved` is the count CheckIssue2Pictures found; it stays 0 for the other issues, and then its
// line is not expected.
std::string ExpectedConsole(int issue, bool noPictures, bool damaged, int moved) {
  const std::string name = ProgramName(issue);
  std::string out = " [" + kSq + "] Radurozu Zoxelu #0 - #6 (plna verze) do datafajlu [" + kSq + "] \n";
  if (noPictures) out += " " + kSq + " Budu delat verzi bez obrazku \n";
  // Three ways to the text: issues 0 to 2 are packed anew, issue 3 gets the replacement text, and
  // issues 4 to 6 have their packed text copied. The packing message has no line end of its own,
  // so what follows goes on in the same line.
  if (issue <= 2)
    out += " " + kSq + " Nasel sem " + name + ": konvertuju clanky do datovyho fajlu... \n " + kSq +
           " Pan Huffman provede svoji pracicku:    ";
  else if (issue == 3) out += " " + kSq + " Zoxel #3 ma chyby v datafajlu - pokusim se ji opravit... OK\n";
  else out += " " + kSq + " Kopiruju zapakovanej text -> OK\n";
  if (noPictures) {
    out += "\n";
  } else {
    out += " " + kSq + " Pripojim obrazky -> ";
    if (damaged) out += "opravuji chybicky v obrazcich... ";
    if (issue == 2)
      for (const auto& e : PictureTable) out += std::string(e.PictureName) + ",";
    out += "OK\n";
    if (moved)
      out += " " + kSq + " " + std::to_string(moved) +
             " obrazku ma jinou velikost nez v tabulce - v textu jsou jejich skutecne pozice\n";
  }
  out += " " + kSq + " " + name + " muzes smazat - vytvoril sem EXE-nezavislej datafajl zoxel." +
         std::to_string(issue) + "\n";
  if (noPictures) out += " -> Pozor, jedna se pouze o verzi bez obrazku !\n";
  return out;
}

// Issue 2's picture area: each picture at the offset its section gives,
// starting with the filler, and as giflib reads it (signature put back) the
// old picture's pixels and its palette times four.
void CheckIssue2Pictures(const Bytes& area, const std::vector<int64_t>& positions,
                         const std::vector<fixture::OldPicture>& pictures, int& moved) {
  // The count goes out through a reference because the ASSERT macros return from the function they
  // stand in, which only a void function allows. Such a failure ends this check, not the calling
  // test.
  moved = 0;
  EXPECT_EQ(positions[0], 0);
  for (int i = 0; i < kPictureCount; ++i) {
    const uint64_t start = static_cast<uint64_t>(positions[i]);
    // A picture has no stored length here: it ends where the next one starts, and the last one
    // ends with the area. Positions must therefore rise strictly, which the two assertions below
    // check before the slice is taken.
    const uint64_t end = i + 1 < kPictureCount ? static_cast<uint64_t>(positions[i + 1]) : area.size();
    moved += positions[i] != PictureTable[i].PicturePosition;
    ASSERT_LT(start, end);
    ASSERT_LE(end, area.size());
    Bytes gif = Slice(area, start, end);
    ASSERT_TRUE(std::equal(PictureFiller.begin(), PictureFiller.end(), gif.begin())) << i;
    // The file's first six bytes are expected to be the filler, not a GIF signature, so giflib
    // would refuse the picture as stored. The signature is put back in the copy only.
    std::copy_n("GIF87a", 6, gif.begin());
    const zoxel::testing::GiflibPicture decoded = zoxel::testing::ReadWithGiflib(gif);
    ASSERT_EQ(decoded.Error, "") << PictureTable[i].PictureName;
    const fixture::OldPicture& old = pictures[i];
    EXPECT_EQ(decoded.Width, old.Width);
    EXPECT_EQ(decoded.Height, old.Height);
    EXPECT_EQ(decoded.Pixels, old.Pixels) << PictureTable[i].PictureName;
    Bytes palette(768);
    // The old palette has 6-bit values, so the brightest, 63, becomes 252 and not 255. The cast
    // keeps the low 8 bits, as ScalePalette does.
    for (int k = 0; k < 768; ++k) palette[k] = static_cast<uint8_t>(old.Palette[k] * 4);
    EXPECT_EQ(decoded.Palette, palette);
  }
}

// One run of the layout test. The members after NoPictures have defaults, so a plain case names
// two values. BrokenPicture is a picture index, where 0 is a real picture, hence -1 for none.
struct IssueCase {
  int Issue;
  bool NoPictures;
  bool Damaged = false;
  uint16_t FirstPictureWidth = 0;
  int BrokenPicture = -1;
};

// The name must differ for each case, as googletest refuses duplicates, and may hold only letters,
// digits and underscores. {2, false, false, 700} gives Issue2WithPicturesWide; without the suffix
// it would clash with the plain {2, false}. A new member that tells cases apart needs a suffix
// here.
std::string CaseName(const ::testing::TestParamInfo<IssueCase>& info) {
  const IssueCase& c = info.param;
  return "Issue" + std::to_string(c.Issue) + (c.NoPictures ? "WithoutPictures" : "WithPictures") +
         (c.Damaged ? "Damaged" : "") + (c.FirstPictureWidth ? "Wide" : "") + (c.BrokenPicture >= 0 ? "Broken" : "");
}

class DataFileLayout : public ::testing::TestWithParam<IssueCase> {};

TEST_P(DataFileLayout, FieldByField) {
  const IssueCase c = GetParam();
  fixture::ScratchDir dir;
  fixture::OldProgram program;
  program.Issue = c.Issue;
  program.Damaged = c.Damaged;
  program.FirstPictureWidth = c.FirstPictureWidth;
  program.BrokenPicture = c.BrokenPicture;
  const fixture::WrittenProgram written = fixture::WriteOldProgram(ProgramName(c.Issue), program);
  // The damaged program is known by its length, so a fixture of another size would quietly test
  // the ordinary issue 3 path instead.
  if (c.Damaged) { ASSERT_EQ(written.Size, 1211822u); }

  std::string console;
  ASSERT_EQ(Convert(c.NoPictures ? std::vector<std::string>{"S"} : std::vector<std::string>{}, console), 0) << console;
  const std::string dataName = "zoxel." + std::to_string(c.Issue);
  // Nothing left but the old program and the data file.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{dataName, ProgramName(c.Issue)}));

  const Bytes data = ReadFile(dataName);
  const Bytes old = ReadFile(ProgramName(c.Issue));
  const uint32_t closing = ClosingTextLengths[c.Issue];
  // Guards the arithmetic below: `closingAt` is an unsigned difference that would wrap on a file
  // shorter than its closing text, and the slices would then reach outside the data.
  ASSERT_GT(data.size(), kPackedTextAt + 4 + closing);

  const auto banner = Banner(c.Issue);
  EXPECT_EQ(Slice(data, 0, kBannerSize), Bytes(banner.begin(), banner.end()));
  // The line above compares with Banner itself, so it could not notice a Banner that gives the
  // wrong issue. This pins the digit on its own: '4' for issue 4.
  EXPECT_EQ(data[123], '0' + c.Issue);

  Bytes credits = Slice(data, kCreditsScreenAt, kCreditsScreenAt + kScreenSize);
  Bytes title = Slice(data, kTitleScreenAt, kTitleScreenAt + kScreenSize);
  // The screens are expected in scrambled form in the data file. Putting each stored byte through
  // ScreenScramble must give the plain screen again.
  for (uint8_t& b : credits) b = ScreenScramble(b);
  for (uint8_t& b : title) b = ScreenScramble(b);
  EXPECT_EQ(credits, Bytes(CreditsScreen(c.Issue).begin(), CreditsScreen(c.Issue).end()));
  EXPECT_EQ(title, Bytes(TitleScreen(c.Issue).begin(), TitleScreen(c.Issue).end()));

  const uint32_t area = le::Get32(&data[kPictureAreaOffsetAt]);
  const uint64_t closingAt = data.size() - closing;
  // The parts follow one another: packed text, picture area, closing text. An area offset of 0
  // means there are no pictures, and then the text runs right up to the closing text.
  const uint64_t textEnd = c.NoPictures ? closingAt : area;
  if (c.NoPictures) {
    EXPECT_EQ(area, 0u);
  } else {
    ASSERT_TRUE(area > kPackedTextAt && area <= closingAt) << area;
  }
  const Bytes packed = Slice(data, kPackedTextAt, textEnd);
  const Bytes pictures = c.NoPictures ? Bytes{} : Slice(data, area, closingAt);

  int moved = 0;
  // Only issues 0 to 2 have their text packed by the converter, so only theirs is unpacked here.
  // For the others the packed bytes are compared as they are.
  if (c.Issue <= 2) {
    const Bytes text = UnpackText(packed);
    // The packer's own stream of the text, exactly.
    EXPECT_EQ(packed, PackText(text));
    std::string expected = written.Articles;
    if (c.Issue == 2) {
      const std::string t(text.begin(), text.end());
      const std::vector<int64_t> positions = StubPositions(t);
      if (c.NoPictures) {
        // With no pictures made there are no real positions to give, so the sections must carry
        // the table's numbers. The literal text below checks the first two against fixed values, 0
        // and 26425, apart from the table.
        for (int i = 0; i < kPictureCount; ++i) EXPECT_EQ(positions[i], PictureTable[i].PicturePosition);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the text begins with these sections.
        EXPECT_EQ(t.rfind("$civ1.gif\r\n$PIC\r\n0\r\n$civ2.gif\r\n$PIC\r\n26425\r\n", 0), 0u);
      } else {
        CheckIssue2Pictures(pictures, positions, written.Pictures, moved);
        EXPECT_GT(moved, 0);  // the synthetic pictures are smaller than the genuine ones
      }
      // The numbers in the sections depend on how large the new GIF files came out, so the front
      // part is taken from the text itself, after StubPositions and the position checks have
      // looked at it. The articles behind it are compared with what the fixture wrote.
      expected = t.substr(0, t.size() - written.Articles.size()) + written.Articles;
      EXPECT_EQ(t.substr(t.size() - written.Articles.size()), written.Articles);
    }
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
  } else if (c.Issue == 3) {
    EXPECT_EQ(packed, Bytes(ReplacementText.begin(), ReplacementText.end()));
  } else {
    // For issues 4 to 6 the packed text lies between the text offset and the closing text at the
    // end of the old program, and must arrive unchanged.
    EXPECT_EQ(packed, Slice(old, TextOffsets[c.Issue], old.size() - closing));
  }
  if (!c.NoPictures && c.Issue != 2) {
    // The damaged issue 3 program has its picture area from 61117 instead of 61213, so 96 bytes
    // more are copied. Issue 2 is left out, as its pictures are made anew and not copied.
    const uint64_t start = c.Damaged ? kDamagedIssue3PictureOffset : PictureOffsets[c.Issue];
    EXPECT_TRUE(pictures == Slice(old, start, TextOffsets[c.Issue])) << "picture area differs";
  }
  EXPECT_EQ(Slice(data, closingAt, data.size()), Bytes(ClosingText(c.Issue).begin(), ClosingText(c.Issue).end()));

  // The sizes fit the offsets: the pictures of issue 3 take 1080464 - 61213 = 1019251 bytes, and
  // 139700 + 1019251 = 1158951. The damaged program adds its 96 bytes, giving 1159047. Without
  // pictures the damage makes no difference.
  if (c.Issue == 3) { EXPECT_EQ(data.size(), c.NoPictures ? 139700u : c.Damaged ? 1159047u : 1158951u); }
  EXPECT_EQ(console, ExpectedConsole(c.Issue, c.NoPictures, c.Damaged, moved));
}

// Each issue runs with and without pictures. Issue 2 also has a first picture 700 wide and a
// broken picture 5, and issue 3 runs both ways again with the damaged program.
INSTANTIATE_TEST_SUITE_P(AllIssues, DataFileLayout,
                         ::testing::Values(IssueCase{0, false}, IssueCase{0, true}, IssueCase{1, false},
                                           IssueCase{1, true}, IssueCase{2, false}, IssueCase{2, true},
                                           IssueCase{2, false, false, 700}, IssueCase{2, false, false, 0, 5},
                                           IssueCase{3, false}, IssueCase{3, false, true}, IssueCase{3, true},
                                           IssueCase{3, true, true}, IssueCase{4, false}, IssueCase{4, true},
                                           IssueCase{5, false}, IssueCase{5, true}, IssueCase{6, false},
                                           IssueCase{6, true}),
                         CaseName);

TEST(Options, OnlyAnSOrsAloneLeavesThePicturesOut) {
  // Position matters: {"s", "x"} leaves the pictures out, but {"x", "S"} does not. All cases share
  // one folder, so each run also has to replace the data file of the run before, or the offset
  // check would see the old one.
  const struct {
    std::vector<std::string> Args;
    bool NoPictures;
  } cases[] = {{{"S"}, true},   {{"s"}, true}, {{"s", "x"}, true}, {{"-S"}, false},
               {{"SS"}, false}, {{}, false},   {{"x", "S"}, false}};
  fixture::ScratchDir dir;
  fixture::OldProgram program;
  program.Issue = 5;
  fixture::WriteOldProgram(ProgramName(5), program);
  for (const auto& c : cases) {
    std::string console;
    ASSERT_EQ(Convert(c.Args, console), 0);
    EXPECT_EQ(console.find("Budu delat verzi bez obrazku") != std::string::npos, c.NoPictures);
    const Bytes data = ReadFile("zoxel.5");
    EXPECT_EQ(le::Get32(&data[kPictureAreaOffsetAt]) == 0, c.NoPictures);
  }
}

TEST(FindOldIssue, TakesTheLowestDigitInAnyCase) {
  // The files hold three bytes that are no program, so the search must go by name alone. It has to
  // pass over a folder named zoxel1.exe and the digit 7, ignore case, and give the name as it is
  // spelled on disk.
  const struct {
    std::vector<std::string> Files;
    std::vector<std::string> Directories;
    int Issue;  // -1: none found
    std::string Name;
  } cases[] = {
      {{"zoxel5.exe", "zoxel2.exe"}, {}, 2, "zoxel2.exe"},         {{"ZOXEL2.EXE"}, {}, 2, "ZOXEL2.EXE"},
      {{"Zoxel6.Exe", "zoxel4.exe"}, {}, 4, "zoxel4.exe"},         {{"zoxel4.exe"}, {"zoxel1.exe"}, 4, "zoxel4.exe"},
      {{"zoxel7.exe", "zoxel.exe", "zoxel2.exe.bak"}, {}, -1, ""},
  };
  for (const auto& c : cases) {
    fixture::ScratchDir dir;
    for (const auto& f : c.Files) fixture::WriteFile(f, Bytes{1, 2, 3});
    for (const auto& d : c.Directories) std::filesystem::create_directory(d);
    int issue = -1;
    const std::optional<std::string> found = FindOldIssue(issue);
    EXPECT_EQ(found.value_or(""), c.Name);
    if (found) { EXPECT_EQ(issue, c.Issue); }
  }
}

TEST(FindOldIssue, NoProgramEndsWithExitCode1AndWritesNothing) {
  fixture::ScratchDir dir;
  std::string console;
  EXPECT_EQ(Convert({}, console), 1);
  EXPECT_NE(console.find(" " + kSq + " Nenasel sem zadnou starou Zoxel... \n"), std::string::npos);
  EXPECT_TRUE(dir.Names().empty());
}

// A program named by its path: the data file goes beside it, whatever the
// current folder; a name that is no old program's is refused.
TEST(OldProgramPath, WritesTheDataFileBesideTheProgram) {
  fixture::ScratchDir dir;
  std::filesystem::create_directory("disk");
  fixture::OldProgram program;
  program.Issue = 4;
  fixture::WriteOldProgram("disk/ZOXEL4.EXE", program);
  // A decoy with a lower digit in the current folder: a converter that searched instead of using
  // the given path would take it and leave a zoxel.1 here, which the list of names would show.
  fixture::WriteOldProgram("zoxel1.exe", program);  // not the one named
  std::string console;
  EXPECT_EQ(Convert({"disk/ZOXEL4.EXE"}, console), 0) << console;
  EXPECT_TRUE(std::filesystem::exists("disk/zoxel.4"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"disk", "zoxel1.exe"}));
  EXPECT_EQ(Convert({"disk/ZOXEL4.EXE", "s"}, console), 0) << console;
  EXPECT_EQ(le::Get32(&ReadFile("disk/zoxel.4")[kPictureAreaOffsetAt]), 0u);

  // Neither file exists, yet the message expected is the one about the name, so the name has to be
  // judged before the file is opened.
  for (const char* bad : {"disk/zoxel.exe", "disk/zoxel9.exe"}) {
    EXPECT_EQ(Convert({bad}, console), 1) << bad;
    EXPECT_NE(console.find(std::string(bad) + " neni stara Zoxel"), std::string::npos) << console;
  }
  // Exit code 2 is for a command line that makes no sense, two programs or --all with a program,
  // and 1 for a run that was refused or failed.
  EXPECT_EQ(Convert({"disk/ZOXEL4.EXE", "zoxel1.exe"}, console), 2);
  EXPECT_EQ(Convert({"--all", "zoxel1.exe"}, console), 2);
}

// --all converts every old program of the folder; one that fails is named,
// the others are still written, and the run ends with exit code 1.
TEST(AllOldPrograms, ConvertsEveryOneAndGoesOnPastAFailure) {
  fixture::ScratchDir dir;
  for (int issue : {1, 3, 5}) {
    fixture::OldProgram program;
    program.Issue = issue;
    // Issue 3's text begins at 1080464, so a program cut to 1000000 bytes is too short. It stands
    // between issues 1 and 5, which must both be written all the same.
    if (issue == 3) program.CutTo = 1000000;
    fixture::WriteOldProgram(ProgramName(issue), program);
  }
  std::string console;
  EXPECT_EQ(Convert({"--all"}, console), 1) << console;
  EXPECT_TRUE(std::filesystem::exists("zoxel.1"));
  EXPECT_TRUE(std::filesystem::exists("zoxel.5"));
  EXPECT_FALSE(std::filesystem::exists("zoxel.3"));
  EXPECT_NE(console.find("zoxel3.exe je moc kratkej"), std::string::npos) << console;
  std::filesystem::remove("zoxel3.exe");
  EXPECT_EQ(Convert({"--all", "S"}, console), 0) << console;
  EXPECT_NE(console.find("Budu delat verzi bez obrazku"), std::string::npos);
  EXPECT_EQ(le::Get32(&ReadFile("zoxel.5")[kPictureAreaOffsetAt]), 0u);
}

TEST(ShortProgram, StopsBeforeWritingAnythingAndNamesBothSizes) {
  // How much is needed depends on the issue. Issues 0 to 3 must reach the text offset, so 981393
  // bytes are one too few for issue 0. Issues 4 and 6 must hold the closing text too, as the end
  // of their packed text is counted back from it: issue 4 needs 988771 + 3403 = 992174.
  const struct {
    int Issue;
    uint64_t Size;
    uint64_t Needed;
  } cases[] = {
      {0, TextOffsets[0] - 1, TextOffsets[0]},
      {2, 600000, TextOffsets[2]},
      {3, 1000000, TextOffsets[3]},
      {4, TextOffsets[4] + ClosingTextLengths[4] - 1, TextOffsets[4] + ClosingTextLengths[4]},
      {6, TextOffsets[6] + 10, TextOffsets[6] + ClosingTextLengths[6]},
  };
  for (const auto& c : cases) {
    fixture::ScratchDir dir;
    fixture::OldProgram program;
    program.Issue = c.Issue;
    program.CutTo = c.Size;
    fixture::WriteOldProgram(ProgramName(c.Issue), program);
    const std::string dataName = "zoxel." + std::to_string(c.Issue);
    fixture::WriteFile(dataName, Bytes{'o', 'l', 'd'});
    std::string console;
    EXPECT_EQ(Convert({}, console), 1) << console;
    EXPECT_NE(console.find(ProgramName(c.Issue)), std::string::npos) << console;
    EXPECT_NE(console.find(std::to_string(c.Size)), std::string::npos) << console;
    EXPECT_NE(console.find(std::to_string(c.Needed)), std::string::npos) << console;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{dataName, ProgramName(c.Issue)}));
    EXPECT_EQ(ReadFile(dataName), (Bytes{'o', 'l', 'd'}));
  }
}

// Issue 2 picture headers that no code stream in the picture's room could
// fill, or beyond 4096 a side, are refused before anything is written; a
// sane size with a stream that ends early keeps the usual handling.
TEST(OldPictureHeader, ImpossibleSizesAreRefusedAndNothingIsWritten) {
  // A side of 4097 breaks the limit even with few pixels. The egame02.gif cases test the code
  // count: (3750 - 4) * 8 / 9 gives 3329 codes, which can yield at most 3329 * 3330 / 2 = 5542785
  // bytes. 2401 x 2401 needs 5764801 and 768 for the palette, so it is refused; 2001 x 2001 needs
  // 4004769 in all and passes.
  const struct {
    int Picture;
    uint16_t WidthWord, HeightWord;  // as stored: the side minus 1
    int ExitCode;
    std::string Message;
  } cases[] = {
      {4, 0xFFFF, 0xFFFF, 1, "Obrazek dh0.gif v zoxel2.exe ma nemoznou velikost 65536 x 65536 - nic sem nezapsal"},
      {0, 4096, 9, 1, "Obrazek civ1.gif v zoxel2.exe ma nemoznou velikost 4097 x 10"},
      {55, 9, 4096, 1, "Obrazek konec2.gif v zoxel2.exe ma nemoznou velikost 10 x 4097"},
      // egame02.gif has 3750 bytes of room: at most 3329 codes.
      {11, 4095, 4095, 1, "Obrazek egame02.gif v zoxel2.exe ma nemoznou velikost 4096 x 4096"},
      {11, 2400, 2400, 1, "Obrazek egame02.gif v zoxel2.exe ma nemoznou velikost 2401 x 2401"},
      // Sane sizes whose stream ends early: the picture is made all the same.
      {11, 2000, 2000, 0, ""},
      {4, 4095, 4095, 0, ""},
  };
  fixture::ScratchDir dir;
  fixture::OldProgram program;
  program.Issue = 2;
  fixture::WriteOldProgram("good.exe", program);
  const Bytes good = ReadFile("good.exe");
  for (const auto& c : cases) {
    // Starts from the good program each time, so that a header changed for one case does not carry
    // over into the next. The name good.exe keeps the original out of the converter's search.
    Bytes changed = good;
    le::Put16(&changed[OldPictureStart(c.Picture)], c.WidthWord);
    le::Put16(&changed[OldPictureStart(c.Picture) + 2], c.HeightWord);
    fixture::WriteFile(ProgramName(2), changed);
    fixture::WriteFile("zoxel.2", Bytes{'o', 'l', 'd'});
    std::string console;
    EXPECT_EQ(Convert({}, console), c.ExitCode) << console;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"good.exe", "zoxel.2", ProgramName(2)})) << c.Picture;
    if (c.ExitCode != 0) {
      EXPECT_NE(console.find(" " + kSq + " " + c.Message), std::string::npos) << console;
      EXPECT_EQ(ReadFile("zoxel.2"), (Bytes{'o', 'l', 'd'}));
      // The refusal has to come before the conversion is announced, not merely before the data
      // file is replaced.
      EXPECT_EQ(console.find("Nasel sem"), std::string::npos) << console;
    }
  }
}

// The text of issue 2 ending early fails the run as ever, whether or not
// the pictures were made first.
TEST(OldText, Issue2TextEndingEarlyFailsTheRunAndLeavesNothing) {
  fixture::ScratchDir dir;
  fixture::OldProgram program;
  program.Issue = 2;
  // Long enough to pass the length check, which for issue 2 asks only for the text offset, but
  // with just 100 bytes of text, so the end is met while the text is being read.
  program.CutTo = TextOffsets[2] + 100;
  fixture::WriteOldProgram(ProgramName(2), program);
  fixture::WriteFile("zoxel.2", Bytes{'o', 'l', 'd'});
  std::string console;
  EXPECT_EQ(Convert({}, console), 1);
  EXPECT_EQ(console, " [" + kSq + "] Radurozu Zoxelu #0 - #6 (plna verze) do datafajlu [" + kSq + "] \n " + kSq +
                         " Nasel sem zoxel2.exe: konvertuju clanky do datovyho fajlu... UNEXPECTED END OF FILE\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"zoxel.2", ProgramName(2)}));
  EXPECT_EQ(ReadFile("zoxel.2"), (Bytes{'o', 'l', 'd'}));
}

// A write that fails anywhere (a full disk) ends the run with run-time
// error 101: the earlier data file stays as it was, and no temporary file
// is left behind.
void CheckFailedWrites(int issue, int spread, int last) {
  // Runs once without a fault to count the writes, then repeats the run with one chosen write
  // failing each time. `spread` must be at least 2, since spread - 1 is a divisor, and the run
  // must make more than `last` writes so that the numbers stay above 0.
  fixture::ScratchDir dir;
  fixture::OldProgram program;
  program.Issue = issue;
  fixture::WriteOldProgram(ProgramName(issue), program);
  const std::string dataName = "zoxel." + std::to_string(issue);
  const Bytes earlier = {'g', 'o', 'o', 'd'};
  std::string console;
  rt::faults::Reset();
  ASSERT_EQ(Convert({}, console), 0);
  const long writes = rt::faults::WritesSoFar();
  ASSERT_GT(writes, last);

  std::set<long> failing;
  // Spaces the numbers evenly from the first write to the last: with 71 writes and a spread of 8
  // they are 1, 11, 21 and so on to 71. The set drops those that the last writes below name again.
  for (int k = 0; k < spread; ++k) failing.insert(1 + k * (writes - 1) / (spread - 1));
  for (long n = writes - last + 1; n <= writes; ++n) failing.insert(n);  // the data file's last writes
  for (long n : failing) {
    fixture::WriteFile(dataName, earlier);
    // The count starts afresh with this run, so that number n means the same write as in the
    // counting run. A run that made fewer writes would never reach the fault and would end with 0
    // instead of 101.
    rt::faults::Reset();
    rt::faults::FailWriteAt(n);
    const int code = Convert({}, console);
    rt::faults::Reset();
    EXPECT_EQ(code, 101) << "write " << n << " of " << writes << ": " << console;
    EXPECT_EQ(ReadFile(dataName), earlier) << "write " << n;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{dataName, ProgramName(issue)})) << "write " << n;
  }
}

// Issue 4 fails at up to 22 different writes: 8 spread out and the last 15, which share the very
// last. For issue 2 the last write is already among the spread ones, so it makes at most 8 failing
// runs.
TEST(FailedWrite, Issue4LeavesTheEarlierFileAndNoTemporary) { CheckFailedWrites(4, 8, 15); }
TEST(FailedWrite, Issue2LeavesTheEarlierFileAndNoTemporary) { CheckFailedWrites(2, 8, 1); }

// Putting the data file in place fails: its flush to disk, or the rename.
TEST(FailedCommit, LeavesTheEarlierFileAndNoTemporary) {
  fixture::ScratchDir dir;
  fixture::OldProgram program;
  program.Issue = 2;
  fixture::WriteOldProgram(ProgramName(2), program);
  const Bytes earlier = {'g', 'o', 'o', 'd'};
  for (const auto& fault : zoxel::testing::EveryFault({.Fsyncs = 1, .Renames = 1})) {
    fixture::WriteFile("zoxel.2", earlier);
    std::string console;
    // Armed only after the earlier data file is in place, and reset before the checks, so that the
    // fault can meet nothing but the run itself.
    fault.Arm();
    const int code = Convert({}, console);
    rt::faults::Reset();
    EXPECT_NE(code, 0) << fault.What;
    EXPECT_EQ(ReadFile("zoxel.2"), earlier) << fault.What;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"zoxel.2", ProgramName(2)})) << fault.What;
  }
}

// What stands in the folder: each name with its kind and its bytes (a
// link's target for a link).
std::map<std::string, std::string> FolderState(const std::string& folder) {
  std::map<std::string, std::string> state;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // Links are asked about first because is_directory and ReadFile both follow them: a link would
    // otherwise be recorded as its target, and replacing it by a copy would go unnoticed.
    // Subfolders are recorded by kind alone, so their contents need a call of their own.
    if (e.is_symlink()) state[name] = "link to " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_directory()) state[name] = "folder";
    else {
      const Bytes bytes = ReadFile(e.path().string());
      state[name] = "file " + std::string(bytes.begin(), bytes.end());
    }
  }
  return state;
}

// The run's temporaries live in a private folder: a user's files of the
// same names, and links planted there, are never written, followed or
// removed, whether the run succeeds or fails. A link at the data file's
// name is replaced, not written through.
TEST(Temporaries, NoFileOfTheUserIsTouched) {
  for (const bool textCut : {false, true}) {
    SCOPED_TRACE(textCut ? "a run that fails" : "a run that succeeds");
    fixture::ScratchDir dir;
    fixture::OldProgram program;
    program.Issue = 2;
    if (textCut) program.CutTo = TextOffsets[2] + 100;
    fixture::WriteOldProgram(ProgramName(2), program);
    std::filesystem::create_directory("outside");
    fixture::WriteFile("outside/target", Bytes{'t'});
    fixture::WriteFile("outside/earlier", Bytes{'e'});
    fixture::WriteFile("civ1.gif", Bytes{'m', 'y', ' ', 'c', 'i', 'v'});
    fixture::WriteFile("konec2.gif", Bytes{'m', 'i', 'n', 'e'});
    // A run that wrote through one of these links would change outside/target, and one that
    // removed or replaced a link would change the folder's state. Both are compared afterwards.
    for (const char* name : {"$swap.tmp", "$swap.pak", "$swap.dat", "dh0.gif", "quake01.gif"})
      std::filesystem::create_symlink("outside/target", name);
    std::filesystem::create_symlink("outside/earlier", "zoxel.2");
    std::map<std::string, std::string> before = FolderState(".");
    const std::map<std::string, std::string> outsideBefore = FolderState("outside");

    std::string console;
    ASSERT_EQ(Convert({}, console), textCut ? 1 : 0) << console;
    EXPECT_EQ(FolderState("outside"), outsideBefore);
    std::map<std::string, std::string> after = FolderState(".");
    if (!textCut) {
      // symlink_status does not follow a link, so this fails if zoxel.2 is still the link. The
      // name is then taken out of both states, as it is the one entry a successful run may change.
      // After a failed run it stays in, and must still be the link.
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("zoxel.2")));
      EXPECT_GT(std::filesystem::file_size("zoxel.2"), kPackedTextAt);
      after.erase("zoxel.2");
      before.erase("zoxel.2");
    }
    EXPECT_EQ(after, before);
  }
}

// SIGINT, SIGTERM or SIGHUP at any moment of a run: the program ends by the
// signal (or has finished), the data file is the earlier one or the
// complete new one, and nothing else is left.
TEST(Signals, AnEndingSignalAtAnyMomentLeavesTheEarlierOrTheNewDataFileAndNothingElse) {
  fixture::ScratchDir dir;
  fixture::OldProgram program;
  program.Issue = 2;
  // A longer text and large pictures stretch the run, to give the signals time to arrive while
  // work is still going on.
  program.TextSize = 300000;
  program.PictureSize = fixture::PictureSize::Large;
  fixture::WriteOldProgram(ProgramName(2), program);
  std::string console;
  ASSERT_EQ(Convert({}, console), 0);
  const Bytes complete = ReadFile("zoxel.2");
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  const std::string issuepack = std::string(ZOXEL_BINARY_DIR) + "/issuepack/issuepack";

  // The private folder, once the run has made it.
  auto privateFolder = [] {
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().rfind(".zoxel-", 0) == 0) return e.path().string();
    return std::string();
  };
  // A moment: a time from the start, or the moment a name turns up in the
  // private folder (the article text, the packed text, the data file's
  // private name).
  const struct {
    int Sig;
    int AfterMs;
    std::string Appears;
  } moments[] = {{SIGINT, 0, ""},  {SIGTERM, 5, ""},          {SIGHUP, 30, ""},           {SIGTERM, -1, "(folder)"},
                 {SIGINT, 10, ""}, {SIGHUP, -1, "$swap.tmp"}, {SIGTERM, -1, "$swap.pak"}, {SIGINT, -1, ".1"}};
  for (const auto& m : moments) {
    SCOPED_TRACE("signal " + std::to_string(m.Sig) + " after " + std::to_string(m.AfterMs) + " ms, at " + m.Appears);
    fixture::WriteFile("zoxel.2", earlier);
    zoxel::testing::ChildProcess child({issuepack}, "");
    ASSERT_TRUE(child.Started());
    if (m.AfterMs >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(m.AfterMs));
    } else {
      // Looks every 100 microseconds or so, for about 5 seconds at least, and then sends the
      // signal anyway. If the program was done before the name was seen, it has simply ended with
      // 0, which is accepted below.
      for (int i = 0; i < 50000; ++i) {
        const std::string folder = privateFolder();
        // With an error code, a folder that vanishes between the two looks counts as a name not
        // there, instead of throwing.
        std::error_code ec;
        if (!folder.empty() && (m.Appears == "(folder)" || std::filesystem::exists(folder + "/" + m.Appears, ec)))
          break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    child.Signal(m.Sig);
    const int status = child.Wait();
    // The child must die of the signal itself, not catch it and leave with an exit code of its
    // own; the only exit code allowed is 0.
    if (WIFSIGNALED(status)) EXPECT_EQ(WTERMSIG(status), m.Sig);
    else EXPECT_EQ(WEXITSTATUS(status), 0);  // done before the signal came
    const Bytes now = ReadFile("zoxel.2");
    EXPECT_TRUE(now == earlier || now == complete) << now.size();
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"zoxel.2", ProgramName(2)}));
  }
}

TEST(CopyRange, CopiesExactlyTheRangeOrWhatTheSourceHolds) {
  fixture::ScratchDir dir;
  Bytes source(200000);
  // i / 256 shifts the pattern by one in each block of 256 bytes: byte 0 is 0 and byte 256 is 1.
  // With i * 7 alone every block would be the same, and a copy off by 256 bytes would look right.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 256);
  fixture::WriteFile("source", source);
  // The spans include 64000 and 64001 bytes, one that runs past the end of the source and stops at
  // 200000, an empty one, and one whose end lies before its start, which must copy nothing.
  const struct {
    uint64_t Start, End, ExpectedEnd;
  } cases[] = {
      {0, 200000, 200000},      {5, 64005, 64005}, {5, 64006, 64006}, {1000, 199999, 199999},
      {150000, 250000, 200000}, {7, 7, 7},         {100, 50, 100},
  };
  for (const auto& c : cases) {
    ConverterState state;
    // CopyRange works through the buffer in the state, so a test without the whole converter has
    // to size it first. The source must also stand at Start before the call.
    state.CopyBuffer.assign(kCopyBufferSize, 0);
    rt::File in, out;
    in.Open("source");
    out.Create("dest");
    in.Seek(c.Start);
    CopyRange(state, in, out, c.Start, c.End);
    out.Close();
    EXPECT_EQ(ReadFile("dest"), Slice(source, c.Start, c.ExpectedEnd)) << c.Start << " to " << c.End;
  }
}

TEST(Killed, AKillAtAnyCallIsRepairedByTheNextRun) {
  fixture::ScratchDir dir;
  fixture::OldProgram program;
  program.Issue = 4;
  fixture::WriteOldProgram(ProgramName(4), program);
  // The first function makes one run and gives its exit code; the second puts a three-byte earlier
  // data file in place, which no complete data file can be mistaken for.
  zoxel::testing::ExpectEveryKillRepaired(
      [] {
        std::string console;
        return Convert({}, console);
      },
      [] {
        fixture::WriteFile("zoxel.4", Bytes{'o', 'l', 'd'});
      },
      {"zoxel.4"}, ".");
}

}  // namespace
}  // namespace issuepack
