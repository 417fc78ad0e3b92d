/*
 * Reads the article markup and finds the sections of a source text. MarkupReader turns lines into
 * calls on its sink: ReadBody groups lines into rows until a directive, ReadLine handles the codes
 * and cells of one line, and Button takes over at a single "~". SourceIndex maps each id line to
 * the offset just after it, where a caller seeks before ReadBody. Refresh has to succeed before
 * lookups, which use the file name and sections that Build stored.
 */
#include "zox2htm/markup.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/runtime.h"

namespace zox2htm {

namespace {

bool IsDirective(std::string_view line) { return FindDirective(line) != nullptr; }

// The line after an id decides the kind: a directive brings its own, anything else means article
// text.
SectionKind KindOf(const std::string& firstLine) {
  const Directive* d = FindDirective(firstLine);
  return d ? d->Section : SectionKind::Article;
}

int64_t NumberOrZero(std::string_view text) {
  std::optional<int32_t> v = ReadNumber(text);
  return v ? *v : 0;
}

// The walk from the file's top, fed one line at a time: between sections it
// looks for an id line; after one, the first line tells the section's kind;
// an article's text runs to its directive; a directive's operand lines are
// no id lines.
class SectionWalk {
 public:
  explicit SectionWalk(std::vector<SourceIndex::Walked>& out) : out_(out) {}

  void Line(const std::string& line, bool last) {
    switch (state_) {
      case State::Between:
        // An id on the file's last line has nothing after it and opens no section; Build and
        // Search keep the same rule.
        if (line.empty() || line[0] != '$' || IsDirective(line) || last) return;
        out_.push_back(SourceIndex::Walked{line});
        state_ = State::First;
        return;
      case State::First:
        if (const Directive* d = FindDirective(line)) {
          out_.back().Kind = d->Section;
          out_.back().Empty = d->Section == SectionKind::Article;
          Operands(*d);
        } else {
          state_ = State::Text;
        }
        return;
      case State::Text:
        // A "$" line that is no directive is plain text here, so it starts no new section in the
        // walk.
        if (const Directive* d = FindDirective(line)) Operands(*d);
        return;
      case State::Operands:
        if (--operands_ == 0) state_ = State::Between;
        return;
    }
  }

 private:
  enum class State { Between, First, Text, Operands };

  void Operands(const Directive& d) {
    operands_ = d.Operands;
    state_ = operands_ > 0 ? State::Operands : State::Between;
  }

