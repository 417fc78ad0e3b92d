// Writes the stand-in issue material of issuepack into issuepack/material/:
// credits0..6.bin and title0..6.bin (80 x 25 screen images), closing0..6.txt
// (closing texts of the issues' exact lengths) and replacement3.pak (the
// packed article text that replaces issue 3's own).
//
// Rerun after changing this generator, from the repository root:
//   cmake --build <build dir> --target make_material
//   <build dir>/issuepack/make_material issuepack/material
// The output is deterministic; commit the files it writes.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "issuepack/packer.h"
#include "issuepack/tables.h"

namespace {

using issuepack::ClosingTextLengths;
using issuepack::kIssueCount;
using issuepack::kReplacementTextLength;
using issuepack::kReplacementTextSize;

// A small deterministic generator, so that the material never changes by accident.
struct Random {
  uint64_t State;
  // The + 1 gives seed 0 a nonzero state. A state of zero would stay zero through the shifts and
  // xors of Next.
  explicit Random(uint64_t seed) : State(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    // Three xorshift steps advance the state, and bits 11 to 42 of it are the result. The files
    // depend on this exact sequence, so one more or one fewer draw anywhere changes all that is
    // drawn after it.
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return static_cast<uint32_t>(State >> 11);
  }
  // n must not be 0.
  uint32_t Below(uint32_t n) { return Next() % n; }
  // 24 random bits over 2^24 give a value from 0 up to but not including 1, which keeps the
  // vocabulary index in BodyLine in range.
  double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
};

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps each CR LF and screen byte as it is. A file that cannot be opened leaves the
  // stream failed, so the check after the write reports that too.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// ------------------------------------------------------------------ screens

struct Screen {
  // 80 x 25 cells of two bytes each, the character and then its attribute, row by row.
  std::array<uint8_t, 4000> Cells{};
  void Put(int x, int y, uint8_t ch, uint8_t attr) {
    // Cells off the screen are dropped, so the other drawing methods need no clipping of their
    // own. Column 2 of row 1 lands in bytes 164 and 165.
    if (x < 0 || x >= 80 || y < 0 || y >= 25) return;
    Cells[(y * 80 + x) * 2] = ch;
    Cells[(y * 80 + x) * 2 + 1] = attr;
  }
  void Text(int x, int y, const std::string& s, uint8_t attr) {
    for (std::size_t i = 0; i < s.size(); ++i) Put(x + static_cast<int>(i), y, static_cast<uint8_t>(s[i]), attr);
  }
  void Centre(int y, const std::string& s, uint8_t attr, int left = 0, int width = 80) {
    // An odd cell left over goes to the right: 15 characters in a width of 60 from column 10 start
    // at 10 + 45 / 2 = 32.
    Text(left + (width - static_cast<int>(s.size())) / 2, y, s, attr);
  }
  // Both corners are included; the same row or column twice gives a line one cell thick.
  void Fill(int x0, int y0, int x1, int y1, uint8_t ch, uint8_t attr) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Put(x, y, ch, attr);
  }
  std::string Bytes() const { return std::string(Cells.begin(), Cells.end()); }
};

// Block and shade characters of code page 437.
constexpr uint8_t kFull = 0xDB, kLower = 0xDC, kUpper = 0xDF, kLight = 0xB0, kMedium = 0xB1, kDark = 0xB2;

// 5 x 7 block letters for the title screens, row by row.
struct Glyph {
  char C;
  const char* Rows[7];
};
// Just the characters of "ZOXEL #" and the digits 0 to 6. BigText throws for others, so a further
// issue digit needs its glyph here first.
const Glyph kGlyphs[] = {
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "#.#..", "..#..", "..#..", "..#..", "#####"}},
    {'2', {".###.", "#...#", "....#", "..##.", ".#...", "#....", "#####"}},
    {'3', {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
};

const Glyph* FindGlyph(char c) {
  for (const auto& g : kGlyphs)
    if (g.C == c) return &g;
  return nullptr;
}

void BigText(Screen& s, int x, int y, const std::string& text, uint8_t attr) {
  for (char c : text) {
    if (c == ' ') {
      // A space takes three columns, while a letter takes six, its five and a gap. "ZOXEL #3"
      // drawn from column 16 therefore ends at column 59, inside the box that TitleScreenFor
      // clears up to column 65.
      x += 3;
      continue;
    }
    const Glyph* g = FindGlyph(c);
    if (!g) throw std::logic_error("no block letter for a character");
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g->Rows[row][col] == '#') s.Put(x + col, y + row, kFull, attr);
    x += 6;
  }
}

