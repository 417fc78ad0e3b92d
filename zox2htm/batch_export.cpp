/*
 * Runs the export from the command line, for one article or for all that buttons lead to.
 * RunBatchExport sorts the arguments and hands them to ExportOne or ExportAll; both set up the
 * State with StartUp, parse an article into it and call ExportFiles with a console that does not
 * pause. ExportAll walks the buttons before it exports, because the file stems must be settled
 * over the whole list of ids. The walk and the exports share one State, so each article is parsed
 * again when its turn comes.
 */
#include "zox2htm/batch_export.h"

#include <set>
#include <unordered_set>

#include "platform/runtime.h"
#include "zox2htm/article.h"
#include "zox2htm/export.h"
#include "zox2htm/marks.h"
#include "zox2htm/zox2htm.h"

namespace zox2htm {

namespace {

void Usage(int code) { rt::Stop(code, BatchUsageText()); }

// A folder given without its trailing "/" gets one.
std::string PictureFolder(const std::string& path) {
  // An empty path stays empty and means the current folder; adding "/" to it would name the root.
  // "gif" becomes "gif/".
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

int ExportOne(State& s, const std::vector<std::string>& positional, const std::string& markList) {
  // Arguments left out at the end become empty strings.
  auto arg = [&positional](std::size_t k) { return k < positional.size() ? positional[k] : std::string(); };
  StartUp(s, arg(0), arg(1), arg(2), PictureFolder(arg(3)));
  // The parse comes before the marking because the check of the rows needs this article's MaxTop.
  ParseArticle(s, s.SourceName, s.CurrentId);
  s.Top = 0;
  if (!markList.empty()) {
    std::optional<std::vector<int>> rows = ParseRowList(markList);
    if (!rows) rt::Stop(2, " \xFE Chyba: spatny seznam radku \"" + markList + "\" (napr. 1-3,7) !");
    const int last = s.MaxTop + kViewRows;  // the lowest row the viewer can show
    for (int r : *rows) {
      // The rows come in increasing order, so some may be marked before a bad one is met; that
      // does no harm, as the run stops before any file is written.
      if (r > last)
        rt::Stop(2, " \xFE Chyba: radek " + std::to_string(r) + " neni v clanku " + s.CurrentId + " (radky 1 az " +
                        std::to_string(last) + ") !");
      MarkRow(s, r);
    }
  }
  ExportConsole console = LineConsole();
  if (!ExportFiles(s, console)) return 1;
  return s.PicturesSkipped ? 1 : 0;
}

// The articles a reader reaches from "$BEGIN" by following every button in
// turn, depth first, each once, with the caption that first led to it.
struct WalkStep {
  std::string Id, Title;
};

// Follows the buttons with a stack of its own instead of recursion. If $BEGIN has buttons to A and
// B, and A has one to C, the order is $BEGIN, $A, $C, $B. A button back to an article already met
// is passed over, so loops end. Sets `failed` when a button names a missing article, but goes on
// with the others.
std::vector<WalkStep> WalkArticles(State& s, ExportConsole& console, bool& failed) {
  std::vector<WalkStep> order;
  std::unordered_set<std::string> visited;
  struct Frame {
    std::vector<ButtonRecord> Buttons;
    std::size_t Next = 0;
  };
  std::vector<Frame> stack;
  auto visit = [&](const std::string& id, const std::string& title) {
    visited.insert(id);
    order.push_back({id, title});
    ParseArticle(s, s.SourceName, id);
    // The frame takes a copy of the buttons, since the next ParseArticle replaces s.ButtonTable.
    stack.push_back({s.ButtonTable, 0});
  };
  visit("$BEGIN", "");
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.Next == f.Buttons.size()) {
      stack.pop_back();
      continue;
    }
    // A copy, because visit adds to the stack and may move the frames; f must not be used after
    // that call either.
    const ButtonRecord b = f.Buttons[f.Next++];
    if (!b.Target.empty() && b.Target[0] == '|') continue;  // a back step
    // Buttons name their target without the "$" that starts the ids in the index.
    const std::string id = "$" + b.Target;
    // The id is noted before it is looked up, so a missing article that several buttons name is
    // reported once.
    if (!visited.insert(id).second) continue;
    if (!s.Index.Find(id)) {
      console.WriteLn(MissingArticleMessage(id));
      failed = true;
      continue;
    }
    // A picture, animation or file section is no page of its own; its
    // pictures are ripped by the articles that name them.
    if (!s.Index.IsArticle(id)) continue;
    visited.erase(id);
    visit(id, b.Caption);
  }
  return order;
}

int ExportAll(State& s, const std::vector<std::string>& positional) {
  auto arg = [&positional](std::size_t k) { return k < positional.size() ? positional[k] : std::string(); };
  StartUp(s, arg(0), arg(1), "$BEGIN", PictureFolder(arg(2)));
  ExportConsole console = LineConsole();
  // A folder that cannot be made stops the run before any article is written.
  if (!MakePictureFolder(s, console)) return 1;
  bool failed = false;

  // Every article is found, and every stem settled, before anything is written.
  const std::vector<WalkStep> order = WalkArticles(s, console, failed);
  std::vector<std::string> ids;
  for (const WalkStep& step : order) ids.push_back(step.Id);
  // Stems are shortened ids, so two can clash: $HARDWARE and $HARDWIRE both shorten to HARDWE, and
  // without distinct stems the later export would replace the files of the earlier one.
  s.Stems = StemTable::Unique(ids);
  for (const auto& [id, stem] : s.Stems.Renamed())
    console.WriteLn(" \xFE Pozor: " + id + " by mel stejne jmeno souboru " + IdStem(id) +
                    " jako clanek pred nim, dostane " + stem + " !");

  // One article as a reader reaches it: the caption followed is its title,
  // its marks are cleared, it is shown from the top and exported.
  for (const WalkStep& step : order) {
    s.CurrentId = step.Id;
    s.Title = step.Title;
    // Marks are kept by row number, so one left in s would turn the same row of this article into
    // a heading picture.
    ClearMarks(s);
    ParseArticle(s, s.SourceName, step.Id);
    s.Top = 0;
    console.WriteLn(" \xFE Clanek " + step.Id);
    // An article that cannot be exported is remembered for the exit code, and the rest are still
    // tried.
    if (!ExportFiles(s, console)) failed = true;
  }
  return failed || s.PicturesSkipped ? 1 : 0;
}

}  // namespace

