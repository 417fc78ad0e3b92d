#include "zox2htm/html_page.h"

#include <array>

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
  for (const LetterPair& p : kKamenickyToWindowsLetters) map[p.Kamenicky] = p.Windows;
  return map;
}

const std::array<unsigned char, 256> kLetterMap = MakeLetterMap();

// The page's bytes for every byte of article text, between tags and inside
// a double-quoted attribute.
struct ByteTable {
  std::array<std::string, 256> Text, Attribute;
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
    t.Text[b] = Escaped(out, false);
    t.Attribute[b] = Escaped(out, true);
  }
  return t;
}

const ByteTable& Table() {
  static const ByteTable table = MakeByteTable();
  return table;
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

// The page's lines being made, each closed by EndLine.
class LinesOut {
 public:
  void Write(std::string_view bytes) { open_.append(bytes); }
  void EndLine() {
    Lines.push_back(std::move(open_));
    open_.clear();
  }
  void WriteText(std::string_view kamenicky) {
    for (char c : kamenicky) Write(Table().Text[static_cast<unsigned char>(c)]);
  }
  void WriteAttributeText(std::string_view kamenicky) {
    for (char c : kamenicky) Write(Table().Attribute[static_cast<unsigned char>(c)]);
  }
  std::vector<std::string> Lines;

 private:
  std::string open_;
};

// The page's side of the markup's reading: the cells become the text of
// the row's line, foreground codes colour tags, buttons links or picture
// lines. The page's colour follows the attribute the screen draws in: a
// foreground code always writes its tag; anything else that changes the
// colour (a background code or a button's end after a code that was no
// number, rows left out under a heading) writes one only then.
class PageSink : public MarkupSink {
 public:
  PageSink(uint16_t& colour, const PageLinks& links) : colour_(colour), links_(links) {}

  void Attach(const MarkupReader& reader) { reader_ = &reader; }
  // Writing whole rows into `page`, each run of the rows marked in `s` as
  // its heading picture.
  void WriteRowsTo(rt::TextWriter& page, const State& s) {
    page_ = &page;
    state_ = &s;
  }

  LinesOut Out;  // the open row's lines

 private:
  void RowStart(int row) override {
    skipping_ = state_ && state_->IsMarked(row);
    if (skipping_ && !state_->IsMarked(row - 1)) {
      ++heading_;
      page_->WriteLn();
      page_->Write(kT1);
      page_->Write(kPictureUrlPrefix);
      page_->Write(AddressBytes(state_->BaseName + std::to_string(heading_)));
      page_->WriteLn(kT2);
    }
    if (!skipping_) Follow();
  }
  void Cell(int, uint8_t ch, uint8_t) override {
    if (skipping_) return;
    if (inButton_) shown_.push_back(static_cast<char>(ch));
    else Out.WriteText(std::string_view(reinterpret_cast<const char*>(&ch), 1));
  }
  void Code(bool foreground) override {
    if (skipping_) return;
    if (foreground) Tag(Colour());
    else Follow();
  }
  void ButtonStart(int) override {
    inButton_ = true;
    shown_.clear();
    caption_.clear();
  }
  void ButtonChar(uint8_t ch) override {
    if (caption_.size() < kMaxCaption) caption_.push_back(static_cast<char>(ch));
  }
  void ButtonEnd(std::string_view target) override {
    inButton_ = false;
    if (skipping_) return;
    Button(target);
    Follow();
  }
  void RowEnd(int) override {
    if (skipping_ || !page_) return;
    Out.EndLine();
    for (const std::string& l : Out.Lines) page_->WriteLn(l);
    Out.Lines.clear();
  }

  uint16_t Colour() const { return static_cast<uint16_t>(reader_->Colours().Attr & 15); }
  void Tag(uint16_t c) {
    colour_ = c;
    Out.Write(kT7);
    Out.Write(kColourTable[c]);
    Out.Write(kT8);
  }
  void Follow() {
    if (Colour() != colour_) Tag(Colour());
  }

  // A button with the caption cells the screen shows (`shown_`), its caption
  // as the viewer keeps it, and its target.
  void Button(std::string_view target) {
    if (std::optional<std::string> address = ButtonAddress(links_, target)) {
      Out.Write(kLinkStart);
      Out.Write(*address);
      Out.Write(kLinkMiddle);
      Out.WriteText(shown_);
      Out.Write(kLinkEnd);
      return;
    }
    Out.EndLine();
    Out.EndLine();
    Out.Write(kT1);
    Out.Write(kPictureUrlPrefix);
    Out.Write(AddressBytes(target));
    Out.Write(kT3);
    Out.WriteAttributeText(caption_);
    Out.Write(kT4);
    Out.EndLine();
    Out.Write(kT5);
    Out.WriteText(shown_);
    Out.Write(kT6);
    Out.Write(kColourTable[colour_ & 15]);
    Out.Write(kT8);
    Out.EndLine();
  }

  uint16_t& colour_;
  const PageLinks& links_;
  const MarkupReader* reader_ = nullptr;
  rt::TextWriter* page_ = nullptr;
  const State* state_ = nullptr;
  bool skipping_ = false;  // the row is marked: its heading picture stands for it
  int heading_ = 0;        // heading pictures named so far
  bool inButton_ = false;
  std::string shown_, caption_;
};

}  // namespace

