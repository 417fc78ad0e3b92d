#include "zox2htm/archive.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/cell_raster.h"
#include "common/codepage.h"
#include "common/gif.h"
#include "common/palette.h"
#include "issuepack/data_file.h"
#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/recovery.h"
#include "platform/runtime.h"
#include "platform/workers.h"
#include "zox2htm/archive_search.h"
#include "zox2htm/site.h"
#include "zox2htm/site_template.h"

namespace zox2htm {

namespace {

constexpr const char* kStartStem = "start";
const std::string kSq = "\xFE";
constexpr std::string_view kDash = " \u2013 ";

// The issue's own pages besides its articles: the title screen is its
// front page.
struct ScreenPage {
  const char* Stem;
  const char* Title;  // UTF-8
};
constexpr ScreenPage kTitlePage{"index", "Titulní obrazovka"};
constexpr ScreenPage kCreditsPage{"credits", "Tiráž"};
constexpr ScreenPage kClosingPage{"closing", "Závěrečný text"};

std::string Escaped(std::string_view utf8) {
  std::string out;
  AppendEscaped(out, utf8);
  return out;
}

std::string IssueName(int issue) { return "Zoxel #" + std::to_string(issue); }

// "1 článek", "3 články", "7 článků".
std::string Articles(int n) {
  return std::to_string(n) + (n == 1 ? " článek" : n >= 2 && n <= 4 ? " články" : " článků");
}

// The style of the archive's ways between pages, and of its own pages.
constexpr std::string_view kNavStyle =
    "<style>nav{font:16px/1.5 sans-serif;color:#a8a8a8;background:#000;text-align:center;padding:8px}"
    "nav a{color:#fcfc54;text-decoration:underline;margin:0 .6em}</style>\n";

// A picture of 16 colours, made in memory with our GIF encoder.
std::vector<uint8_t> Gif(const std::vector<uint8_t>& pixels, int width, int height) {
  const std::array<uint8_t, 768> rgb = palette::ScaledHeadingPalette();
  gif::EncodedStream memory;
  gif::GifWriter file;
  file.Create(memory, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 4);
  file.SetPalette(rgb.data());
  file.StartImage();
  for (int y = 0; y < height; ++y) file.WriteRow(pixels.data() + static_cast<std::size_t>(y) * width);
  file.EndImage();
  file.Done();
  return std::move(memory.Bytes);
}

// The title screen as the cover, drawn cell by cell through the text font.
std::vector<uint8_t> Cover(std::span<const uint8_t> screen) {
  const raster::CellStyle style{font::kFont8x16, 8, raster::BlinkBit::kBlinks};
  return Gif(raster::DrawCells(screen, 80, 25, style), 640, 400);
}

// The icon: the letter Z of the text font, yellow on blue, drawn twice as
// wide to fill a square.
std::vector<uint8_t> Favicon() {
  const uint8_t cell[2] = {'Z', 0x1E};
  const raster::CellStyle style{font::kFont8x16, 8, raster::BlinkBit::kBlinks};
  const std::vector<uint8_t> glyph = raster::DrawCells(cell, 1, 1, style);
  std::vector<uint8_t> square(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      square[static_cast<std::size_t>(y * 16 + x)] = glyph[static_cast<std::size_t>(y * 8 + x / 2)];
  return Gif(square, 16, 16);
}

// The closing text as rows of cells, grey on black as the console showed it.
std::vector<uint8_t> TextCells(const std::vector<uint8_t>& text, int& rows) {
  std::vector<std::vector<uint8_t>> lines(1);
  for (uint8_t b : text) {
    if (b == 0x1A) break;
    if (b == '\r') continue;
    if (b == '\n') {
      lines.emplace_back();
      continue;
    }
    if (b == '\t') {
      do lines.back().push_back(' ');
      while (lines.back().size() % 8 != 0);
      continue;
    }
    if (lines.back().size() == 80) lines.emplace_back();
    lines.back().push_back(b);
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  rows = std::clamp(static_cast<int>(lines.size()), kViewRows, kBufferRows);
  std::vector<uint8_t> cells(static_cast<std::size_t>(rows) * kRowBytes);
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 7;
  }
  for (int r = 0; r < rows && r < static_cast<int>(lines.size()); ++r)
    for (std::size_t c = 0; c < lines[static_cast<std::size_t>(r)].size() && c < 80; ++c)
      cells[static_cast<std::size_t>(r) * kRowBytes + c * 2] = lines[static_cast<std::size_t>(r)][c];
  return cells;
}

// What the command line asks.
struct ArchiveRequest {
  std::string OutDir;
  std::string BaseUrl;  // empty, or ending in "/"
  std::vector<std::string> Files;
};

// A base address is an http or https address, and nothing in it could
// change the markup it is written into.
bool IsBaseUrl(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= ' ' || b == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '`';
  });
}

ArchiveRequest ReadRequest(const std::vector<std::string>& args) {
  if (!IsArchive(args) || args.size() < 3) rt::Stop(2, ArchiveUsageText());
  ArchiveRequest r;
  r.OutDir = args[2];
  if (r.OutDir.empty() || r.OutDir == "--base-url") rt::Stop(2, ArchiveUsageText());
  while (r.OutDir.size() > 1 && r.OutDir.back() == '/') r.OutDir.pop_back();
  for (std::size_t k = 3; k < args.size(); ++k) {
    if (args[k] == "--base-url") {
      if (k + 1 >= args.size() || !IsBaseUrl(args[k + 1]))
        rt::Stop(
            2, " " + kSq + " --base-url chce adresu http:// nebo https:// bez mezer a uvozovek\n" + ArchiveUsageText());
      r.BaseUrl = args[++k];
      if (r.BaseUrl.back() != '/') r.BaseUrl += '/';
    } else if (!args[k].empty()) {
      r.Files.push_back(args[k]);
    }
  }
  if (r.Files.empty()) rt::Stop(2, ArchiveUsageText());
  return r;
}

// What one issue's pages carry: the title with the issue's number, the
// description, the icon and the ways to the issue and to the archive.
// Without a search index (null) it serves the frame of pages only, and no
// page may be written through it.
class IssueContext : public SiteContext {
 public:
  IssueContext(int issue, const std::string& baseUrl, SearchIndex* search, std::vector<std::string>& sitemap)
      : issue_(issue), baseUrl_(baseUrl), search_(search), sitemap_(sitemap) {}

