#include "zox2htm/site.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "common/codepage.h"
#include "common/gif.h"
#include "common/utf8.h"
#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/runtime.h"
#include "zox2htm/article.h"
#include "zox2htm/page_names.h"
#include "zox2htm/rip_pictures.h"
#include "zox2htm/site_template.h"

namespace zox2htm {

namespace {

constexpr std::string_view kStartId = "$BEGIN";
constexpr std::string_view kPictureFolder = "pictures";

bool IsWebNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// Letters, digits, "_", "-" and dots, but no dot at either end: needs no
// escaping in an address and is no hidden file.
bool IsWebName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.back() != '.' &&
         std::all_of(name.begin(), name.end(), IsWebNameChar);
}

std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Utf8(std::string_view cpBytes) {
  std::string out;
  for (char c : cpBytes) cp::AppendUtf8(out, cp::kKamenickyToUnicode[static_cast<uint8_t>(c)]);
  return out;
}

std::string Quoted(std::string_view cpBytes) { return "\"" + std::string(cpBytes) + "\""; }

void LeftOut(bool& failed, const std::string& what) {
  con::WriteLn(" \xFE Vynechano: " + what);
  failed = true;
}

void MakeFolder(const std::string& name) {
  if (::mkdir(name.c_str(), 0777) == 0) return;
  const int err = errno;
  struct stat st {};
  if (err == EEXIST && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  rt::Fail(rt::DosErrorFromErrno(err == EEXIST ? ENOTDIR : err, true), name,
           std::strerror(err == EEXIST ? ENOTDIR : err));
}

// One article as its page shows it.
struct Page {
  std::size_t section = 0;  // index into the sections
  std::string stem;         // empty: left out
  std::string title;        // code page bytes
  bool rendered = false;
  uint8_t maxTop = 0;
  std::vector<uint8_t> cells;  // the rows the page shows, from row 1
  std::vector<ButtonRecord> buttons;
  int parent = -1;  // the page nearest the start page that leads to it
};

struct Picture {
  std::size_t section = 0;
  std::string file;   // in the picture folder; empty: left out
  std::string title;  // code page bytes
  int from = -1;      // the page that first names it
  bool written = false;
  int width = 0, height = 0;
};

class SiteWriter {
 public:
  SiteWriter(std::string source, std::string data, std::string outDir)
      : source_(std::move(source)), data_(std::move(data)), outDir_(std::move(outDir)) {}

  int Run() {
    if (!render_.Index.Refresh(source_)) rt::FailErrno(errno, source_, false);
    sections_ = render_.Index.Walk();
    CollectPages();
    RenderPages();
    FindTitlesAndPaths();
    MakeFolder(outDir_);
    if (data_ != "-" && std::any_of(pictures_.begin(), pictures_.end(), [](const Picture& p) { return p.from >= 0; }))
      RipPictures();
    WritePages();
    WritePicturePages();
    out_.Commit();
    con::WriteLn(" \xFE Web: " + std::to_string(pagesWritten_) + " stranek clanku, " +
                 std::to_string(picturesWritten_) + " obrazku -> " + outDir_);
    return failed_ ? 1 : 0;
  }

 private:
  // Every article of the source text, each id once (the viewer shows the
  // first), and the picture sections.
  void CollectPages() {
    std::unordered_set<std::string> seen;
    // "index" is the start page's, whatever comes before it in the file.
    std::vector<std::string> names{"index"};
    for (std::size_t k = 0; k < sections_.size(); ++k) {
      const SourceIndex::Walked& sec = sections_[k];
      if (!seen.insert(sec.id).second) {
        con::WriteLn(" \xFE Pozor: " + sec.id + " je v textu znovu; prohlizec ukaze prvni, stranka je jen jedna");
        continue;
      }
      if (sec.kind == SectionKind::Article && !sec.empty) {
        byId_.emplace(sec.id, Target{Target::Kind::Page, pages_.size()});
        pages_.push_back(Page{});
        pages_.back().section = k;
        names.push_back(sec.id == kStartId ? std::string() : sec.id.substr(1));
      } else if (sec.kind == SectionKind::Picture) {
        byId_.emplace(sec.id, Target{Target::Kind::Picture, pictures_.size()});
        pictures_.push_back(Picture{});
        pictures_.back().section = k;
      } else {
        byId_.emplace(sec.id, Target{Target::Kind::Other, 0});
      }
    }
    auto start = byId_.find(std::string(kStartId));
    if (start == byId_.end() || start->second.kind != Target::Kind::Page)
      LeftOut(failed_, "index.html: zacatek " + std::string(kStartId) + " v textu neni");
    // The start page is index.html; every other article keeps its own name
    // where it can.
    std::vector<std::string> stems = AssignStems(names);
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      const std::string& id = sections_[pages_[p].section].id;
      if (id == kStartId) {
        pages_[p].stem = "index";
        continue;
      }
      pages_[p].stem = stems[p + 1];
      if (pages_[p].stem.empty())
        LeftOut(failed_, "clanek " + id + ": jmeno " + Quoted(id.substr(1)) + " nemuze byt jmenem souboru");
    }
  }

  // Each article through the renderer, which reads it from its place in the
  // source index; a page keeps only the rows it shows.
  void RenderPages() {
    for (Page& page : pages_) {
      if (page.stem.empty()) continue;
      const std::string& id = sections_[page.section].id;
      try {
        ParseArticle(render_, source_, id);
        page.rendered = true;
      } catch (const rt::Halt& h) {
        LeftOut(failed_, "clanek " + id + ":" + h.message);
      } catch (const rt::RuntimeError& e) {
        if (e.code != rt::kInvalidNumeric) throw;
        LeftOut(failed_, "clanek " + id + ": " + e.reason);
      }
      if (!page.rendered) {
        page.stem.clear();
        continue;
      }
      page.maxTop = render_.MaxTop;
      page.cells.assign(render_.ScreenBuffer.begin(),
                        render_.ScreenBuffer.begin() + PageRows(render_.MaxTop) * kRowBytes);
      page.buttons = std::move(render_.ButtonTable);
    }
  }

  struct Target {
    enum class Kind { Page, Picture, Other };
    Kind kind;
    std::size_t index;
  };

  const Target* Find(const std::string& target) const {
    auto it = byId_.find("$" + target);
    return it == byId_.end() ? nullptr : &it->second;
  }

  // Titles: the caption of the first button in the source that leads to a
  // page. Paths: for back steps without the browser's history, each page's
  // way back is to the page nearest the start article that leads to it.
  void FindTitlesAndPaths() {
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      if (!pages_[p].rendered) continue;
      for (const ButtonRecord& b : pages_[p].buttons) {
        if (b.Target.empty() || b.Target[0] == '|') continue;
        const Target* t = Find(b.Target);
        if (!t) continue;
        if (t->kind == Target::Kind::Page && pages_[t->index].title.empty()) pages_[t->index].title = b.Caption;
        if (t->kind == Target::Kind::Picture) {
          Picture& pic = pictures_[t->index];
          if (pic.title.empty()) pic.title = b.Caption;
          if (pic.from < 0) pic.from = static_cast<int>(p);
        }
      }
    }
    for (Page& page : pages_)
      if (page.title.empty()) page.title = sections_[page.section].id.substr(1);
    for (Picture& pic : pictures_)
      if (pic.title.empty()) pic.title = sections_[pic.section].id.substr(1);

    auto start = byId_.find(std::string(kStartId));
    if (start == byId_.end() || start->second.kind != Target::Kind::Page) return;
    std::vector<bool> reached(pages_.size(), false);
    std::vector<std::size_t> queue{start->second.index};
    reached[start->second.index] = true;
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const Page& page = pages_[queue[q]];
      if (!page.rendered) continue;
      for (const ButtonRecord& b : page.buttons) {
        if (b.Target.empty() || b.Target[0] == '|') continue;
        const Target* t = Find(b.Target);
        if (!t || t->kind != Target::Kind::Page || reached[t->index]) continue;
        reached[t->index] = true;
        pages_[t->index].parent = static_cast<int>(queue[q]);
        queue.push_back(t->index);
      }
    }
  }

  std::string PageHref(std::size_t p) const { return pages_[p].stem + ".html"; }

  // Where a back step of n pages leads when the browser's history cannot
  // tell: up the path from the start article, or to the start page.
  std::string BackHref(std::size_t p, int n) const {
    int at = static_cast<int>(p);
    for (int k = 0; k < n && at >= 0; ++k) at = pages_[static_cast<std::size_t>(at)].parent;
    return at >= 0 ? PageHref(static_cast<std::size_t>(at)) : std::string("index.html");
  }

  std::optional<CellLink> LinkOf(std::size_t p, const ButtonRecord& b) {
    const std::string& id = sections_[pages_[p].section].id;
    if (b.Row == 0) return std::nullopt;  // on the first row, which is never shown
    const std::string where = "tlacitko " + Quoted(b.Caption) + " v " + id;
    if (!b.Target.empty() && b.Target[0] == '|') {
      std::optional<int32_t> n = ReadNumber(std::string_view(b.Target).substr(1));
      if (!n || *n <= 0) return std::nullopt;  // leads nowhere in the viewer either
      return CellLink{BackHref(p, *n), *n};
    }
    const Target* t = Find(b.Target);
    if (!t) {
      const bool picture = b.Target.find(".gif") != std::string::npos;
      LeftOut(failed_, where + (picture ? ": obrazek " + b.Target + " nema v textu obrazkovou sekci"
                                        : ": clanek $" + b.Target + " v textu neni"));
      return std::nullopt;
    }
    switch (t->kind) {
      case Target::Kind::Page:
        if (pages_[t->index].stem.empty()) return std::nullopt;  // left out, said above
        return CellLink{PageHref(t->index), 0};
      case Target::Kind::Picture: {
        const Picture& pic = pictures_[t->index];
        if (!pic.written) return std::nullopt;
        return CellLink{std::string(kPictureFolder) + "/" + pic.file + ".html", 0};
      }
      case Target::Kind::Other: break;
    }
    LeftOut(failed_, where + ": $" + b.Target + " neni clanek ani obrazek");
    return std::nullopt;
  }

  void WritePages() {
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      Page& page = pages_[p];
      if (!page.rendered) continue;
      std::vector<std::optional<CellLink>> links;
      for (const ButtonRecord& b : page.buttons) links.push_back(LinkOf(p, b));
      std::array<bool, 256> used{};
      const std::string block = ScreenBlock(page.cells, PageRows(page.maxTop), page.buttons, links, used);
      rt::File& f = out_.Add(outDir_ + "/" + page.stem + ".html");
      const std::string title = Utf8(page.title), style = ArticleStyle(used);
      PageFrame frame{.title = title, .style = style};
      f.WriteExact(PageHead(frame));
      f.WriteExact(block);
      f.WriteExact(PageTail(frame));
      f.Close();  // the set flushes it at Commit; a site of thousands of pages must not hold a descriptor each
      page.cells = {};
      ++pagesWritten_;
    }
  }

  // The pictures that buttons name, out of the data file as the export
  // copies them: "GIF87a" over the stored filler.
  void RipPictures() {
    std::vector<std::string> names;
    for (const Picture& pic : pictures_) names.push_back(sections_[pic.section].id.substr(1));
    const std::vector<std::string> files = AssignStems(names);
    rt::File data;
    if (!data.TryOpen(data_)) {
      LeftOut(failed_, "obrazky: soubor obrazku \"" + data_ + "\" nejde otevrit");
      return;
    }
    const gif::ReadAtFn readAt = [&data](uint64_t pos, uint8_t* buf, std::size_t n) {
      data.Seek(pos);
      return data.Read(buf, n);
    };
    bool folder = false;
    for (std::size_t k = 0; k < pictures_.size(); ++k) {
      Picture& pic = pictures_[k];
      if (pic.from < 0) continue;  // no button names it
      const std::string what = "obrazek " + names[k] + ": ";
      if (files[k].empty()) {
        LeftOut(failed_, what + "nemuze byt jmenem souboru");
        continue;
      }
      const PictureSpan span = LocatePicture(render_.Index.Picture(names[k]), readAt, data.Size(), data_);
      if (!span.why.empty()) {
        LeftOut(failed_, what + span.why);
        continue;
      }
      std::vector<uint8_t> bytes(static_cast<std::size_t>(span.end - span.start));
      data.Seek(span.start);
      data.ReadExact(bytes.data(), bytes.size());
      std::memcpy(bytes.data(), "GIF87a", 6);  // the walk found a whole GIF file: at least 13 bytes
      pic.width = bytes[6] | bytes[7] << 8;
      pic.height = bytes[8] | bytes[9] << 8;
      pic.file = files[k];
      const std::string folderName = outDir_ + "/" + std::string(kPictureFolder);
      if (!folder) MakeFolder(folderName);
      folder = true;
      rt::File& f = out_.Add(folderName + "/" + pic.file);
      f.WriteExact(bytes.data(), bytes.size());
      f.Close();
      pic.written = true;
      ++picturesWritten_;
    }
    data.Close();
  }

  void WritePicturePages() {
    for (const Picture& pic : pictures_) {
      if (!pic.written) continue;
      // As large as a whole multiple lets it be on the screen of 640 x 400.
      int scale = 1;
      while (pic.width > 0 && pic.height > 0 && pic.width * (scale + 1) <= 640 && pic.height * (scale + 1) <= 400)
        ++scale;
      const std::string back = "../" + PageHref(static_cast<std::size_t>(pic.from));
      rt::File& f = out_.Add(outDir_ + "/" + std::string(kPictureFolder) + "/" + pic.file + ".html");
      const std::string title = Utf8(pic.title);
      f.WriteExact(PicturePage(PageFrame{.title = title}, pic.file, pic.width, pic.height, scale, back));
      f.Close();
    }
  }

  std::string source_, data_, outDir_;
  std::vector<SourceIndex::Walked> sections_;
  std::vector<Page> pages_;
  std::vector<Picture> pictures_;
  std::unordered_map<std::string, Target> byId_;
  State render_;  // the renderer's state, with the source index
  rt::OutputSet out_;
  bool failed_ = false;
  int pagesWritten_ = 0, picturesWritten_ = 0;
};

}  // namespace

