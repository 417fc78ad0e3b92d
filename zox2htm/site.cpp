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
#include "platform/recovery.h"
#include "platform/runtime.h"
#include "zox2htm/article.h"
#include "zox2htm/page_names.h"
#include "zox2htm/rip_pictures.h"
#include "zox2htm/site_template.h"
#include "zox2htm/zox2htm.h"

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

std::string Utf8(std::string_view cpBytes) {
  std::string out;
  for (char c : cpBytes) cp::AppendUtf8(out, cp::kKamenickyToUnicode[static_cast<uint8_t>(c)]);
  return out;
}

std::string Quoted(std::string_view cpBytes) { return "\"" + std::string(cpBytes) + "\""; }

// One article as its page shows it.
struct Page {
  std::size_t Section = 0;  // index into the sections
  std::string Stem;         // empty: left out
  std::string Title;        // code page bytes
  bool Rendered = false;
  uint8_t MaxTop = 0;
  uint64_t Spooled = 0;  // where its rows lie in the spool
  std::vector<ButtonRecord> Buttons;
  int Parent = -1;  // the page nearest the start page that leads to it
};

struct Picture {
  std::size_t Section = 0;
  std::string File;   // in the picture folder; empty: left out
  std::string Title;  // code page bytes
  int From = -1;      // the page that first names it
  bool Written = false;
  int Width = 0, Height = 0;
};

// The first row of `cells` that holds text, as one line of UTF-8.
std::string FirstTextRow(std::span<const uint8_t> cells, int rows) {
  for (int r = 0; r < rows; ++r) {
    std::string line;
    bool blank = true;
    for (int c = 0; c < 80; ++c) {
      const char32_t u = cp::kKamenickyToUnicode[cells[static_cast<std::size_t>(r * kRowBytes + c * 2)]];
      const bool space = u == U' ' || u == 0xA0;
      if (space && (line.empty() || line.back() == ' ')) continue;
      if (!space) blank = false;
      if (space) line += ' ';
      else cp::AppendUtf8(line, u);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!blank) return line;
  }
  return {};
}

class SiteWriter {
 public:
  SiteWriter(const SiteRequest& request, rt::OutputSet& out) : q_(request), out_(out) {}

  zoxel::Outcome<SiteResult> Run() {
    if (!render_.Index.Refresh(q_.Source)) rt::FailErrno(errno, q_.Source, false);
    if (q_.StartRequired)
      if (zoxel::Outcome<void> start = Render(std::string(kStartId)); !start) return zoxel::Failure{start.Why()};
    sections_ = render_.Index.Walk();
    CollectPages();
    out_.MakeFolder(q_.OutDir);
    // What a run that ended early left here goes first, in every folder of the site.
    rt::RecoverBeforeWriting(q_.OutDir, true);
    // The rendered rows wait in a scratch file until every page's title and
    // way back are known, so that a site of any size holds one page at a time.
    spoolName_ = out_.Scratch(q_.OutDir + "/index.html", "$pages.tmp");
    spool_.Create(spoolName_);
    RenderPages();
    FindTitlesAndPaths();
    if (q_.Data != "-" && std::any_of(pictures_.begin(), pictures_.end(), [](const Picture& p) { return p.From >= 0; }))
      RipPictures();
    WritePages();
    WritePicturePages();
    spool_.Close();
    rt::Erase(spoolName_);
    return zoxel::Outcome<SiteResult>(std::move(result_));
  }

 private:
  // Something of the site left out, named on the console as it is found.
  void Leave(zoxel::Failure failure) {
    con::WriteLn(" \xFE Vynechano: " + failure.Why);
    result_.LeftOut.push_back(std::move(failure));
  }
  template <typename T>
  bool Kept(const zoxel::Outcome<T>& outcome) {
    if (!outcome) Leave(zoxel::Failure{outcome.Why()});
    return static_cast<bool>(outcome);
  }