  std::string Title(std::string_view title) const override {
    return IssueName(issue_) + std::string(kDash) + std::string(title);
  }

  PageContext Context(const std::string& path, std::string_view description) const override {
    std::string up;  // from the page to the issue's folder
    for (char c : path)
      if (c == '/') up += "../";
    PageContext c;
    if (!description.empty()) c.Head += "<meta name=\"description\" content=\"" + Escaped(description) + "\">\n";
    c.Head += "<link rel=\"icon\" type=\"image/gif\" href=\"" + up + "../favicon.gif\">\n";
    if (!baseUrl_.empty())
      c.Head += "<link rel=\"canonical\" href=\"" + Escaped(baseUrl_ + std::to_string(issue_) + "/" + path) + "\">\n";
    c.Head += kNavStyle;
    c.After = "<nav aria-label=\"Archiv\"><a href=\"" + up + "index.html\">" + IssueName(issue_) + "</a><a href=\"" +
              up + kStartStem + ".html\">Články</a><a href=\"" + up + kCreditsPage.Stem + ".html\">" +
              kCreditsPage.Title + "</a><a href=\"" + up + kClosingPage.Stem + ".html\">Závěr</a><a href=\"" + up +
              "../index.html\">Archiv</a><a href=\"" + up + "../search.html\">Hledat</a></nav>\n";
    if (path.find('/') == std::string::npos) c.After += RowMarkScript();
    return c;
  }

  void Written(const WrittenPage& page) override {
    sitemap_.push_back(std::to_string(issue_) + "/" + page.Path);
    if (page.Picture) return;
    search_->Add(issue_, page);
    ++articles_;
  }

  int articles() const { return articles_; }