  std::vector<SourceIndex::Walked>& out_;
  State state_ = State::Between;
  int operands_ = 0;
};

}  // namespace

std::string BrokenButtonMessage(int lineNumber) {
  return " \xFE Chyba: tlacitko na " + std::to_string(lineNumber) + ". radce je blbe !";
}

// Returns the directive that ended the body, or null at the file's end unless emptyPastEnd makes
// the end read as empty lines. A row still open on return gets no RowEnd.
const Directive* MarkupReader::ReadBody(rt::TextReader& source, bool emptyPastEnd) {
  std::string line;
  for (;;) {
    if (!source.ReadLine(line)) {
      if (!emptyPastEnd) return nullptr;
      line.clear();
    }
    if (const Directive* d = FindDirective(line)) return d;
    if (!inRow_) {
      inRow_ = true;
      sink_.RowStart(row_);
    }
    // A joined line goes on at the column where the last one stopped: "abc$" from column 1 draws
    // three cells and returns 4.
    start_ = ReadLine(line, start_);
    if (!ContinuesRow(line)) {
      inRow_ = false;
      start_ = 1;
      sink_.RowEnd(row_++);
    }
  }
}

// Here i counts characters and x screen columns, both from 1. Reading stops once x passes column
// 80, so codes after the last cell have no effect.
int MarkupReader::ReadLine(std::string_view line, int start) {
  const int len = static_cast<int>(line.size());
  auto at = [&](int i) { return static_cast<uint8_t>(line[static_cast<std::size_t>(i - 1)]); };
  // The characters at 1-based positions from..from+n-1 as a number; a code
  // cut off by the end of its line is not a number.
  auto number = [&](int from, int n) -> std::optional<int32_t> {
    if (from + n - 1 > len) return std::nullopt;
    return ReadNumber(line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(n)));
  };
  auto put = [&](int x, uint8_t ch) {
    if (x >= 1 && x <= kMarkupColumns) sink_.Cell(x, ch, colours_.Attr);
  };
  MarkupColours& c = colours_;
  sink_.LineStart(start);
  int x = start;
  int i = 1;
  while (i <= len && x <= kMarkupColumns) {
    const uint8_t ch = at(i);
    // Tested before the single "|", which would otherwise claim the first bar of a background
    // code.
    if (ch == '|' && i + 1 <= len && at(i + 1) == '|') {
      const std::optional<int32_t> v = number(i + 2, 1);
      // A code that is no number sets the background to 0 but leaves Attr alone, so cells keep
      // their old colour until a valid code or a button's end recomputes it.
      c.Background = v ? static_cast<uint8_t>(*v) : 0;
      if (v) {
        c.Attr = CellAttribute(c.Foreground, c.Background);
        i += 3;
        sink_.Code(false);
      } else {
        put(x, '|');
        put(x + 1, '|');
        x += 2;
        i += 2;
      }
    } else if (ch == '|') {
      // Takes exactly two characters: "|14" sets foreground 14 and draws nothing, while "|7" at
      // the line's end is cut off and shows as text.
      const std::optional<int32_t> v = number(i + 1, 2);
      c.Foreground = v ? static_cast<uint8_t>(*v) : 0;
      if (v) {
        c.Attr = CellAttribute(c.Foreground, c.Background);
        i += 3;
        sink_.Code(true);
      } else {
        put(x, '|');
        x += 1;
        i += 1;
      }
    } else if (ch == '~' && i + 1 <= len && at(i + 1) == '~') {
      put(x, '~');
      x += 1;
      i += 2;
    } else if (ch == '~') {
      Button(line, i, x);
    } else if (ch == '$' && i == len) {
      i += 1;
    } else {
      put(x, ch);
      x += 1;
      i += 1;
    }
  }
  sink_.LineEnd(x);
  return x;
}

// A button ~caption~[target] with its first "~" at i: the caption is drawn
// on magenta, the character after the closing "~" and the target take no
// cells. Leaves i after the "]".
void MarkupReader::Button(std::string_view line, int& i, int& x) {
  const int len = static_cast<int>(line.size());
  const uint8_t buttonAttr = CellAttribute(colours_.Foreground, 5);
  sink_.ButtonStart(x);
  for (;;) {
    ++i;
    // The number comes from the row, not the source line; joined lines share one row.
    if (i > len) rt::Stop(1, BrokenButtonMessage(row_ + 2));
    const uint8_t c = static_cast<uint8_t>(line[static_cast<std::size_t>(i - 1)]);
    if (c == '~') {
      if (i + 2 <= len) {
        // In "~Ab~[t.gif]" the closing "~" has i = 4, so the search starts at offset 5, the "t",
        // and finds "]" at 10. The target is the 5 characters between, and i becomes 12.
        const std::size_t close = line.find(']', static_cast<std::size_t>(i + 1));
        if (close != std::string_view::npos) {
          const std::size_t from = static_cast<std::size_t>(i + 1);
          i = static_cast<int>(close) + 2;  // after the "]"
          colours_.Attr = CellAttribute(colours_.Foreground, colours_.Background);
          sink_.ButtonEnd(line.substr(from, std::min(close - from, kMaxCaption)));
          return;
        }
      }
      ++x;  // no "]" on the line: the caption runs on to the line's end
      continue;
    }
    // Caption characters past column 80 draw no cell but still reach the sink through ButtonChar.
    if (x >= 1 && x <= kMarkupColumns) sink_.Cell(x, c, buttonAttr);
    sink_.ButtonChar(c);
    ++x;
  }
}

