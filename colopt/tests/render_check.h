// The promise colopt keeps, checked through zox2htm's renderer: every article
// of the optimized text shows what it showed before. Used by the tests and by
// the fuzz target; it needs no test framework.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/runtime.h"
#include "zox2htm/article.h"
#include "zox2htm/state.h"

namespace colopt::check {

// One article as the renderer leaves it, or how the renderer stopped.
struct Rendering {
  std::string Failure;  // empty when the article was rendered
  std::vector<uint8_t> Screen;
  std::vector<zox2htm::ButtonRecord> Buttons;
  int MaxTop = 0;
};

inline Rendering Render(const std::string& file, const std::string& id) {
  Rendering r;
  zox2htm::State s;
  try {
    zox2htm::ParseArticle(s, file, id);
    r.Screen = s.ScreenBuffer;
    r.Buttons = s.ButtonTable;
    r.MaxTop = s.MaxTop;
  } catch (const rt::Halt& h) {
    r.Failure = "stop " + std::to_string(h.Code) + ": " + h.Message;
  } catch (const rt::RuntimeError& e) { r.Failure = "run-time error " + std::to_string(e.Code); }
  return r;
}

// The lines of a file as the renderer reads them.
inline std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  rt::TextReader reader;
  if (!reader.TryOpen(file)) return lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  reader.Close();
  return lines;
}

// Every line that begins with "$" can be asked for as an article (directive
// lines too, by a button that names one), once each.
inline std::vector<std::string> ArticleIds(const std::vector<std::string>& lines) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const std::string& l : lines)
    if (!l.empty() && l[0] == '$' && seen.insert(l).second) ids.push_back(l);
  return ids;
}

// What a reader sees of two renderings differs: a cell's character; its
// background, except under a full block that does not blink; its foreground
// and blink, except on a blank. Also the buttons, the scroll limit and the way
// the renderer stops. Empty when they look the same.
inline std::string Difference(const Rendering& a, const Rendering& b) {
  if (a.Failure != b.Failure) return "ends \"" + a.Failure + "\" before, \"" + b.Failure + "\" after";
  if (!a.Failure.empty()) return {};
  if (a.MaxTop != b.MaxTop)
    return "scroll limit " + std::to_string(a.MaxTop) + " before, " + std::to_string(b.MaxTop) + " after";
  for (std::size_t k = 0; k + 1 < a.Screen.size(); k += 2) {
    const uint8_t ch = a.Screen[k], at = a.Screen[k + 1], ch2 = b.Screen[k], at2 = b.Screen[k + 1];
    const bool blank = ch == 0x20, steadyBlock = ch == 0xDB && !(at & 0x80);
    const bool same =
        ch == ch2 && (blank || (at & 0x8F) == (at2 & 0x8F)) && (steadyBlock || (at & 0x70) == (at2 & 0x70));
    if (!same) {
      char where[160];
      std::snprintf(where, sizeof where, "row %zu column %zu: char %02X attr %02X before, char %02X attr %02X after",
                    k / 160 + 1, k % 160 / 2 + 1, ch, at, ch2, at2);
      return where;
    }
  }
  if (a.Buttons.size() != b.Buttons.size()) return "button count differs";
  for (std::size_t k = 0; k < a.Buttons.size(); ++k) {
    const zox2htm::ButtonRecord &x = a.Buttons[k], &y = b.Buttons[k];
    if (x.Row != y.Row || x.Column != y.Column || x.Width != y.Width || x.Caption != y.Caption || x.Target != y.Target)
      return "button " + std::to_string(k + 1) + " differs";
  }
  return {};
}

inline void WriteBytes(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// Checks the optimized text `after` against `before`: it is not longer, has
// the same lines, every line that begins with "$" unchanged, and every article
// looks the same. The two texts are written to the files named. At most
// `maxIds` articles are rendered. Empty when all holds, else the first fault.
inline std::string Compare(const std::string& before, const std::string& after, const std::string& beforeFile,
                           const std::string& afterFile, std::size_t maxIds = SIZE_MAX) {
  if (after.size() > before.size())
    return "the text grew from " + std::to_string(before.size()) + " to " + std::to_string(after.size());
  WriteBytes(beforeFile, before);
  WriteBytes(afterFile, after);
  const std::vector<std::string> a = Lines(beforeFile), b = Lines(afterFile);
  if (a.size() != b.size())
    return "line count " + std::to_string(a.size()) + " before, " + std::to_string(b.size()) + " after";
  for (std::size_t k = 0; k < a.size(); ++k) {
    const bool dollar = !a[k].empty() && a[k][0] == '$';
    if (dollar != (!b[k].empty() && b[k][0] == '$') || (dollar && a[k] != b[k]))
      return "line " + std::to_string(k + 1) + " \"" + a[k] + "\" became \"" + b[k] + "\"";
  }
  std::size_t n = 0;
  for (const std::string& id : ArticleIds(a)) {
    if (n++ == maxIds) break;
    std::string d = Difference(Render(beforeFile, id), Render(afterFile, id));
    if (!d.empty()) return "article " + id + ": " + d;
  }
  return {};
}

}  // namespace colopt::check
