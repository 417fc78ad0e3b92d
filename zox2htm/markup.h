// The article source text as zox2htm reads it, on the markup's words
// (common/markup.h: directives, code numbers, section kinds): the reading of
// an article's rows that the screen and the page share, and the index of
// where each section begins, found in one pass over the file so that every
// later step (the renderer, the page writer, the ripper, the picture view,
// the web edition, the batch export's walk) reads a section from its place
// instead of searching the text from its first line.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/markup.h"

namespace rt {
class TextReader;
}

namespace zox2htm {

using markup::Directive;
using markup::FindDirective;
using markup::ReadNumber;
using markup::SectionKind;

// ---------------------------------------------------------------- reading
// How the renderer reads an article's body, shared by every unit that shows
// it (the text screen, the exported page), so that they all meet the same
// codes, cells and buttons in the same rows:
//  - lines as the run time reads them, cut at 255 characters, up to the
//    directive that ends the article;
//  - a line ending in "$" (as cut) continues its row on the next line;
//  - codes and characters are read from the left while the row has room, up
//    to column 80;
//  - "|" and two characters, "||" and one, are a code only when they read as
//    a number (ReadNumber); a code that is not one leaves 0 in its colour
//    without a new attribute, and its bars show;
//  - a button ~caption~x target] draws its caption in magenta and then takes
//    the attribute of the colours again.

inline constexpr int kMarkupColumns = 80;
inline constexpr std::size_t kMaxCaption = 80;  // a button keeps this much of its caption and target

// The cell attribute of foreground f and background b: a foreground of 16
// or more blinks.
constexpr uint8_t CellAttribute(uint8_t f, uint8_t b) {
  return static_cast<uint8_t>((f & 0x0F) | ((b & 0x07) << 4) | (f >= 16 ? 0x80 : 0));
}

// The colours the reading carries through an article: those the codes set,
// and the attribute the next cell is drawn in.
struct MarkupColours {
  uint8_t Foreground = 7, Background = 0, Attr = 7;
};

// What the reading meets, in order. Row 0 is the row of the first body line.
class MarkupSink {
 public:
  virtual ~MarkupSink() = default;
  virtual void RowStart(int /*row*/) {}
  virtual void LineStart(int /*column*/) {}                          // a line goes into the open row from this column
  virtual void Cell(int /*x*/, uint8_t /*ch*/, uint8_t /*attr*/) {}  // a cell drawn, x from 1 to 80
  virtual void Code(bool /*foreground*/) {}                          // a code that read as a number: a new attribute
  virtual void ButtonStart(int /*x*/) {}                             // the column of the caption's first character
  virtual void ButtonChar(uint8_t /*ch*/) {}                         // each caption character, drawn or past column 80
  // The button's target (at most kMaxCaption characters); the attribute of
  // the colours is back.
  virtual void ButtonEnd(std::string_view /*target*/) {}
  virtual void LineEnd(int /*next*/) {}  // the column after the line's last cell
  virtual void RowEnd(int /*row*/) {}    // the row's last line has been read
};

// Reads an article's body as the renderer does, telling `sink` what it
// meets. A button whose closing "~" or "]" is missing on its line stops the
// program with BrokenButtonMessage (exit code 1).
class MarkupReader {
 public:
  explicit MarkupReader(MarkupSink& sink) : sink_(sink) {}

  // Reads the lines of `source` from where it stands up to the directive
  // that ends the article, and gives that directive; its operand lines are
  // not read. At the end of the file: with `emptyPastEnd` empty lines for
  // ever (the renderer's reading), else nullptr.
  const Directive* ReadBody(rt::TextReader& source, bool emptyPastEnd);

  // Reads one line (as cut) into the open row from column `start`; gives
  // the column after its last cell.
  int ReadLine(std::string_view line, int start);

  const MarkupColours& Colours() const { return colours_; }
  void SetColours(const MarkupColours& c) { colours_ = c; }
  int Row() const { return row_; }       // the open row, or the next one
  bool InRow() const { return inRow_; }  // a line of the open row has been read

 private:
  void Button(std::string_view line, int& i, int& x);

  MarkupSink& sink_;
  MarkupColours colours_;
  int row_ = 0;
  int start_ = 1;  // first column of the next line in the open row
  bool inRow_ = false;
};

// True when `line` (as cut) goes on in the same row with the next line.
inline bool ContinuesRow(std::string_view line) { return !line.empty() && line.back() == '$'; }

// The message of a button line that cannot be read, 1-based `lineNumber`.
std::string BrokenButtonMessage(int lineNumber);

// A picture section: "$" + name, "$PIC", its offset; the fifth line after the
// id line holds the next section's offset when that section is a picture too.
struct PictureSection {
  bool Found = false;          // "$" + name, then "$PIC"
  int64_t Start = 0;           // its offset (0 when the line is no number)
  std::optional<int64_t> End;  // the next picture section's offset
};

class SourceIndex {
 public:
  struct Section {
    std::string id;     // the id line, "$" and all, as the renderer reads it (cut at 255)
    uint64_t Body = 0;  // byte offset of the line after the id line
    SectionKind kind = SectionKind::Article;
  };

  // A section as a walk through the file from its top meets it: the first
  // line, and each line after a section's directive and its operands, is an
  // id line when it begins with "$" and is no directive; an id that is the
  // file's last line starts nothing.
  struct Walked {
    std::string id;
    SectionKind kind = SectionKind::Article;
    bool empty = false;  // an article whose first line is "$END"
  };

  // Reads `fileName` once and indexes every line that begins with "$" and is
  // not the file's last line, at its first occurrence (the renderer takes the
  // first), except the directive lines themselves. False, with an empty
  // index and errno from the open, when the file cannot be opened; a read
  // error is the run time's error.
  bool Build(const std::string& fileName);

  // Builds the index unless it is already that of `fileName` as the file is
  // now (same file, size and modification time). False when the file cannot
  // be opened.
  bool Refresh(const std::string& fileName);

  const std::string& FileName() const { return fileName_; }

  // The section of the id line `id`: just after the first line equal to
  // `id`, when that line is not the file's last, is where the renderer
  // starts reading. An id that is not indexed (one that does not begin with
  // "$", or a directive line) is searched for in the file itself.
  std::optional<Section> Find(std::string_view id) const;
  std::optional<uint64_t> BodyStart(std::string_view id) const;

  // An id line exists for `id` and its section is text, not a picture,
  // animation or file export.
  bool IsArticle(std::string_view id) const;

  // The picture section "$" + name, read from its place.
  PictureSection Picture(std::string_view name) const;

  // Every indexed section in the order of the file.
  const std::vector<Section>& Sections() const { return sections_; }

  // The sections the walk from the top meets, in file order, an id that
  // comes again each time it comes.
  const std::vector<Walked>& Walk() const { return walk_; }

  // For comparing against the search the index replaces: every look-up
  // reads the file from its first line, as before there was an index.
  void SearchEveryTime(bool on) { searchEveryTime_ = on; }

 private:
  struct Identity {
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = -1;
    int64_t MtimeNs = -1;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> Stat(const std::string& fileName);
  std::optional<Section> Search(std::string_view id) const;

  std::string fileName_;
  std::optional<Identity> identity_;
  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> byId_;  // index into sections_
  std::vector<Walked> walk_;
  bool searchEveryTime_ = false;
};

}  // namespace zox2htm
