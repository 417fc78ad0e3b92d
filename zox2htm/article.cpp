/*
 * Renders one article into the viewer's state: its rows of cells, its buttons and its scroll
 * limit. ParseArticle empties the previous result, asks s.Index where the article's body starts,
 * seeks there and runs a Renderer. The Renderer is the sink that MarkupReader calls back; it fills
 * one row at a time in cells_ and copies it to s.ScreenBuffer when the row ends. Since a parse
 * replaces s.ButtonTable, a caller that needs the buttons later must copy them.
 */
#include "zox2htm/article.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc.h"
#include "platform/runtime.h"

namespace zox2htm {

namespace {

constexpr uint8_t kBlankAttr = 0;  // cleared cells: blank, black on black

// One article being rendered into rows of cells and the button table.
class Renderer : public MarkupSink {
 public:
  Renderer(State& s, rt::TextReader& reader, const std::string& fileName)
      : s_(s), reader_(reader), fileName_(fileName) {}

  // Reads the body first, which fills the rows through the callbacks below, and then the operand
  // lines that follow its closing directive in the same reader. The row reached at the end gives
  // the scroll limit.
  void Run() {
    MarkupReader markup(*this);
    ReadOperands(*markup.ReadBody(reader_, /*emptyPastEnd=*/true));
    const int rows = markup.Row();
    s_.MaxTop = static_cast<uint8_t>(rows < kViewRows ? 1 : rows - kViewRows);
  }

 private:
  void RowStart(int row) override { row_ = row; }
  void LineStart(int column) override {
    if (column <= kMarkupColumns) Clear(column);
  }
  // x counts from 1 and a cell takes two bytes, so x = 3 goes to bytes 4 and 5. Nothing checks the
  // range here; x must lie within the row.
  void Cell(int x, uint8_t ch, uint8_t attr) override {
    cells_[static_cast<std::size_t>((x - 1) * 2)] = ch;
    cells_[static_cast<std::size_t>((x - 1) * 2 + 1)] = attr;
  }
  void ButtonStart(int x) override {
    s_.ButtonTable.push_back(ButtonRecord{});
    ButtonRecord& b = s_.ButtonTable.back();
    b.Row = static_cast<uint16_t>(row_);
    b.Column = static_cast<uint16_t>(x);
  }
  // Works on the newest record, so ButtonStart must have come first. Width counts every character,
  // while Caption stops growing at kMaxCaption.
  void ButtonChar(uint8_t ch) override {
    ButtonRecord& b = s_.ButtonTable.back();
    ++b.Width;
    if (b.Caption.size() < kMaxCaption) b.Caption.push_back(static_cast<char>(ch));
  }
  void ButtonEnd(std::string_view target) override { s_.ButtonTable.back().Target = std::string(target); }
  // cells_ is reused from row to row; without this the previous row's cells would show after a
  // shorter line.
  void LineEnd(int next) override { Clear(next); }
  void RowEnd(int row) override {
    if (row >= 1 && row <= kBufferRows) std::memcpy(s_.Row(row), cells_.data(), kRowBytes);
    // Row kBufferRows is still copied, but ending it stops the run, since no further row is left.
    if (row + 1 > kBufferRows) rt::Stop(1, NoEndMessage());
  }

  void ReadOperands(const Directive& d) {
    std::string line;
    for (int k = 1; k <= d.Operands; ++k) {
      // Past the end of the file, reading gives empty lines.
      if (!reader_.ReadLine(line)) line.clear();
      // "$EXPBIN" is followed by a name and two whole numbers.
      if (d.Operands == 3 && k >= 2) ReadWholeNumber(line);
    }
  }

  // A number read from a text file: blanks around it are allowed, anything
  // else is the run time's invalid numeric format.
  void ReadWholeNumber(const std::string& line) {
    // An empty or all-blank line gives npos, leaves text empty and so fails like any other bad
    // number.
    std::size_t a = line.find_first_not_of(" \t");
    std::size_t b = line.find_last_not_of(" \t");
    std::string_view text;
    if (a != std::string::npos) text = std::string_view(line).substr(a, b - a + 1);
    if (text.empty() || !ReadNumber(text))
      rt::Fail(rt::kInvalidNumeric, fileName_, "\"" + line + "\" is not a whole number");
  }

  void Clear(int from) {
    for (int x = std::max(from, 1); x <= kMarkupColumns; ++x) Cell(x, ' ', kBlankAttr);
  }

  State& s_;
  rt::TextReader& reader_;
  const std::string& fileName_;
  std::array<uint8_t, kRowBytes> cells_{};  // RowBuffer
  int row_ = 0;                             // number of the row being filled; row 0 is not kept
};

}  // namespace

std::string MissingSourceMessage() { return " \xFE Chyba: Nenasel jsem datovy soubor !"; }

std::string MissingArticleMessage(std::string_view articleId) {
  return " \xFE Chyba: Nenasel jsem clanek " + std::string(articleId) + " !";
}

std::string NoEndMessage() { return " \xFE Chyba: clanek nema konec !"; }

void ParseArticle(State& s, const std::string& fileName, const std::string& articleId) {
  // The fill clears the bytes already there and the resize adds zeros where the buffer was
  // shorter, so the whole buffer starts blank.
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
  std::memset(m.Text.data(), 0, kViewBytes);
  ParseArticle(s, fileName, articleId);
}

}  // namespace zox2htm
