#include "zox2htm/html_page.h"

#include <array>
#include <limits>

#include "common/codepage.h"
#include "platform/output_set.h"
#include "platform/runtime.h"
#include "zox2htm/article.h"
#include "zox2htm/html_template.h"

namespace zox2htm {

namespace {

constexpr std::array<unsigned char, 256> MakeLetterMap() {
  std::array<unsigned char, 256> map{};
  for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b);
  for (const LetterPair& p : kKamenickyToWindowsLetters) map[p.kamenicky] = p.windows;
  return map;
}

const std::array<unsigned char, 256> kLetterMap = MakeLetterMap();

// The page's bytes for every byte of article text, between tags and inside
// a double-quoted attribute.
struct ByteTable {
  std::array<std::string, 256> text, attribute;
};

std::string Escaped(const std::string& bytes, bool attribute) {
  if (bytes == "&") return "&amp;";
  if (bytes == "<") return "&lt;";
  if (bytes == ">") return "&gt;";
  if (attribute && bytes == "\"") return "&quot;";
  return bytes;
}

ByteTable MakeByteTable() {
  ByteTable t;
  for (int b = 0; b < 256; ++b) {
    const char32_t shown = cp::kKamenickyToUnicode[b];
    const char32_t asWindows =
        b < 0x80 ? static_cast<char32_t>(b) : kWindows1250Upper[static_cast<std::size_t>(b - 0x80)];
    std::string out;
    if (kLetterMap[b] != b) {
      out = std::string(1, static_cast<char>(kLetterMap[b]));
    } else if (asWindows == shown && b >= 0x20) {
      out = std::string(1, static_cast<char>(b));
    } else if (shown < 0x80) {
      out = std::string(1, static_cast<char>(shown));  // byte 0 shows as a blank
    } else {
      out = "&#" + std::to_string(static_cast<uint32_t>(shown)) + ";";
    }
    t.text[b] = Escaped(out, false);
    t.attribute[b] = Escaped(out, true);
  }
  return t;
}

const ByteTable& Table() {
  static const ByteTable table = MakeByteTable();
  return table;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A value inside a double-quoted attribute, converted but kept as bytes (a
// picture's file name).
std::string AttributeBytes(std::string_view text) {
  std::string out;
  for (char c : KamenickyToWindows(text)) {
    if (c == '"') out += "&quot;";
    else if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out.push_back(c);
  }
  return out;
}

// A file name in an address: every byte but letters, digits and ". _ - ~"
// as %XX, so that the browser asks for the very bytes of the name.
std::string AddressBytes(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Where the page's lines go: a file, or lines collected for a caller.
class PageOut {
 public:
  virtual ~PageOut() = default;
  virtual void Write(std::string_view bytes) = 0;
  virtual void EndLine() = 0;
  void WriteText(std::string_view kamenicky) {
    for (char c : kamenicky) Write(Table().text[static_cast<unsigned char>(c)]);
  }
  void WriteAttributeText(std::string_view kamenicky) {
    for (char c : kamenicky) Write(Table().attribute[static_cast<unsigned char>(c)]);
  }
};

class FileOut : public PageOut {
 public:
  explicit FileOut(rt::TextWriter& w) : w_(w) {}
  void Write(std::string_view bytes) override { w_.Write(bytes); }
  void EndLine() override { w_.WriteLn(); }

 private:
  rt::TextWriter& w_;
};

class LinesOut : public PageOut {
 public:
  void Write(std::string_view bytes) override { open_.append(bytes); }
  void EndLine() override {
    lines.push_back(std::move(open_));
    open_.clear();
  }
  std::vector<std::string> lines;

 private:
  std::string open_;
};

// The source lines of a page, converted into the open line of `out`.
class LineConverter {
 public:
  LineConverter(PageOut& out, uint16_t& colour, const PageLinks& links) : out_(out), colour_(colour), links_(links) {}

  void Convert(std::string_view line) {
    const std::size_t n = line.size();
    bool afterBackground = false;  // a background code was just dropped here
    std::size_t i = 0;
    while (i < n) {
      const char c = line[i];
      const bool wasAfterBackground = afterBackground;
      afterBackground = false;
      // "||" and a digit: a background colour, which the page does not show.
      // The character moving into its place is examined by the cases below,
      // not again as a background code.
      if (!wasAfterBackground && c == '|' && i + 2 < n && line[i + 1] == '|' && IsDigit(line[i + 2])) {
        i += 3;
        afterBackground = true;
        continue;
      }
      if (c == '|' && i + 2 < n) {
        if (std::optional<int32_t> v = ReadNumber(line.substr(i + 1, 2))) {
          // A colour beyond 15 shows as its low four bits, as on the screen.
          colour_ = static_cast<uint16_t>(static_cast<uint32_t>(*v) & 15);
          out_.Write(kT7);
          out_.Write(kColourTable[colour_]);
          out_.Write(kT8);
          i += 3;
          continue;
        }
      }
      if (c == '~' && i + 1 < n && line[i + 1] == '~') {
        out_.Write("~");
        i += 2;
        continue;
      }
      if (c == '~') {
        // ~caption~x target]: the character after the closing "~" is skipped.
        const std::size_t close = line.find('~', i + 1);
        const std::size_t bracket =
            close == std::string_view::npos ? std::string_view::npos : line.find(']', close + 2);
        if (close != std::string_view::npos && close + 2 <= n && bracket != std::string_view::npos) {
          Button(line.substr(i + 1, close - i - 1), line.substr(close + 2, bracket - close - 2));
          i = bracket + 1;
          continue;
        }
        // A "~" that opens no complete button stays a character.
      }
      out_.WriteText(line.substr(i, 1));
      ++i;
    }
  }

 private:
  void Button(std::string_view caption, std::string_view target) {
    if (std::optional<std::string> address = ButtonAddress(links_, target)) {
      out_.Write(kLinkStart);
      out_.Write(*address);
      out_.Write(kLinkMiddle);
      out_.WriteText(caption);
      out_.Write(kLinkEnd);
      return;
    }
    out_.EndLine();
    out_.EndLine();
    out_.Write(kT1);
    out_.Write(kPictureUrlPrefix);
    out_.Write(AttributeBytes(target));
    out_.Write(kT3);
    out_.WriteAttributeText(caption);
    out_.Write(kT4);
    out_.EndLine();
    out_.Write(kT5);
    out_.WriteText(caption);
    out_.Write(kT6);
    out_.Write(kColourTable[colour_ & 15]);
    out_.Write(kT8);
    out_.EndLine();
  }

  PageOut& out_;
  uint16_t& colour_;
  const PageLinks& links_;
};

}  // namespace

std::string KamenickyToWindows(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(kLetterMap[static_cast<unsigned char>(c)]);
  return out;
}

std::string_view PageText(uint8_t kamenicky) { return Table().text[kamenicky]; }

std::optional<std::string> ButtonAddress(const PageLinks& links, std::string_view target) {
  if (!links.index) return std::nullopt;
  if (!target.empty() && target[0] == '|') {
    std::optional<int32_t> n = ReadNumber(target.substr(1));
    if (!n || *n <= 0) return std::nullopt;
    return std::string(kBackStart) + std::to_string(*n) + std::string(kBackEnd);
  }
  if (target.find(".gif") != std::string_view::npos) return std::nullopt;
  const std::string id = "$" + std::string(target);
  if (!links.index->IsArticle(id)) return std::nullopt;  // a picture section, or nothing at all
  const std::string stem = links.stems ? links.stems->StemOf(id) : IdStem(id);
  return AddressBytes(stem + ".htm");
}

PageLines ConvertPageLine(uint16_t& pageColour, std::string_view line, const PageLinks& links) {
  LinesOut out;
  LineConverter(out, pageColour, links).Convert(line);
  out.EndLine();
  return PageLines{std::move(out.lines)};
}

void WriteHtmlPage(State& s, rt::OutputSet& files) {
  if (!s.Index.Refresh(s.SourceName)) rt::Fail(rt::kFileNotFound, s.SourceName, "the source text cannot be opened");
  const std::optional<uint64_t> body = s.Index.BodyStart(s.CurrentId);
  if (!body) rt::Stop(1, MissingArticleMessage(s.CurrentId));
  rt::TextReader source;
  // The page keeps every character of a line, however long.
  source.maxLine = std::numeric_limits<std::size_t>::max();
  source.Open(s.SourceName);
  source.Seek(*body);

  rt::TextWriter& page = files.AddText(s.BaseName + ".htm");
  for (std::string_view l : kHeaderTop) page.WriteLn(l);
  FileOut out(page);
  out.Write(kTitleStart);
  out.WriteText(s.Title);
  page.WriteLn(kTitleEnd);
  page.WriteLn(kCharsetLine);
  for (std::string_view l : kHeaderBottom) page.WriteLn(l);

  s.PageColour = 7;  // every page starts as the renderer starts an article
  const PageLinks links{&s.Index, &s.Stems};
  LineConverter converter(out, s.PageColour, links);
  std::string line;
  int row = 0;            // the row the next line belongs to, as the renderer counts
  bool inRow = false;     // a line of this row has been read
  bool skipping = false;  // the row is marked: its heading picture stands for it
  int heading = 0;        // heading pictures named so far
  while (source.ReadLine(line)) {
    // The renderer's directives end the article; their lines are not shown.
    if (FindDirective(line)) break;
    const bool continues = !line.empty() && line.back() == '$';
    if (!inRow) {
      inRow = true;
      skipping = s.IsMarked(row);
      if (skipping && !s.IsMarked(row - 1)) {
        ++heading;
        page.WriteLn();
        page.Write(kT1);
        page.Write(kPictureUrlPrefix);
        page.Write(AttributeBytes(s.BaseName + std::to_string(heading)));
        page.WriteLn(kT2);
      }
    }
    if (!skipping) {
      // A line continued with "$" goes on in the same row, as on the screen.
      converter.Convert(continues ? std::string_view(line).substr(0, line.size() - 1) : std::string_view(line));
      if (!continues) out.EndLine();
    }
    if (!continues) {
      ++row;
      inRow = false;
    }
  }
  if (inRow && !skipping) out.EndLine();  // a row left open by the article's end

  for (std::string_view l : kFooter) page.WriteLn(l);
  source.Close();
}

void WriteHtmlPage(State& s) {
  rt::OutputSet files;
  WriteHtmlPage(s, files);
  files.Commit();
}

}  // namespace zox2htm