std::string CreditsScreenFor(int issue) {
  Screen s;
  // One digit is made here, so the issue number must be 0 to 9.
  const std::string n(1, static_cast<char>('0' + issue));
  // The colour runs from 0x09 to 0x0E and then repeats: issue 5 gets 0x0E, issue 6 gets 0x09
  // again.
  const uint8_t frame = static_cast<uint8_t>(0x09 + issue % 6);  // bright colour on black
  const uint8_t inside = 0x1F;                                   // white on blue
  const int x0 = 10, y0 = 4, x1 = 69, y1 = 19;
  // The window: a frame of half and full blocks, a shaded shadow below and right.
  s.Fill(x0 + 2, y1 + 1, x1 + 2, y1 + 1, kMedium, 0x08);
  s.Fill(x1 + 1, y0 + 1, x1 + 2, y1 + 1, kMedium, 0x08);
  // The lower half block along the top and the upper half block along the bottom leave the outer
  // half of those rows black, so the frame meets its full-block sides without a thick edge.
  s.Fill(x0, y0, x1, y0, kLower, frame);
  s.Fill(x0, y1, x1, y1, kUpper, frame);
  s.Fill(x0, y0 + 1, x0, y1 - 1, kFull, frame);
  s.Fill(x1, y0 + 1, x1, y1 - 1, kFull, frame);
  // The inside is blanked before any text, since each later call overwrites the cells it touches.
  s.Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, ' ', inside);
  s.Fill(x0 + 2, y0 + 2, x1 - 2, y0 + 2, kDark, 0x1B);
  // The spaces around the title cut a gap into the shaded bar drawn just before.
  s.Centre(y0 + 2, " ZOXEL #" + n + " ", 0x1E, x0, x1 - x0 + 1);
  s.Centre(y0 + 4, "Titulky cisla " + n, 0x1F, x0, x1 - x0 + 1);
  s.Centre(y0 + 6, "Zastupna obrazovka: stoji misto vlastnich", 0x17, x0, x1 - x0 + 1);
  s.Centre(y0 + 7, "titulku Zoxelu #" + n + " (lide a kontakt).", 0x17, x0, x1 - x0 + 1);
  s.Centre(y0 + 9, "Placeholder: stands in for the credits", 0x17, x0, x1 - x0 + 1);
  s.Centre(y0 + 10, "screen of Zoxel issue " + n + ".", 0x17, x0, x1 - x0 + 1);
  s.Centre(y0 + 12, "issuepack/material/credits" + n + ".bin", 0x1A, x0, x1 - x0 + 1);
  s.Fill(x0 + 2, y1 - 2, x1 - 2, y1 - 2, kLight, 0x19);
  return s.Bytes();
}

std::string TitleScreenFor(int issue) {
  Screen s;
  const std::string n(1, static_cast<char>('0' + issue));
  // A shaded backdrop: bands of the three shade characters.
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) {
      const uint8_t shades[3] = {kLight, kMedium, kDark};
      // Diagonal bands, nine cells wide along a row, whose order shifts with the issue. For issue
      // 0, column 5 of row 4 gives 9 / 9 = 1, the medium shade.
      uint8_t ch = shades[((x + y) / 9 + issue) % 3];
      // The colour changes every five rows and stays within 1 to 6, so it is never black on black.
      s.Put(x, y, ch, static_cast<uint8_t>(0x01 + (y / 5 + issue) % 6));
    }
  s.Fill(14, 2, 65, 10, ' ', 0x00);
  BigText(s, 16, 3, "ZOXEL #" + n, static_cast<uint8_t>(0x0A + issue % 6));
  s.Fill(6, 13, 73, 21, ' ', 0x70);
  // A white upper edge here and a dark grey lower edge at row 21 make the panel look raised.
  s.Fill(6, 13, 73, 13, kUpper, 0x7F);
  s.Centre(15, "Titulni obrazovka cisla " + n, 0x70);
  s.Centre(16, "Zastupny obrazek: stoji misto vlastniho titulu Zoxelu #" + n, 0x71);
  s.Centre(17, "Placeholder: stands in for the title screen of Zoxel issue " + n, 0x71);
  s.Centre(19, "lide a kontakt: puvodni material neni k dispozici", 0x74);
  s.Fill(6, 21, 73, 21, kLower, 0x78);
  return s.Bytes();
}