  // Every article of the source text, each id once (the viewer shows the
  // first), and the picture sections.
  void CollectPages() {
    std::unordered_set<std::string> seen;
    // The reserved names are taken first (the start page's among them),
    // whatever comes before the start article in the file.
    std::vector<std::string> names = q_.Reserved;
    names.insert(names.begin(), q_.StartStem);
    const std::size_t first = names.size();
    for (std::size_t k = 0; k < sections_.size(); ++k) {
      const SourceIndex::Walked& sec = sections_[k];
      if (!seen.insert(sec.Id).second) {
        con::WriteLn(" \xFE Pozor: " + sec.Id + " je v textu znovu; prohlizec ukaze prvni, stranka je jen jedna");
        continue;
      }
      if (sec.Kind == SectionKind::Article && !sec.Empty) {
        byId_.emplace(sec.Id, Target{Target::Kind::Page, pages_.size()});
        pages_.push_back(Page{});
        pages_.back().Section = k;
        names.push_back(sec.Id == kStartId ? std::string() : sec.Id.substr(1));
      } else if (sec.Kind == SectionKind::Picture) {
        byId_.emplace(sec.Id, Target{Target::Kind::Picture, pictures_.size()});
        pictures_.push_back(Picture{});
        pictures_.back().Section = k;
      } else {
        byId_.emplace(sec.Id, Target{Target::Kind::Other, 0});
      }
    }
    auto start = byId_.find(std::string(kStartId));
    if (start == byId_.end() || start->second.Kind != Target::Kind::Page)
      Leave({q_.StartStem + ".html: zacatek " + std::string(kStartId) + " v textu neni"});
    // Every article keeps its own name where it can.
    std::vector<std::string> stems = AssignStems(names);
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      const std::string& id = sections_[pages_[p].Section].Id;
      if (id == kStartId) {
        pages_[p].Stem = q_.StartStem;
        continue;
      }
      pages_[p].Stem = stems[p + first];
      if (pages_[p].Stem.empty())
        Leave({"clanek " + id + ": jmeno " + Quoted(id.substr(1)) + " nemuze byt jmenem souboru"});
    }
  }

  // One article through the renderer, which reads it from its place in the
  // source index.
  zoxel::Outcome<void> Render(const std::string& id) {
    try {
      ParseArticle(render_, q_.Source, id);
      return {};
    } catch (const rt::Halt& h) {
      return zoxel::Failure{"clanek " + id + ":" + h.Message};
    } catch (const rt::RuntimeError& e) {
      if (e.Code != rt::kInvalidNumeric) throw;
      return zoxel::Failure{"clanek " + id + ": " + e.Reason};
    }
  }

  // Each article rendered; the rows its page shows go to the spool.
  void RenderPages() {
    for (Page& page : pages_) {
      if (page.Stem.empty()) continue;
      page.Rendered = Kept(Render(sections_[page.Section].Id));
      if (!page.Rendered) {
        page.Stem.clear();
        continue;
      }
      page.MaxTop = render_.MaxTop;
      page.Spooled = spool_.Pos();
      spool_.WriteExact(render_.ScreenBuffer.data(), static_cast<std::size_t>(PageRows(page.MaxTop)) * kRowBytes);
      page.Buttons = std::move(render_.ButtonTable);
    }
  }

  struct Target {
    enum class Kind { Page, Picture, Other };
    Kind Kind;
    std::size_t Index;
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
      if (!pages_[p].Rendered) continue;
      for (const ButtonRecord& b : pages_[p].Buttons) {
        if (b.Target.empty() || b.Target[0] == '|') continue;
        const Target* t = Find(b.Target);
        if (!t) continue;
        if (t->Kind == Target::Kind::Page && pages_[t->Index].Title.empty()) pages_[t->Index].Title = b.Caption;
        if (t->Kind == Target::Kind::Picture) {
          Picture& pic = pictures_[t->Index];
          if (pic.Title.empty()) pic.Title = b.Caption;
          if (pic.From < 0) pic.From = static_cast<int>(p);
        }
      }
    }
    for (Page& page : pages_)
      if (page.Title.empty()) page.Title = sections_[page.Section].Id.substr(1);
    for (Picture& pic : pictures_)
      if (pic.Title.empty()) pic.Title = sections_[pic.Section].Id.substr(1);

    auto start = byId_.find(std::string(kStartId));
    if (start == byId_.end() || start->second.Kind != Target::Kind::Page) return;
    std::vector<bool> reached(pages_.size(), false);
    std::vector<std::size_t> queue{start->second.Index};
    reached[start->second.Index] = true;
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const Page& page = pages_[queue[q]];
      if (!page.Rendered) continue;
      for (const ButtonRecord& b : page.Buttons) {
        if (b.Target.empty() || b.Target[0] == '|') continue;
        const Target* t = Find(b.Target);
        if (!t || t->Kind != Target::Kind::Page || reached[t->Index]) continue;
        reached[t->Index] = true;
        pages_[t->Index].Parent = static_cast<int>(queue[q]);
        queue.push_back(t->Index);
      }
    }
  }

  std::string PageHref(std::size_t p) const { return pages_[p].Stem + ".html"; }

  // Where a back step of n pages leads when the browser's history cannot
  // tell: up the path from the start article, or to the start page.
  std::string BackHref(std::size_t p, int n) const {
    int at = static_cast<int>(p);
    for (int k = 0; k < n && at >= 0; ++k) at = pages_[static_cast<std::size_t>(at)].Parent;
    return at >= 0 ? PageHref(static_cast<std::size_t>(at)) : q_.StartStem + ".html";
  }

  static constexpr std::optional<CellLink> kNoLink{};

  zoxel::Outcome<std::optional<CellLink>> LinkOf(std::size_t p, const ButtonRecord& b) const {
    const std::string& id = sections_[pages_[p].Section].Id;
    if (b.Row == 0) return kNoLink;  // on the first row, which is never shown
    const std::string where = "tlacitko " + Quoted(b.Caption) + " v " + id;
    if (!b.Target.empty() && b.Target[0] == '|') {
      std::optional<int32_t> n = ReadNumber(std::string_view(b.Target).substr(1));
      if (!n || *n <= 0) return kNoLink;  // leads nowhere in the viewer either
      return std::optional<CellLink>(CellLink{BackHref(p, *n), *n});
    }
    const Target* t = Find(b.Target);
    if (!t) {
      const bool picture = b.Target.find(".gif") != std::string::npos;
      return zoxel::Failure{where + (picture ? ": obrazek " + b.Target + " nema v textu obrazkovou sekci"
                                             : ": clanek $" + b.Target + " v textu neni")};
    }
    switch (t->Kind) {
      case Target::Kind::Page:
        if (pages_[t->Index].Stem.empty()) return kNoLink;  // left out, said above
        return std::optional<CellLink>(CellLink{PageHref(t->Index), 0});
      case Target::Kind::Picture: {
        const Picture& pic = pictures_[t->Index];
        if (!pic.Written) return kNoLink;
        return std::optional<CellLink>(CellLink{std::string(kPictureFolder) + "/" + pic.File + ".html", 0});
      }
      case Target::Kind::Other: break;
    }
    return zoxel::Failure{where + ": $" + b.Target + " neni clanek ani obrazek"};
  }

  std::string Title(const std::string& cpTitle) const {
    return q_.Context ? q_.Context->Title(Utf8(cpTitle)) : Utf8(cpTitle);
  }
  PageContext Context(const std::string& path, std::string_view description) const {
    return q_.Context ? q_.Context->Context(path, description) : PageContext{};
  }

  void WritePages() {
    std::vector<uint8_t> cells;
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      Page& page = pages_[p];
      if (!page.Rendered) continue;
      std::vector<std::optional<CellLink>> links;
      for (const ButtonRecord& b : page.Buttons) {
        zoxel::Outcome<std::optional<CellLink>> link = LinkOf(p, b);
        links.push_back(Kept(link) ? *link : std::nullopt);
      }
      const int rows = PageRows(page.MaxTop);
      cells.resize(static_cast<std::size_t>(rows) * kRowBytes);
      spool_.Seek(page.Spooled);
      spool_.ReadExact(cells.data(), cells.size());
      std::array<bool, 256> used{};
      const std::string block = ScreenBlock(cells, rows, page.Buttons, links, used);
      const std::string path = PageHref(p);
      const std::string title = Title(page.Title), style = ArticleStyle(used);
      const PageContext more = Context(path, FirstTextRow(cells, rows));
      const PageFrame frame{
          .Title = title, .Style = style, .Head = more.Head, .Before = more.Before, .After = more.After};
      rt::File& f = out_.Add(q_.OutDir + "/" + path);
      f.WriteExact(PageHead(frame));
      f.WriteExact(block);
      f.WriteExact(PageTail(frame));
      f.Close();  // the set flushes it at Commit; a site of thousands of pages must not hold a descriptor each
      if (q_.Context) q_.Context->Written({path, Utf8(page.Title), false, cells, rows});
      ++result_.Pages;
    }
  }

  // Picture `k`, out of the data file as the export copies it: "GIF87a"
  // over the stored filler.
  zoxel::Outcome<void> RipPicture(std::size_t k, const std::string& name, const std::string& file, rt::File& data,
                                  uint64_t size, bool& folder) {
    Picture& pic = pictures_[k];
    const std::string what = "obrazek " + name + ": ";
    if (file.empty()) return zoxel::Failure{what + "nemuze byt jmenem souboru"};
    const uint64_t at = q_.DataAt;
    const gif::ReadAtFn readAt = [&data, at](uint64_t pos, uint8_t* buf, std::size_t n) {
      data.Seek(at + pos);
      return data.Read(buf, n);
    };
    const zoxel::Outcome<PictureSpan> span = LocatePicture(render_.Index.Picture(name), readAt, size, q_.Data);
    if (!span) return zoxel::Failure{what + span.Why()};
    std::vector<uint8_t> bytes(static_cast<std::size_t>(span->End - span->Start));
    data.Seek(at + span->Start);
    data.ReadExact(bytes.data(), bytes.size());
    std::memcpy(bytes.data(), "GIF87a", 6);  // the walk found a whole GIF file: at least 13 bytes
    pic.Width = bytes[6] | bytes[7] << 8;
    pic.Height = bytes[8] | bytes[9] << 8;
    pic.File = file;
    const std::string folderName = q_.OutDir + "/" + std::string(kPictureFolder);
    if (!folder) out_.MakeFolder(folderName);
    folder = true;
    rt::File& f = out_.Add(folderName + "/" + pic.File);
    f.WriteExact(bytes.data(), bytes.size());
    f.Close();
    pic.Written = true;
    ++result_.Pictures;
    return {};
  }

  // The pictures that buttons name.
  void RipPictures() {
    std::vector<std::string> names;
    for (const Picture& pic : pictures_) names.push_back(sections_[pic.Section].Id.substr(1));
    const std::vector<std::string> files = AssignStems(names);
    rt::File data;
    if (!data.TryOpen(q_.Data)) {
      Leave({"obrazky: soubor obrazku \"" + q_.Data + "\" nejde otevrit"});
      return;
    }
    // The picture data: the whole file, or a stretch of it (a data file's
    // picture area).
    const uint64_t size = q_.DataEnd != 0 ? q_.DataEnd - q_.DataAt : data.Size();
    bool folder = false;
    for (std::size_t k = 0; k < pictures_.size(); ++k)
      if (pictures_[k].From >= 0) Kept(RipPicture(k, names[k], files[k], data, size, folder));
    data.Close();
  }

  void WritePicturePages() {
    for (const Picture& pic : pictures_) {
      if (!pic.Written) continue;
      // As large as a whole multiple lets it be on the screen of 640 x 400.
      int scale = 1;
      while (pic.Width > 0 && pic.Height > 0 && pic.Width * (scale + 1) <= 640 && pic.Height * (scale + 1) <= 400)
        ++scale;
      const std::string back = "../" + PageHref(static_cast<std::size_t>(pic.From));
      const std::string path = std::string(kPictureFolder) + "/" + pic.File + ".html";
      const std::string title = Title(pic.Title);
      const PageContext more = Context(path, Utf8(pic.Title));
      const PageFrame frame{.Title = title, .Head = more.Head, .Before = more.Before, .After = more.After};
      rt::File& f = out_.Add(q_.OutDir + "/" + path);
      f.WriteExact(PicturePage(frame, pic.File, pic.Width, pic.Height, scale, back));
      f.Close();
      if (q_.Context) q_.Context->Written({path, Utf8(pic.Title), true, {}, 0});
    }
  }

  const SiteRequest& q_;
  rt::OutputSet& out_;
  std::vector<SourceIndex::Walked> sections_;
  std::vector<Page> pages_;
  std::vector<Picture> pictures_;
  std::unordered_map<std::string, Target> byId_;
  State render_;  // the renderer's state, with the source index
  std::string spoolName_;
  rt::File spool_;
  SiteResult result_;
};

}  // namespace