bool IsSite(const std::vector<std::string>& args) { return args.size() > 1 && args[1] == "--site"; }

std::string SiteUsageText() {
  return " \xFE Zox2HTML v0.6 \xFE\n"
         " Usage: zox2htm --site <zoxelX.txt> <zoxelX.dat|-> <folder>";
}

int RunSite(const std::vector<std::string>& args) {
  if (!IsSite(args) || args.size() != 5) rt::Stop(2, SiteUsageText());
  if (args[2].find('?') != std::string::npos) rt::Stop(0, SiteUsageText());
  if (args[2].empty() || args[3].empty() || args[4].empty()) rt::Stop(2, SiteUsageText());
  struct stat st {};
  if (::stat(args[2].c_str(), &st) != 0) rt::Stop(1, MissingSourceMessage());
  if (!S_ISREG(st.st_mode)) rt::Stop(1, " \xFE Chyba: " + args[2] + " neni obycejny soubor !");
  if (auto w = utf8::SourceWarning("zox2htm", args[2])) con::Warn(*w);
  std::string outDir = args[4];
  while (outDir.size() > 1 && outDir.back() == '/') outDir.pop_back();
  SiteWriter writer(args[2], args[3], outDir);
  return writer.Run();
}

std::vector<std::string> AssignStems(const std::vector<std::string>& names) {
  std::vector<std::string> stems(names.size());
  std::set<std::string> taken;  // folded to lower case
  std::vector<std::size_t> later;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& n = names[k];
    if (!UnsafeNameReason(n).empty() || n == ".") continue;  // no file name at all
    if (IsWebName(n) && taken.insert(Folded(n)).second) stems[k] = n;
    else later.push_back(k);
  }
  for (std::size_t k : later) {
    std::string base;
    for (char c : names[k]) base += IsWebNameChar(c) ? c : '_';
    while (!base.empty() && base.front() == '.') base.erase(0, 1);
    while (!base.empty() && base.back() == '.') base.pop_back();
    if (base.empty()) base = "clanek";
    std::string stem = base;
    for (int n = 2; !taken.insert(Folded(stem)).second; ++n) stem = base + "-" + std::to_string(n);
    stems[k] = stem;
  }
  return stems;
}