// ------------------------------------------------------------ closing texts

const char* kFillerSentences[] = {
    "Tento text je jen zastupce: vlastni zaverecny text cisla tu neni.",
    "Kdo ma puvodni material, vlozi ho do adresare issuepack/material.",
    "Velikost souboru musi zustat presne stejna, jinak se program nesestavi.",
    "This closing text is a stand-in for the issue's own closing words.",
    "Drop the real file in place under the same name and rebuild issuepack.",
    "Radky maji nejvyse 77 znaku a konci dvojici CR LF, jako na DOSu.",
    "Text nenese zadne barevne kody ani direktivy, je to prosty text.",
};

std::string ClosingTextFor(int issue) {
  // The length must hold the opening lines below and one more line end; the subtraction for the
  // last line would wrap otherwise.
  const std::size_t length = ClosingTextLengths[issue];
  const std::string n(1, static_cast<char>('0' + issue));
  std::vector<std::string> lines = {
      "",
      "  Zoxel #" + n + " - zaverecny text (zastupny material)",
      "",
      "  Toto je nahradni zaverecny text. Stoji misto vlastniho zaverecneho",
      "  textu Zoxelu #" + n + ", ktery nam neni k dispozici.",
      "  Placeholder: this text stands in for the closing text of issue " + n + ".",
      "",
  };
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  // A seed per issue gives each text its own run of sentences.
  Random rnd(100 + issue);
  for (;;) {
    std::string line = "  " + std::string(kFillerSentences[rnd.Below(std::size(kFillerSentences))]);
    // Two bytes are for this line's own CR LF and two for that of the last line, so at least 2
    // bytes are left when the loop ends.
    if (text.size() + line.size() + 2 + 2 > length) break;  // leave room for a last line
    text += line + "\r\n";
  }
  // The last line takes exactly what is left: dots, then its line end.
  std::size_t rest = length - text.size();
  // With 40 bytes left this is 38 dots and CR LF; with 2 left, an empty line. The longest filler
  // line has 73 characters, so there are at most 74 dots, within the limit of 77.
  text += std::string(rest - 2, '.') + "\r\n";
  if (text.size() != length) throw std::logic_error("closing text length");
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end - start > 77) throw std::logic_error("closing text line too long");
    start = end + 2;
  }
  return text;
}

// -------------------------------------------------------- replacement text

// Czech-looking words from syllables, for articles that read like text
// without being any.
const char* kSyllables[] = {"ka", "ne", "po", "vy",  "ro", "za", "mi", "do", "se", "ta", "li", "je", "pro", "na",
                            "st", "ve", "ko", "hra", "ni", "ce", "bu", "de", "lo", "sk", "va", "ri", "ty",  "mo",
                            "ch", "zo", "xe", "pr",  "ba", "le", "hu", "fa", "ji", "cu", "ze", "vo"};

std::string RandomWord(Random& rnd) {
  std::string w;
  // One to three syllables, so a word has 2 to 9 letters.
  int parts = 1 + static_cast<int>(rnd.Below(3));
  for (int i = 0; i < parts; ++i) w += kSyllables[rnd.Below(std::size(kSyllables))];
  return w;
}