std::string KamenickyToWindows(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(kLetterMap[static_cast<unsigned char>(c)]);
  return out;
}

std::string_view PageText(uint8_t kamenicky) { return Table().Text[kamenicky]; }

std::optional<std::string> ButtonAddress(const PageLinks& links, std::string_view target) {
  if (!links.Index) return std::nullopt;
  if (!target.empty() && target[0] == '|') {
    std::optional<int32_t> n = ReadNumber(target.substr(1));
    if (!n || *n <= 0) return std::nullopt;
    return std::string(kBackStart) + std::to_string(*n) + std::string(kBackEnd);
  }
  if (target.find(".gif") != std::string_view::npos) return std::nullopt;
  const std::string id = "$" + std::string(target);
  if (!links.Index->IsArticle(id)) return std::nullopt;  // a picture section, or nothing at all
  const std::string stem = links.Stems ? links.Stems->StemOf(id) : IdStem(id);
  return AddressBytes(stem + ".htm");
}

PageLines ConvertPageLine(uint16_t& pageColour, std::string_view line, const PageLinks& links) {
  PageSink sink(pageColour, links);
  MarkupReader reader(sink);
  const auto fg = static_cast<uint8_t>(pageColour);
  reader.SetColours(MarkupColours{fg, 0, CellAttribute(fg, 0)});
  sink.Attach(reader);
  reader.ReadLine(line, 1);
  sink.Out.EndLine();
  return PageLines{std::move(sink.Out.Lines)};
}

void WriteHtmlPage(State& s, rt::OutputSet& files) {
  if (!s.Index.Refresh(s.SourceName)) rt::Fail(rt::kFileNotFound, s.SourceName, "the source text cannot be opened");
  const std::optional<uint64_t> body = s.Index.BodyStart(s.CurrentId);
  if (!body) rt::Stop(1, MissingArticleMessage(s.CurrentId));
  rt::TextReader source;
  source.Open(s.SourceName);
  source.Seek(*body);

  rt::TextWriter& page = files.AddText(s.BaseName + ".htm");
  for (std::string_view l : kHeaderTop) page.WriteLn(l);
  LinesOut title;
  title.Write(kTitleStart);
  title.WriteText(s.Title);
  title.Write(kTitleEnd);
  title.EndLine();
  page.WriteLn(title.Lines.front());
  page.WriteLn(kCharsetLine);
  for (std::string_view l : kHeaderBottom) page.WriteLn(l);

  s.PageColour = 7;  // every page starts as the renderer starts an article
  const PageLinks links{&s.Index, &s.Stems};
  PageSink sink(s.PageColour, links);
  MarkupReader reader(sink);
  sink.Attach(reader);
  sink.WriteRowsTo(page, s);
  // The rows as the screen has them: a row that the article's end leaves
  // open is not on the screen, nor on the page.
  reader.ReadBody(source, /*emptyPastEnd=*/false);

  for (std::string_view l : kFooter) page.WriteLn(l);
  source.Close();
}

void WriteHtmlPage(State& s) {
  rt::OutputSet files;
  WriteHtmlPage(s, files);
  files.Commit();
}

}  // namespace zox2htm