std::string BatchUsageText() {
  return Banner() +
         "\n"
         " Usage: zox2htm --export [--mark ROWS] <zoxelX.txt> <zoxelX.dat> [$Id] [pictures_path]\n"
         "        zox2htm --export-all <zoxelX.txt> <zoxelX.dat> [pictures_path]\n"
         " ROWS: rows marked as the heading, e.g. 1-3,7";
}

bool IsBatchExport(const std::vector<std::string>& args) {
  return args.size() > 1 && (args[1] == "--export" || args[1] == "--export-all");
}

// For "1-3,7" the first item gives 1 to 3 and the second, having no dash, 7 to 7. The set sorts
// the rows and drops repeats, so "7,1-3,2" gives 1, 2, 3, 7. A backward range such as "3-1" makes
// the whole list malformed.
std::optional<std::vector<int>> ParseRowList(std::string_view list) {
  std::set<int> rows;
  auto number = [](std::string_view t) -> std::optional<int> {
    // Three digits at most keep v below 1000, so it cannot overflow.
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
  // The test is <= so that the empty item after a trailing comma, or of an empty list, is still
  // looked at and refused.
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
      // The next argument is taken as the list whatever it looks like, even if it begins with
      // "--".
      markList = args[++i];
      haveMark = true;
      if (markList.empty()) Usage(2);
    } else if (args[i].size() > 2 && args[i].compare(0, 2, "--") == 0) {
      // A second --mark, or one with --export-all, ends here like an unknown option. A lone "-" is
      // too short for this test and stays positional, as the data file of an issue without
      // pictures.
      Usage(2);
    } else {
      positional.push_back(args[i]);
    }
  }
  const std::size_t most = all ? 3 : 4;
  // The count is checked first because the lines below read the first two arguments.
  if (positional.size() < 2 || positional.size() > most) Usage(2);
  if (positional[0].find('?') != std::string::npos) Usage(0);
  if (positional[0].empty() || positional[1].empty()) Usage(2);
  return all ? ExportAll(s, positional) : ExportOne(s, positional, markList);
}

}  // namespace zox2htm