struct TextShape {
  double FreshWords;  // share of words made up on the spot (less compressible)
  uint64_t Seed;      // seed of the whole text
  uint64_t TailSeed;  // seed of the last article, for the final adjustment
};

constexpr int kArticles = 30;

// One body line of at most 72 characters.
std::string BodyLine(Random& rnd, const std::vector<std::string>& vocabulary, double fresh) {
  std::string line = "  ";
  for (;;) {
    std::string w;
    // A share of 0 takes every word from the vocabulary, and a share of 1 makes every word afresh.
    if (rnd.Unit() < fresh) {
      w = RandomWord(rnd);
    } else {
      // Frequent words come first in the vocabulary.
      double u = rnd.Unit();
      // The cube pushes picks to the front: u = 0.5 gives index 187 of 1500, so about half of the
      // picks fall in the first eighth of the list. These repeats are what makes the text
      // compress.
      w = vocabulary[static_cast<std::size_t>(u * u * u * static_cast<double>(vocabulary.size()))];
    }
    // The word that no longer fits is dropped, though its draws are spent. Trimming the last
    // separator and adding the full stop keeps the line within 72.
    if (line.size() + w.size() + 1 > 72) break;
    line += w;
    line += rnd.Below(9) == 0 ? ", " : " ";
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ',')) line.pop_back();
  return line + ".";
}

std::string ArticleId(int i) {
  char id[8];
  std::snprintf(id, sizeof id, "CL%02d", i + 1);
  return id;
}

std::string ReplacementSource(const TextShape& shape) {
  // The vocabulary is drawn first and from this seed alone, so neither the share of fresh words
  // nor the tail seed alters it.
  Random rnd(shape.Seed);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 1500; ++i) vocabulary.push_back(RandomWord(rnd));

  std::string text = "$BEGIN\r\n\r\n";
  text += "||1|14  Zoxel #3 - nahradni clanky (zastupny material)\r\n";
  text += "||0|07\r\n";
  text += "  Tento text stoji misto clanku Zoxelu #3, ktere tu nejsou k dispozici.\r\n";
  text += "  Placeholder: these articles stand in for the articles of issue 3.\r\n\r\n";
  for (int i = 0; i < kArticles; ++i)
    text += "  |15~Clanek " + std::to_string(i + 1) + "~[" + ArticleId(i) + "]|07\r\n";
  text += "$END\r\n";

  // Every article but the last is a fixed share of the length; the last takes
  // what remains, so the length is exact whatever the words.
  const std::size_t total = kReplacementTextLength;
  // Rounded down; the up to 29 bytes lost go to the last article, whose end is the total.
  const std::size_t perArticle = (total - text.size()) / kArticles;
  for (int i = 0; i < kArticles; ++i) {
    // Restarting the generator here confines the effect of TailSeed to the last article; all text
    // before it stays the same while ReplacementStream tries seeds.
    if (i == kArticles - 1) rnd = Random(shape.TailSeed);
    std::string head = "$";
    head += ArticleId(i);
    head += "\r\n\r\n|14  Clanek " + std::to_string(i + 1) + "\r\n|07\r\n";
    const std::string tail = "\r\n  ~Zpet~[|1]\r\n$END\r\n";
    // A position in the whole text, not a length.
    const std::size_t end = (i == kArticles - 1) ? total : text.size() + perArticle;
    text += head;
    std::string body;
    for (;;) {
      std::string line = BodyLine(rnd, vocabulary, shape.FreshWords) + "\r\n";
      // The 16 bytes kept back leave room for the closing dashes with their indent and line end.
      if (text.size() + body.size() + line.size() + tail.size() + 16 > end) break;
      body += line;
    }
    // The article's last lines pad it to its exact share.
    std::size_t rest = end - text.size() - body.size() - tail.size();
    // Each of these lines takes 40 bytes: indent, 36 dashes, CR LF. With 85 bytes to fill, one is
    // added and the line after the loop takes the other 45 as 2 + 41 + 2.
    for (; rest > 78; rest -= 40) body += "  " + std::string(36, '-') + "\r\n";
    body += "  " + std::string(rest - 4, '-') + "\r\n";
    text += body + tail;
  }
  if (text.size() != total) throw std::logic_error("replacement text length");
  return text;
}

