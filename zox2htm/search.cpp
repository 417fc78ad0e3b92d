#include "zox2htm/search.h"

#include <algorithm>

#include "common/fold.h"
#include "platform/runtime.h"
#include "zox2htm/article.h"

namespace zox2htm {

namespace {

constexpr int kColumnsPerRow = kRowBytes / 2;

// The rows a reader can scroll to: rows 1 to the scroll limit plus a screen.
int ShownRows(const State& s) { return std::min(static_cast<int>(s.MaxTop) + kViewRows, kBufferRows); }

uint8_t FoldedCell(const uint8_t* row, int column) {
  const uint8_t ch = row[column * 2];
  return fold::Byte(ch == 0 ? ' ' : ch);  // byte 0 shows as a blank
}

// Every hit of an article rendered into `r`, in reading order.
std::vector<SearchHit> HitsOf(const State& r, const std::string& id, std::string_view folded) {
  std::vector<SearchHit> hits;
  for (int row = 1; row <= ShownRows(r); ++row) {
    for (int c = FindInRow(r.Row(row), folded, 0, true); c >= 0; c = FindInRow(r.Row(row), folded, c + 1, true))
      hits.push_back(SearchHit{id, row, c, static_cast<int>(folded.size())});
  }
  return hits;
}

// The article's rows as the viewer shows them; false when it cannot be shown.
bool Render(State& scratch, const State& s, const std::string& id) {
  if (id == s.CurrentId) {
    scratch.ScreenBuffer = s.ScreenBuffer;
    scratch.MaxTop = s.MaxTop;
    return true;
  }
  try {
    ParseArticle(scratch, s.SourceName, id);
    return true;
  } catch (const rt::Halt&) { return false; } catch (const rt::RuntimeError&) {
    return false;
  }
}

bool Before(const SearchHit& a, const SearchHit& b) { return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column; }

}  // namespace

int FindInRow(const uint8_t* row, std::string_view foldedWords, int from, bool forward) {
  const int n = static_cast<int>(foldedWords.size());
  if (n == 0 || n > kColumnsPerRow) return -1;
  auto at = [&](int c) {
    for (int k = 0; k < n; ++k)
      if (FoldedCell(row, c + k) != static_cast<uint8_t>(foldedWords[static_cast<std::size_t>(k)])) return false;
    return true;
  };
  if (forward) {
    for (int c = std::max(from, 0); c + n <= kColumnsPerRow; ++c)
      if (at(c)) return c;
  } else {
    for (int c = std::min(from - 1, kColumnsPerRow - n); c >= 0; --c)
      if (at(c)) return c;
  }
  return -1;
}

std::optional<SearchHit> FindWords(const State& s, std::string_view words, const SearchHit& from, bool forward) {
  const std::string folded = fold::Bytes(words);
  if (folded.empty()) return std::nullopt;
  // The articles in the order of the source text, each once.
  std::vector<std::string> ids;
  for (const SourceIndex::Section& sec : s.Index.Sections())
    if (sec.Kind == SectionKind::Article && std::find(ids.begin(), ids.end(), sec.Id) == ids.end())
      ids.push_back(sec.Id);
  const std::string startId = from.ArticleId.empty() ? s.CurrentId : from.ArticleId;
  auto start = std::find(ids.begin(), ids.end(), startId);
  if (start == ids.end()) {
    ids.insert(ids.begin(), startId);
    start = ids.begin();
  }
  const std::size_t first = static_cast<std::size_t>(start - ids.begin()), count = ids.size();
  // Before the first hit of the article a search that starts afresh begins.
  const SearchHit origin = from.ArticleId.empty() ? SearchHit{startId, forward ? 0 : kBufferRows + 1, 0, 0} : from;

  State scratch;
  scratch.SourceName = s.SourceName;
  scratch.Index = s.Index;
  // Round the issue, and into the first article once more for the hits on
  // the other side of where the search began.
  for (std::size_t step = 0; step <= count; ++step) {
    const std::size_t k = forward ? (first + step) % count : (first + count - step % count) % count;
    const std::string& id = ids[k];
    if (!Render(scratch, s, id)) continue;
    const std::vector<SearchHit> hits = HitsOf(scratch, id, folded);
    if (hits.empty()) continue;
    const bool own = step == 0;  // only the hits past `origin` count there
    if (forward) {
      for (const SearchHit& h : hits)
        if (!own || Before(origin, h)) return h;
    } else {
      for (auto h = hits.rbegin(); h != hits.rend(); ++h)
        if (!own || Before(*h, origin)) return *h;
    }
  }
  return std::nullopt;
}

}  // namespace zox2htm
