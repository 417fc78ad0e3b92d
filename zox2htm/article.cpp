#include "zox2htm/article.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc.h"
#include "platform/runtime.h"

namespace zox2htm {

namespace {

constexpr std::size_t kMaxCaption = 80;   // Caption and Target keep this much
constexpr uint8_t kBlankAttr = 0;         // cleared cells: blank, black on black
constexpr uint8_t kButtonBackground = 5;  // magenta

// The attribute a cell gets from foreground f and background b: a foreground
// of 16 or more blinks.
uint8_t Attribute(uint8_t f, uint8_t b) {
  return static_cast<uint8_t>((f & 0x0F) | ((b & 0x07) << 4) | (f >= 16 ? 0x80 : 0));
}

// One article being rendered: the colour state and the open row.
class Renderer {
 public:
  Renderer(State& s, rt::TextReader& reader, const std::string& fileName)
      : s_(s), reader_(reader), fileName_(fileName) {}

  void Run() {
    std::string line;
    for (;;) {
      ReadBodyLine(line);
      if (const Directive* d = FindDirective(line)) {
        ReadOperands(*d);
        break;
      }
      int next = RenderLine(line);
      if (!line.empty() && line.back() == '$') {
        start_ = next;  // the next line continues this row
      } else {
        if (row_ >= 1 && row_ <= kBufferRows) std::memcpy(s_.Row(row_), cells_.data(), kRowBytes);
        ++row_;
        start_ = 1;
      }
      if (row_ > kBufferRows) rt::Stop(1, NoEndMessage());
    }
    s_.MaxTop = static_cast<uint8_t>(row_ < kViewRows ? 1 : row_ - kViewRows);
  }

 private:
  // Past the end of the file, reading gives empty lines.
  void ReadBodyLine(std::string& line) {
    if (!reader_.ReadLine(line)) line.clear();
  }

  void ReadOperands(const Directive& d) {
    std::string line;
    for (int k = 1; k <= d.operands; ++k) {
      ReadBodyLine(line);
      // "$EXPBIN" is followed by a name and two whole numbers.
      if (d.operands == 3 && k >= 2) ReadWholeNumber(line);
    }
  }

  // A number read from a text file: blanks around it are allowed, anything
  // else is the run time's invalid numeric format.
  void ReadWholeNumber(const std::string& line) {
    std::size_t a = line.find_first_not_of(" \t");
    std::size_t b = line.find_last_not_of(" \t");
    std::string_view text;
    if (a != std::string::npos) text = std::string_view(line).substr(a, b - a + 1);
    if (text.empty() || !ReadNumber(text))
      rt::Fail(rt::kInvalidNumeric, fileName_, "\"" + line + "\" is not a whole number");
  }

  void Put(int x, uint8_t ch, uint8_t attr) {
    if (x < 1 || x > kColumns) return;  // a caption past column 80 draws nothing there
    cells_[(x - 1) * 2] = ch;
    cells_[(x - 1) * 2 + 1] = attr;
  }

  void Clear(int from) {
    for (int x = std::max(from, 1); x <= kColumns; ++x) Put(x, ' ', kBlankAttr);
  }

  // The characters at 1-based positions from..from+n-1 as a number; a code
  // cut off by the end of its line is not a number.
  static std::optional<int32_t> CodeNumber(const std::string& line, int from, int n) {
    if (from + n - 1 > static_cast<int>(line.size())) return std::nullopt;
    return ReadNumber(std::string_view(line).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(n)));
  }

  // Renders one body line into the row from column start_; returns the next
  // free column.
  int RenderLine(const std::string& line) {
    const int len = static_cast<int>(line.size());
    auto at = [&](int i) { return static_cast<uint8_t>(line[static_cast<std::size_t>(i - 1)]); };
    int x = start_;
    if (start_ <= kColumns) Clear(start_);
    int i = 1;
    while (i <= len && x <= kColumns) {
      uint8_t c = at(i);
      if (c == '|' && i + 1 <= len && at(i + 1) == '|') {
        std::optional<int32_t> v = CodeNumber(line, i + 2, 1);
        background_ = v ? static_cast<uint8_t>(*v) : 0;
        if (v) {
          attr_ = Attribute(foreground_, background_);
          i += 3;
        } else {
          Put(x, '|', attr_);
          Put(x + 1, '|', attr_);
          x += 2;
          i += 2;
        }
      } else if (c == '|') {
        std::optional<int32_t> v = CodeNumber(line, i + 1, 2);
        foreground_ = v ? static_cast<uint8_t>(*v) : 0;
        if (v) {
          attr_ = Attribute(foreground_, background_);
          i += 3;
        } else {
          Put(x, '|', attr_);
          x += 1;
          i += 1;
        }
      } else if (c == '~' && i + 1 <= len && at(i + 1) == '~') {
        Put(x, '~', attr_);
        x += 1;
        i += 2;
      } else if (c == '~') {
        Button(line, i, x);
      } else if (c == '$' && i == len) {
        i += 1;
      } else {
        Put(x, c, attr_);
        x += 1;
        i += 1;
      }
    }
    Clear(x);
    return x;
  }