int PageRows(uint8_t maxTop) { return std::min(kBufferRows, maxTop + kViewRows); }

std::string ScreenBlock(std::span<const uint8_t> cells, int rows, const std::vector<ButtonRecord>& buttons,
                        const std::vector<std::optional<CellLink>>& links, std::array<bool, 256>& used) {
  // The parser drops a line break right after <pre>: this one, so that a
  // block that starts with an empty row keeps it.
  std::string out = "<div id=\"z\"><pre>\n";
  std::array<int, 80> linkAt{};
  for (int r = 1; r <= rows; ++r) {
    // The viewer follows the first button whose caption cells hold the pointer.
    linkAt.fill(-1);
    for (std::size_t b = 0; b < buttons.size() && b < links.size(); ++b) {
      const ButtonRecord& rec = buttons[b];
      if (rec.Row != r || !links[b]) continue;
      for (int c = rec.Column; c < rec.Column + rec.Width && c <= 80; ++c)
        if (c >= 1 && linkAt[static_cast<std::size_t>(c - 1)] < 0)
          linkAt[static_cast<std::size_t>(c - 1)] = static_cast<int>(b);
    }
    const uint8_t* row = cells.data() + static_cast<std::size_t>(r - 1) * kRowBytes;
    auto attr = [row](int c) { return row[c * 2 + 1]; };
    auto text = [&out, row](int from, int to) {
      std::string utf8;
      for (int c = from; c < to; ++c) cp::AppendUtf8(utf8, cp::kKamenickyToUnicode[row[c * 2]]);
      AppendEscaped(out, utf8);
    };
    // A copied row has no trailing blanks: those on black after the last
    // character and outside any link are left out, as they look the same;
    // those in a background colour (up to `width`) are drawn, but marked
    // as not to be copied.
    auto trailing = [&](int col) {
      const char32_t u = cp::kKamenickyToUnicode[row[col * 2]];
      return linkAt[static_cast<std::size_t>(col)] < 0 && (u == U' ' || u == U'\u00a0');
    };
    int width = 80;
    while (width > 0 && trailing(width - 1) && !(attr(width - 1) & 0x70)) --width;
    int ink = width;
    while (ink > 0 && trailing(ink - 1)) --ink;
    auto open = [&out, &used, &ink](const char* tag, uint8_t a, int col) {
      used[a] = true;
      out += '<';
      out += tag;
      if (a != 7 || col >= ink) out += " class=\"" + AttributeClass(a) + (col >= ink ? " t\"" : "\"");
    };
    int c = 0;
    while (c < width) {
      const int link = linkAt[static_cast<std::size_t>(c)];
      int end = c + 1;
      while (end < width && end != ink && linkAt[static_cast<std::size_t>(end)] == link) ++end;
      // Runs of one attribute within [c, end).
      std::vector<std::pair<int, int>> runs;
      for (int a = c; a < end;) {
        int b = a + 1;
        while (b < end && attr(b) == attr(a)) ++b;
        runs.emplace_back(a, b);
        a = b;
      }
      if (link >= 0) {
        const CellLink& l = *links[static_cast<std::size_t>(link)];
        const bool one = runs.size() == 1;
        if (one) open("a", attr(c), c);
        else out += "<a";
        out += " href=\"";
        AppendEscaped(out, l.href);
        out += '"';
        if (l.back > 0) out += " data-back=\"" + std::to_string(l.back) + "\"";
        out += '>';
        for (auto [a, b] : runs) {
          if (one) {
            text(a, b);
          } else {
            open("span", attr(a), a);
            out += '>';
            text(a, b);
            out += "</span>";
          }
        }
        out += "</a>";
      } else {
        for (auto [a, b] : runs) {
          if (attr(a) == 7 && a < ink) {
            used[7] = true;
            text(a, b);
            continue;
          }
          open("span", attr(a), a);
          out += '>';
          text(a, b);
          out += "</span>";
        }
      }
      c = end;
    }
    // One <pre> a screen of 25 rows, so that each prints on a page of its
    // own. Each row ends with a line break, so that an empty last row still
    // takes its line.
    out += '\n';
    if (r < rows && r % kViewRows == 0) out += "</pre><pre>\n";
  }
  out += "</pre></div>\n";
  return out;
}

}  // namespace zox2htm