 private:
  int issue_;
  const std::string& baseUrl_;
  SearchIndex* search_;
  std::vector<std::string>& sitemap_;
  int articles_ = 0;
};

// A screen of the issue (title, credits, closing text) as a page drawn in
// the text font as the articles are.
std::string ScreenPageHtml(const IssueContext& context, const ScreenPage& page, std::span<const uint8_t> cells,
                           int rows) {
  std::array<bool, 256> used{};
  const std::string block = ScreenBlock(cells, rows, {}, {}, used);
  const std::string title = context.Title(page.Title), style = ArticleStyle(used);
  const PageContext more = context.Context(std::string(page.Stem) + ".html", page.Title);
  const PageFrame frame{.Title = title, .Style = style, .Head = more.Head, .Before = more.Before, .After = more.After};
  return PageHead(frame) + block + PageTail(frame);
}

constexpr std::array<const ScreenPage*, 3> kScreenPages = {&kTitlePage, &kCreditsPage, &kClosingPage};

// What an issue shows besides its articles, made apart from them: its
// cover and the pages of kScreenPages.
struct IssueScreens {
  std::vector<uint8_t> Cover;
  std::array<std::string, 3> Pages;
};

IssueScreens MakeScreens(const issuepack::DataFileContents& data, const IssueContext& context) {
  IssueScreens s;
  s.Cover = Cover(data.Title);
  s.Pages[0] = ScreenPageHtml(context, kTitlePage, data.Title, 25);
  s.Pages[1] = ScreenPageHtml(context, kCreditsPage, data.Credits, 25);
  int rows = 0;
  const std::vector<uint8_t> closing = TextCells(data.Closing, rows);
  s.Pages[2] = ScreenPageHtml(context, kClosingPage, closing, rows);
  return s;
}

// An issue as the archive index lists it.
struct Listed {
  std::string File;
  int Articles = 0;
};

class ArchiveWriter {
 public:
  explicit ArchiveWriter(ArchiveRequest request) : q_(std::move(request)) {}

  int Run() {
    AddIssues();
    if (!search_) {
      // Not one file was a data file (a file name pattern that matched
      // nothing, say): an archive of no issue would replace the index of
      // the one that is there, so nothing is written.
      con::WriteLn(" " + kSq + " Archiv nezapsan: zadny soubor neni datovy soubor Zoxelu -> " + q_.OutDir);
      return 1;
    }
    search_->Finish();
    WriteIndex();
    WriteSearch();
    Add("favicon.gif", Favicon());
    if (!q_.BaseUrl.empty()) WriteSitemap();
    out_.Commit();
    con::WriteLn(" " + kSq + " Archiv: " + std::to_string(issues_.size()) +
                 " cisel, hledani: " + std::to_string(search_->ScriptBytes()) + " bajtu za " +
                 std::to_string(search_->TextBytes()) + " bajtu textu -> " + q_.OutDir);
    return failed_ ? 1 : 0;
  }

 private:
  // The archive's folder is made, and what a run that ended early left in
  // any folder of it is repaired, once the first data file has been read,
  // so that a run that reads none leaves OUTDIR as it was.
  void Open() {
    if (search_) return;
    out_.MakeFolder(q_.OutDir);
    rt::RecoverBeforeWriting(q_.OutDir, true);
    search_ = std::make_unique<SearchIndex>(out_.Add(q_.OutDir + "/search-index.js"));
  }

  void Leave(const std::string& file, const std::string& why) {
    con::WriteLn(" " + kSq + " Vynechano: " + file + ": " + why);
    failed_ = true;
  }