zoxel::Outcome<SiteResult> WriteSite(const SiteRequest& request, rt::OutputSet& out) {
  return SiteWriter(request, out).Run();
}

bool IsSite(const std::vector<std::string>& args) { return args.size() > 1 && args[1] == "--site"; }

std::string SiteUsageText() {
  return " \xFE Zox2HTML v0.6 \xFE\n"
         " Usage: zox2htm --site <zoxelX.txt> <zoxelX.dat|-> <folder>";
}

int RunSite(const std::vector<std::string>& args) {
  if (!IsSite(args) || args.size() != 5) rt::Stop(2, SiteUsageText());
  if (args[2].find('?') != std::string::npos) rt::Stop(0, SiteUsageText());
  if (args[2].empty() || args[3].empty() || args[4].empty()) rt::Stop(2, SiteUsageText());
  CheckSiteSource(args[2]);  // before the folder is made
  if (args[3] != "-" && rt::IsNonRegular(args[3])) rt::RefuseNotRegular(args[3]);
  if (auto w = utf8::SourceWarning("zox2htm", args[2])) con::Warn(*w);
  SiteRequest request;
  request.Source = args[2];
  request.Data = args[3];
  request.OutDir = args[4];
  while (request.OutDir.size() > 1 && request.OutDir.back() == '/') request.OutDir.pop_back();
  rt::OutputSet out;
  const SiteResult result = *WriteSite(request, out);
  out.Commit();
  con::WriteLn(" \xFE Web: " + std::to_string(result.Pages) + " stranek clanku, " + std::to_string(result.Pictures) +
               " obrazku -> " + request.OutDir);
  return result.LeftOut.empty() ? 0 : 1;
}

std::vector<std::string> AssignStems(const std::vector<std::string>& names) {
  std::vector<std::string> stems(names.size());
  std::set<std::string> taken;  // folded to lower case
  std::vector<std::size_t> later;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& n = names[k];
    if (!UnsafeNameReason(n).empty() || n == ".") continue;  // no file name at all
    if (IsWebName(n) && taken.insert(cp::AsciiLower(n)).second) stems[k] = n;
    else later.push_back(k);
  }
  for (std::size_t k : later) {
    std::string base;
    for (char c : names[k]) base += IsWebNameChar(c) ? c : '_';
    while (!base.empty() && base.front() == '.') base.erase(0, 1);
    while (!base.empty() && base.back() == '.') base.pop_back();
    if (base.empty()) base = "clanek";
    std::string stem = base;
    for (int n = 2; !taken.insert(cp::AsciiLower(stem)).second; ++n) stem = base + "-" + std::to_string(n);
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
        AppendEscaped(out, l.Href);
        out += '"';
        if (l.Back > 0) out += " data-back=\"" + std::to_string(l.Back) + "\"";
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