  // A button ~caption~[target] with its first "~" at i: the caption is drawn
  // on magenta, the character after the closing "~" and the target take no
  // cells. Leaves i after the "]".
  void Button(const std::string& line, int& i, int& x) {
    const int len = static_cast<int>(line.size());
    const uint8_t buttonAttr = Attribute(foreground_, kButtonBackground);
    s_.ButtonTable.push_back(ButtonRecord{});
    ButtonRecord& b = s_.ButtonTable.back();
    b.Row = static_cast<uint16_t>(row_);
    b.Column = static_cast<uint16_t>(x);
    for (;;) {
      ++i;
      if (i > len) rt::Stop(1, BrokenButtonMessage(row_ + 2));
      uint8_t c = static_cast<uint8_t>(line[static_cast<std::size_t>(i - 1)]);
      if (c == '~') {
        if (i + 2 <= len) {
          std::size_t close = line.find(']', static_cast<std::size_t>(i + 1));
          if (close != std::string::npos) {
            std::size_t from = static_cast<std::size_t>(i + 1);
            b.Target = line.substr(from, std::min(close - from, kMaxCaption));
            i = static_cast<int>(close) + 2;  // after the "]"
            attr_ = Attribute(foreground_, background_);
            return;
          }
        }
        ++x;  // no "]" on the line: the caption runs on to the line's end
        continue;
      }
      Put(x, c, buttonAttr);
      ++b.Width;
      b.Target.clear();
      if (b.Caption.size() < kMaxCaption) b.Caption.push_back(static_cast<char>(c));
      ++x;
    }
  }

  static constexpr int kColumns = 80;

  State& s_;
  rt::TextReader& reader_;
  const std::string& fileName_;
  uint8_t foreground_ = 7, background_ = 0, attr_ = 7;
  std::array<uint8_t, kRowBytes> cells_{};  // RowBuffer
  int row_ = 0;                             // number of the row being filled; row 0 is not kept
  int start_ = 1;                           // first column of the next line in the open row
};

}  // namespace

std::string MissingSourceMessage() { return " \xFE Chyba: Nenasel jsem datovy soubor !"; }

std::string MissingArticleMessage(std::string_view articleId) {
  return " \xFE Chyba: Nenasel jsem clanek " + std::string(articleId) + " !";
}

std::string BrokenButtonMessage(int lineNumber) {
  return " \xFE Chyba: tlacitko na " + std::to_string(lineNumber) + ". radce je blbe !";
}

std::string NoEndMessage() { return " \xFE Chyba: clanek nema konec !"; }

void ParseArticle(State& s, const std::string& fileName, const std::string& articleId) {
  std::fill(s.ScreenBuffer.begin(), s.ScreenBuffer.end(), uint8_t{0});
  s.ScreenBuffer.resize(kBufferBytes, 0);
  s.MaxTop = 175;
  s.ButtonTable.clear();

  if (!s.Index.Refresh(fileName)) rt::Stop(1, MissingSourceMessage());
  const std::optional<uint64_t> body = s.Index.BodyStart(articleId);
  if (!body) rt::Stop(1, MissingArticleMessage(articleId));
  rt::TextReader reader;
  if (!reader.TryOpen(fileName)) rt::Stop(1, MissingSourceMessage());
  reader.Seek(*body);
  Renderer(s, reader, fileName).Run();
  reader.Close();
}

void ParseArticle(State& s, pc::Machine& m, const std::string& fileName, const std::string& articleId) {
  std::memset(m.text.data(), 0, kViewBytes);
  ParseArticle(s, fileName, articleId);
}

}  // namespace zox2htm