std::optional<SourceIndex::Identity> SourceIndex::Stat(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino, st.st_size,
                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool SourceIndex::Build(const std::string& fileName) {
  fileName_ = fileName;
  sections_.clear();
  byId_.clear();
  walk_.clear();
  // Taken before reading, so that a change made to the file meanwhile differs from this identity
  // and the next Refresh builds again.
  identity_ = Stat(fileName);
  rt::TextReader source;
  if (!source.TryOpen(fileName)) {
    identity_.reset();
    return false;
  }
  SectionWalk walk(walk_);
  std::string line;
  bool kindPending = false;  // the last section's first line is the next one read
  while (source.ReadLine(line)) {
    const bool last = source.Eof();
    walk.Line(line, last);
    // Comes before the id check below, because back() must still be the section whose first line
    // this is.
    if (kindPending) {
      sections_.back().Kind = KindOf(line);
      kindPending = false;
    }
    // Unlike the walk, this takes "$" lines inside article text too. The first of equal ids wins,
    // so the map agrees with Search, which stops at the first match.
    if (line.empty() || line[0] != '$' || IsDirective(line) || last) continue;
    if (byId_.emplace(line, sections_.size()).second) {
      sections_.push_back(Section{line, source.Tell(), SectionKind::Article});
      kindPending = true;
    }
  }
  source.Close();
  return true;
}

bool SourceIndex::Refresh(const std::string& fileName) {
  if (identity_ && fileName == fileName_ && Stat(fileName) == identity_) return true;
  return Build(fileName);
}

std::optional<SourceIndex::Section> SourceIndex::Find(std::string_view id) const {
  // For an ordinary "$" id the map's answer is final. Directives and names without "$" are never
  // in the map, so they need the file search.
  if (!searchEveryTime_ && !id.empty() && id[0] == '$') {
    auto it = byId_.find(std::string(id));
    if (it != byId_.end()) return sections_[it->second];
    if (!IsDirective(id)) return std::nullopt;
  }
  return Search(id);
}

std::optional<SourceIndex::Section> SourceIndex::Search(std::string_view id) const {
  rt::TextReader source;
  if (!source.TryOpen(fileName_)) return std::nullopt;
  std::string line;
  std::optional<Section> found;
  while (source.ReadLine(line)) {
    if (source.Eof()) break;
    if (line == id) {
      // Tell must come before the next ReadLine, as Body is the offset of the line right after the
      // id.
      found = Section{line, source.Tell(), SectionKind::Article};
      source.ReadLine(line);
      found->Kind = KindOf(line);
      break;
    }
  }
  source.Close();
  return found;
}

std::optional<uint64_t> SourceIndex::BodyStart(std::string_view id) const {
  std::optional<Section> s = Find(id);
  if (!s) return std::nullopt;
  return s->Body;
}

bool SourceIndex::IsArticle(std::string_view id) const {
  std::optional<Section> s = Find(id);
  return s && s->Kind == SectionKind::Article;
}

PictureSection SourceIndex::Picture(std::string_view name) const {
  PictureSection section;
  std::optional<Section> s = Find("$" + std::string(name));
  if (!s) return section;
  rt::TextReader source;
  source.Open(fileName_);
  source.Seek(s->Body);
  // Of the five lines after the id, the first must be "$PIC" and the second is the start. The
  // third is not looked at; the fifth is the end only if the fourth is "$PIC" again.
  std::string lines[5];
  for (std::string& l : lines) source.ReadLine(l);
  source.Close();
  section.Found = lines[0] == "$PIC";
  section.Start = NumberOrZero(lines[1]);
  if (lines[3] == "$PIC") section.End = NumberOrZero(lines[4]);
  return section;
}

}  // namespace zox2htm
