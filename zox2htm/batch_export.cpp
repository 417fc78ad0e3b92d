#include "zox2htm/batch_export.h"

#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "common/palette.h"
#include "platform/runtime.h"
#include "zox2htm/article.h"
#include "zox2htm/export.h"

namespace zox2htm {

namespace {

constexpr uint8_t kMarkAttr = 0x7F;  // white on grey, as the viewer marks

// What a reader's click does to a row: keep its cells, mark it, paint it.
void MarkRow(State& s, int r) {
  MarkEntry& e = s.MarkTable[static_cast<std::size_t>(r)];
  if (e.Marked) return;
  std::memcpy(e.SavedRow.data(), s.Row(r), kRowBytes);
  e.Marked = 1;
  for (int c = 0; c < 80; ++c) s.Row(r)[c * 2 + 1] = kMarkAttr;
}

void ClearMarks(State& s) {
  for (MarkEntry& e : s.MarkTable) e.Marked = 0;
}

// The start-up of the viewer up to the first article, without the screen.
void StartUp(State& s, const std::string& source, const std::string& data, const std::string& path) {
  s.SourceName = source;
  s.DataName = data;
  if (!path.empty()) s.PictureOutputPath = path;
  s.HeadingPalette = palette::ScaledHeadingPalette();
  s.ScreenBuffer.assign(kBufferBytes, 0);
  s.History.assign(1, HistoryEntry{});
  s.HistoryLevel = 1;
}

void Usage(int code) { rt::Stop(code, BatchUsageText()); }

// Where each article of the source text begins, as the renderer finds it:
// the first line equal to the id, when it is not the file's last line.
class ArticleIndex {
 public:
  explicit ArticleIndex(const std::string& sourceName) {
    rt::TextReader source;
    source.Open(sourceName);
    std::string line, previous;
    bool havePrevious = false;
    std::set<std::string> seen;
    while (source.ReadLine(line)) {
      if (havePrevious && seen.insert(previous).second) firstLineAfter_.emplace(previous, line);
      previous = line;
      havePrevious = true;
    }
    source.Close();
  }

  bool Has(const std::string& id) const { return firstLineAfter_.count(id) != 0; }

  // A section that is only a directive (a picture, an animation, a file
  // export) is no page of its own.
  bool IsMediaSection(const std::string& id) const {
    auto it = firstLineAfter_.find(id);
    if (it == firstLineAfter_.end()) return false;
    const std::string& l = it->second;
    return l == "$PIC" || l == "$FLI" || l == "$EXPORT" || l == "$EXPBIN";
  }