  void Add(const std::string& path, std::span<const uint8_t> bytes) {
    rt::File& f = out_.Add(q_.OutDir + "/" + path);
    f.WriteExact(bytes.data(), bytes.size());
    f.Close();
  }
  void Add(const std::string& path, std::string_view text) {
    Add(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

  // A data file read and checked, its text unpacked in memory, its cover and
  // its own screens made: the work that is done for the next issue on a
  // thread of its own while the pages of one are written. It prints nothing
  // and writes nothing; the reason an issue is left out goes with it.
  struct Prepared {
    std::optional<issuepack::DataFileContents> Data;
    IssueScreens Screens;
    std::string LeftOut;
  };

  Prepared Prepare(const std::string& file) {
    Prepared p;
    rt::File in;
    if (!in.TryOpen(file)) {
      p.LeftOut = "soubor nejde otevrit";
      return p;
    }
    try {
      zoxel::Outcome<issuepack::DataFileContents> read = issuepack::ReadDataFile(in);
      if (!read) {
        p.LeftOut = "neni datovy soubor Zoxelu (" + read.Why() + ")";
        return p;
      }
      p.Data = std::move(*read);
    } catch (const rt::RuntimeError& e) {
      p.LeftOut = "chyba pri cteni (" + e.Reason + ")";
      return p;
    }
    // Only the frame of the context serves here, which neither the index
    // (not there yet before the first issue) nor the site map is touched by.
    p.Screens = MakeScreens(*p.Data, IssueContext(p.Data->Issue, q_.BaseUrl, nullptr, sitemap_));
    return p;
  }

  // The issues one after another; each next one is prepared on the crew's
  // thread once the text of the one before has gone to its scratch file, so
  // that one issue's text is held at a time.
  void AddIssues() {
    Prepared next;  // before the crew, which ends before it goes
    rt::Crew crew(1);
    std::size_t k = 0;
    auto prepare = [&] {
      if (k < q_.Files.size()) crew.Start(1, [this, &next, file = q_.Files[k]](std::size_t) { next = Prepare(file); });
    };
    prepare();
    for (; k < q_.Files.size();) {
      crew.Wait();
      Prepared p = std::move(next);
      const std::string& file = q_.Files[k++];
      AddIssue(file, p, prepare);
    }
  }

  void AddIssue(const std::string& file, Prepared& p, const std::function<void()>& prepareNext) {
    if (!p.Data) {
      prepareNext();
      Leave(file, p.LeftOut);
      return;
    }
    std::optional<issuepack::DataFileContents>& data = p.Data;
    const int issue = data->Issue;
    if (auto seen = issues_.find(issue); seen != issues_.end()) {
      prepareNext();
      Leave(file, IssueName(issue) + " uz je v archivu z " + seen->second.File);
      return;
    }
    Open();
    const std::string dir = q_.OutDir + "/" + std::to_string(issue);
    con::WriteLn(" " + kSq + " " + file + ": " + IssueName(issue));
    // The renderer reads the unpacked text from a scratch file; the pictures
    // are read from the data file's picture area where they lie.
    const std::string source = out_.Scratch(q_.OutDir + "/index.html", "$zoxel" + std::to_string(issue) + ".txt");
    {
      rt::File text;
      text.Create(source);
      text.WriteExact(data->Text.data(), data->Text.size());
      text.Close();
      std::vector<uint8_t>().swap(data->Text);
    }
    prepareNext();
    IssueContext context(issue, q_.BaseUrl, search_.get(), sitemap_);
    const IssueScreens& screens = p.Screens;
    SiteRequest site;
    site.Source = source;
    site.OutDir = dir;
    if (data->HasPictures()) {
      site.Data = file;
      site.DataAt = data->PictureArea;
      site.DataEnd = data->ClosingAt;
    }
    site.StartStem = kStartStem;
    site.Reserved = {kTitlePage.Stem, kCreditsPage.Stem, kClosingPage.Stem};
    site.Context = &context;
    // Without its start article the issue has no front page to lead to.
    site.StartRequired = true;
    const zoxel::Outcome<SiteResult> written = WriteSite(site, out_);
    rt::Erase(source);
    if (!written) {
      Leave(file, "text cisla se neda zobrazit: " + written.Why());
      return;
    }
    const SiteResult& result = *written;
    if (!result.LeftOut.empty()) {
      Leave(file, IssueName(issue) + ": " + std::to_string(result.LeftOut.size()) + " casti vynechano (viz vyse)");
    }
    for (std::size_t k = 0; k < kScreenPages.size(); ++k) {
      const std::string path = std::to_string(issue) + "/" + kScreenPages[k]->Stem + ".html";
      Add(path, screens.Pages[k]);
      sitemap_.push_back(path);
    }
    Add(std::to_string(issue) + "/cover.gif", screens.Cover);
    issues_[issue] = Listed{file, context.articles()};
    con::WriteLn(" " + kSq + " " + IssueName(issue) + ": " + std::to_string(result.Pages) + " stranek clanku, " +
                 std::to_string(result.Pictures) + " obrazku");
  }

  // The start of one of the archive's own pages.
  std::string OwnHead(const std::string& title, const std::string& path) const {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"cs\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width\">\n<title>" +
        Escaped(title) +
        "</title>\n<meta name=\"description\" content=\"Archiv diskového magazínu Zoxel: všechna čísla, "
        "jejich obrazovky a hledání v textu\">\n<link rel=\"icon\" type=\"image/gif\" href=\"favicon.gif\">\n";
    if (!q_.BaseUrl.empty()) out += "<link rel=\"canonical\" href=\"" + Escaped(q_.BaseUrl + path) + "\">\n";
    out += kNavStyle;
    out +=
        "<style>body{margin:0;background:#000;color:#a8a8a8;font:16px/1.5 sans-serif}"
        "main{max-width:60em;margin:0 auto;padding:1em}h1{color:#fcfcfc;font-size:1.6em}"
        "a{color:#fcfc54}ul.covers{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:1.5em}"
        "ul.covers a{display:block;text-decoration:none}ul.covers img{display:block;width:320px;height:200px;"
        "border:1px solid #545454}ul.covers strong{color:#fcfcfc}"
        "form{margin:1em 0}input{font:inherit;padding:.3em;width:20em;max-width:100%}button{font:inherit}"
        "ol.hits{padding-left:1.5em}ol.hits a{text-decoration:none}ol.hits span{text-decoration:underline}"
        "ol.hits pre{margin:.2em 0 1em;font:16px/1 monospace;white-space:pre;overflow-x:auto}</style>\n"
        "</head>\n<body>\n";
    return out;
  }

  void WriteIndex() {
    std::string out = OwnHead("Zoxel – archiv", "index.html");
    out += "<main>\n<h1>Zoxel – archiv všech čísel</h1>\n<p><a href=\"search.html\">Hledat ve všech číslech</a></p>\n";
    out += "<ul class=\"covers\">\n";
    for (const auto& [issue, listed] : issues_) {
      const std::string n = std::to_string(issue);
      out += "<li><a href=\"" + n + "/index.html\"><img src=\"" + n +
             "/cover.gif\" width=\"320\" height=\"200\" alt=\"Titulní obrazovka čísla " + n + "\"><strong>" +
             IssueName(issue) + "</strong>, " + Articles(listed.Articles) + "</a></li>\n";
    }
    out += "</ul>\n</main>\n</body>\n</html>\n";
    Add("index.html", out);
  }

  void WriteSearch() {
    std::string out = OwnHead("Zoxel – hledání", "search.html");
    out +=
        "<nav aria-label=\"Archiv\"><a href=\"index.html\">Archiv</a></nav>\n"
        "<main>\n<h1>Hledání ve všech číslech</h1>\n"
        "<form id=\"search\" role=\"search\"><label for=\"q\">Hledaný text (bez ohledu na velikost písmen a "
        "diakritiku):</label><br><input id=\"q\" name=\"q\" type=\"search\"> <button>Hledat</button></form>\n"
        "<p id=\"count\" aria-live=\"polite\"></p>\n<ol id=\"hits\" class=\"hits\"></ol>\n</main>\n"
        "<script src=\"search-index.js\"></script>\n<script src=\"search.js\"></script>\n</body>\n</html>\n";
    Add("search.html", out);
    Add("search.js", SearchScript());
  }

  void WriteSitemap() {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    std::vector<std::string> pages = {"index.html", "search.html"};
    pages.insert(pages.end(), sitemap_.begin(), sitemap_.end());
    for (const std::string& p : pages) out += "<url><loc>" + Escaped(q_.BaseUrl + p) + "</loc></url>\n";
    out += "</urlset>\n";
    Add("sitemap.xml", out);
  }

  ArchiveRequest q_;
  rt::OutputSet out_;
  std::unique_ptr<SearchIndex> search_;
  std::vector<std::string> sitemap_;  // every issue page, from OUTDIR
  std::map<int, Listed> issues_;
  bool failed_ = false;
};

}  // namespace

bool IsArchive(const std::vector<std::string>& args) { return args.size() > 1 && args[1] == "--archive"; }

std::string ArchiveUsageText() {
  return " " + kSq + " Zox2HTML v0.6 " + kSq + "\n Usage: zox2htm --archive <folder> [--base-url URL] <zoxel.N>...";
}

int RunArchive(const std::vector<std::string>& args) { return ArchiveWriter(ReadRequest(args)).Run(); }

}  // namespace zox2htm