// Checks the markup the viewer relies on: each article found once, at most
// 200 rows before its "$END", at most 40 buttons, no line beyond 80 cells.
void CheckArticles(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) throw std::logic_error("text does not end with CR LF");
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  int articles = 0;
  for (std::size_t i = 0; i < lines.size();) {
    // After a "$END" the next line must open another article, so a blank line between articles is
    // refused as well.
    if (lines[i].empty() || lines[i][0] != '$') throw std::logic_error("text outside an article");
    ++articles;
    int rows = 0, buttons = 0;
    // The opening line is stepped over uncounted, so it and the 199 rows allowed below make the
    // 200.
    for (++i; i < lines.size() && lines[i] != "$END"; ++i) {
      ++rows;
      for (char c : lines[i]) buttons += c == '~';
      // Counts bytes, markup included.
      if (lines[i].size() > 80) throw std::logic_error("line too long");
    }
    if (i == lines.size()) throw std::logic_error("article without $END");
    if (rows > 199 || buttons / 2 > 40) throw std::logic_error("article too long");
    ++i;
  }
  // The articles and the contents page that opens with "$BEGIN".
  if (articles != kArticles + 1) throw std::logic_error("article count");
}

std::vector<uint8_t> Pack(const std::string& text) {
  return issuepack::PackText({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

std::string ReplacementStream() {
  const std::size_t target = kReplacementTextSize;
  TextShape shape{0.5, 3, 1};
  // The share of fresh words sets the packed size; find it by bisection...
  double lo = 0.0, hi = 1.0;
  std::size_t size = 0;
  for (int step = 0; step < 30; ++step) {
    // Relies on more fresh words packing larger: a size below the target moves the lower bound up,
    // so 0.5 is followed by 0.75. The size moves in jumps, so this may end only near the target.
    shape.FreshWords = (lo + hi) / 2;
    size = Pack(ReplacementSource(shape)).size();
    std::cerr << "share " << shape.FreshWords << ": " << size << " bytes\n";
    if (size == target) break;
    (size < target ? lo : hi) = shape.FreshWords;
    // Reached after 24 halvings, as 2^-24 is about 6e-8, so the step limit is not what normally
    // ends the search.
    if (hi - lo < 1e-7) break;
  }
  // ...then try seeds of the last article until the size is exact.
  for (uint64_t tail = 1; size != target; ++tail) {
    if (tail > 200000) throw std::runtime_error("no seed gives the exact size");
    // Stored in the shape, so the seed that hits the size is still there when the source is made
    // again below.
    shape.TailSeed = tail;
    size = Pack(ReplacementSource(shape)).size();
  }
  std::cerr << "share " << shape.FreshWords << ", last article seed " << shape.TailSeed << "\n";
  const std::string source = ReplacementSource(shape);
  CheckArticles(source);
  std::vector<uint8_t> packed = Pack(source);
  // The text must survive packing and unpacking unchanged before its stream is returned for
  // writing.
  const std::vector<uint8_t> back = issuepack::UnpackText(packed);
  if (std::string(back.begin(), back.end()) != source) throw std::logic_error("packed text does not read back");
  return std::string(packed.begin(), packed.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_material OUTPUT_DIR\n";
    return 2;
  }
  // The folder must exist already, as opening a file in it does not create it.
  const std::string dir = argv[1];
  try {
    for (int i = 0; i < kIssueCount; ++i) {
      const std::string n = std::to_string(i);
      WriteFile(dir + "/credits" + n + ".bin", CreditsScreenFor(i));
      WriteFile(dir + "/title" + n + ".bin", TitleScreenFor(i));
      WriteFile(dir + "/closing" + n + ".txt", ClosingTextFor(i));
    }
    // Made last, because its search takes longest and can fail; the screens and closing texts are
    // then already written.
    WriteFile(dir + "/replacement3.pak", ReplacementStream());
  } catch (const std::exception& e) {
    std::cerr << "make_material: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