 private:
  std::unordered_map<std::string, std::string> firstLineAfter_;
};

int ExportOne(State& s, const std::vector<std::string>& positional, const std::string& markList) {
  auto arg = [&positional](std::size_t k) { return k < positional.size() ? positional[k] : std::string(); };
  StartUp(s, arg(0), arg(1), arg(3));
  s.CurrentId = arg(2).empty() ? std::string("$BEGIN") : arg(2);
  ParseArticle(s, s.SourceName, s.CurrentId);
  s.Top = 0;
  if (!markList.empty()) {
    std::optional<std::vector<int>> rows = ParseRowList(markList);
    if (!rows) rt::Stop(2, " \xFE Chyba: spatny seznam radku \"" + markList + "\" (napr. 1-3,7) !");
    const int last = s.MaxTop + kViewRows;  // the lowest row the viewer can show
    for (int r : *rows) {
      if (r > last)
        rt::Stop(2, " \xFE Chyba: radek " + std::to_string(r) + " neni v clanku " + s.CurrentId + " (radky 1 az " +
                        std::to_string(last) + ") !");
      MarkRow(s, r);
    }
  }
  ExportConsole console = LineConsole();
  return ExportFiles(s, console) ? 0 : 1;
}

int ExportAll(State& s, const std::vector<std::string>& positional) {
  auto arg = [&positional](std::size_t k) { return k < positional.size() ? positional[k] : std::string(); };
  StartUp(s, arg(0), arg(1), arg(2));
  const ArticleIndex index(s.SourceName);
  ExportConsole console = LineConsole();
  bool failed = false;
  std::set<std::string> visited;
  std::map<std::string, std::string> baseNames;  // BaseName -> the id that wrote it

  // One article as a reader reaches it: the caption followed is its title,
  // its marks are cleared, it is shown from the top and exported.
  auto visit = [&](const std::string& id, const std::string& title) {
    visited.insert(id);
    s.CurrentId = id;
    s.Title = title;
    ClearMarks(s);
    ParseArticle(s, s.SourceName, id);
    s.Top = 0;
    console.WriteLn(" \xFE Clanek " + id);
    const std::string base = BaseName(id);
    auto [it, fresh] = baseNames.emplace(base, id);
    if (!fresh)
      console.WriteLn(" \xFE Pozor: " + id + " ma stejne jmeno souboru " + base + " jako " + it->second +
                      ", jeho soubory se prepisi !");
    if (!ExportFiles(s, console)) failed = true;
    return s.ButtonTable;
  };

  struct Frame {
    std::vector<ButtonRecord> buttons;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({visit("$BEGIN", ""), 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.buttons.size()) {
      stack.pop_back();
      continue;
    }
    const ButtonRecord b = f.buttons[f.next++];
    if (!b.Target.empty() && b.Target[0] == '|') continue;  // a back step
    const std::string id = "$" + b.Target;
    if (visited.count(id)) continue;
    if (!index.Has(id)) {
      visited.insert(id);
      console.WriteLn(MissingArticleMessage(id));
      failed = true;
      continue;
    }
    if (index.IsMediaSection(id)) {  // ripped with the article naming it
      visited.insert(id);
      continue;
    }
    stack.push_back({visit(id, b.Caption), 0});
  }
  return failed ? 1 : 0;
}

}  // namespace

std::string BatchUsageText() {
  return " \xFE Zox2HTML v0.6 \xFE\n"
         " Usage: zox2htm --export [--mark ROWS] <zoxelX.txt> <zoxelX.dat> [$Id] [pictures_path]\n"
         "        zox2htm --export-all <zoxelX.txt> <zoxelX.dat> [pictures_path]\n"
         " ROWS: rows marked as the heading, e.g. 1-3,7";
}

bool IsBatchExport(const std::vector<std::string>& args) {
  return args.size() > 1 && (args[1] == "--export" || args[1] == "--export-all");
}

std::optional<std::vector<int>> ParseRowList(std::string_view list) {
  std::set<int> rows;
  auto number = [](std::string_view t) -> std::optional<int> {
    if (t.empty() || t.size() > 3) return std::nullopt;
    int v = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    if (v < 1 || v > kBufferRows) return std::nullopt;
    return v;
  };
  std::size_t pos = 0;
  while (pos <= list.size()) {
    std::size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = list.substr(pos, comma - pos);
    std::size_t dash = item.find('-');
    std::optional<int> from = number(item.substr(0, dash));
    std::optional<int> to = dash == std::string_view::npos ? from : number(item.substr(dash + 1));
    if (!from || !to || *to < *from) return std::nullopt;
    for (int r = *from; r <= *to; ++r) rows.insert(r);
    pos = comma + 1;
  }
  return std::vector<int>(rows.begin(), rows.end());
}

int RunBatchExport(const std::vector<std::string>& args) {
  State s;
  return RunBatchExport(s, args);
}

int RunBatchExport(State& s, const std::vector<std::string>& args) {
  if (!IsBatchExport(args)) Usage(2);
  const bool all = args[1] == "--export-all";
  std::vector<std::string> positional;
  std::string markList;
  bool haveMark = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--mark" && !all && !haveMark) {
      if (i + 1 >= args.size()) Usage(2);
      markList = args[++i];
      haveMark = true;
      if (markList.empty()) Usage(2);
    } else if (args[i].size() > 2 && args[i].compare(0, 2, "--") == 0) {
      Usage(2);
    } else {
      positional.push_back(args[i]);
    }
  }
  const std::size_t most = all ? 3 : 4;
  if (positional.size() < 2 || positional.size() > most) Usage(2);
  if (positional[0].find('?') != std::string::npos) Usage(0);
  if (positional[0].empty() || positional[1].empty()) Usage(2);
  return all ? ExportAll(s, positional) : ExportOne(s, positional, markList);
}

}  // namespace zox2htm
