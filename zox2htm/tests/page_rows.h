// The rows an exported page shows, read back from its bytes the way a
// browser shows them (tags, entities and Windows-1250 bytes), and compared
// cell for cell with the rows of the text screen: characters and foreground
// colours. The page tests and the page's fuzz target share it.
#pragma once

#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/codepage.h"
#include "zox2htm/html_template.h"
#include "zox2htm/state.h"

namespace zox2htm::testing {

// One character of a page row: what it shows, its colour, and whether it is
// a button's caption (a link's or a picture's, in colours of their own).
struct PageCell {
  char32_t Ch = 0;
  int Colour = -1;
  bool Caption = false;
};

// One line of the page's preformatted block: its characters, or the
// address of the picture it shows.
struct PageLine {
  std::vector<PageCell> Cells;
  std::optional<std::string> Picture;
};

inline int ColourNumber(std::string_view hex) {
  for (int c = 0; c < 16; ++c)
    if (kColourTable[static_cast<std::size_t>(c)] == hex) return c;
  return -1;
}

inline char32_t Windows1250(uint8_t b) {
  return b < 0x80 ? static_cast<char32_t>(b) : kWindows1250Upper[static_cast<std::size_t>(b - 0x80)];
}

// The body lines of a page: between the header's colour line and the footer.
inline std::vector<PageLine> ReadPageLines(const std::string& page) {
  std::vector<PageLine> lines;
  const std::string start = "        <FONT COLOR=#A8A8A8>\r\n", end = "\r\n        </FONT>\r\n      </PRE>";
  const std::size_t from = page.find(start), to = page.rfind(end);
  if (from == std::string::npos || to == std::string::npos || to + 2 < from + start.size()) return lines;
  const std::string body = page.substr(from + start.size(), to + 2 - from - start.size());
  int colour = 7;
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t stop = body.find("\r\n", at);
    const std::string_view line(body.data() + at, (stop == std::string::npos ? body.size() : stop) - at);
    at = stop == std::string::npos ? body.size() : stop + 2;
    PageLine out;
    bool inLink = false;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '<') {
        const std::size_t close = line.find('>', i);
        const std::string_view tag = line.substr(i, close == std::string_view::npos ? line.size() - i : close + 1 - i);
        i += tag.size();
        if (tag.substr(0, 13) == "<FONT COLOR=#") colour = ColourNumber(tag.substr(13, 6));
        else if (tag.substr(0, 3) == "<A ") inLink = true;
        else if (tag == "</A>") inLink = false;
        else if (tag.substr(0, 10) == "<IMG SRC=\"") out.Picture = std::string(tag.substr(10, tag.find('"', 10) - 10));
        continue;
      }
      char32_t ch = Windows1250(static_cast<uint8_t>(line[i]));
      std::size_t n = 1;
      if (line[i] == '&') {
        const std::size_t semi = line.find(';', i);
        const std::string_view entity = line.substr(i, semi + 1 - i);
        n = entity.size();
        if (entity == "&amp;") ch = '&';
        else if (entity == "&lt;") ch = '<';
        else if (entity == "&gt;") ch = '>';
        else if (entity == "&quot;") ch = '"';
        else if (entity.substr(0, 2) == "&#") ch = static_cast<char32_t>(std::stoul(std::string(entity.substr(2))));
      }
      i += n;
      out.Cells.push_back(PageCell{ch, colour, inLink});
    }
    lines.push_back(std::move(out));
  }
  return lines;
}

// The page's rows from its lines, row 0 first: a row with a picture button
// is its text before the button, an empty line, the picture, the caption
// line and the text after it; a run of marked rows is an empty line and its
// heading picture, whose address is `headingPrefix` + n + ".gif".
inline std::map<int, std::vector<PageCell>> PageRows(const std::vector<PageLine>& lines, const State& s,
                                                     const std::string& headingPrefix) {
  std::map<int, std::vector<PageCell>> rows;
  auto at = [&](std::size_t k) { return k < lines.size() ? lines[k] : PageLine{}; };
  auto empty = [&](std::size_t k) { return k < lines.size() && !lines[k].Picture && lines[k].Cells.empty(); };
  auto heading = [&](std::size_t k) {
    const PageLine l = at(k);
    if (!l.Picture || l.Picture->rfind(headingPrefix, 0) != 0) return false;
    const std::size_t digits = l.Picture->find_first_not_of("0123456789", headingPrefix.size());
    return digits > headingPrefix.size() && digits != std::string::npos && l.Picture->substr(digits) == ".gif";
  };
  int r = 0;
  for (std::size_t i = 0; i < lines.size();) {
    if (s.IsMarked(r) && empty(i) && heading(i + 1)) {
      while (s.IsMarked(r)) ++r;
      i += 2;
      continue;
    }
    std::vector<PageCell> cells = lines[i++].Cells;
    while (empty(i) && at(i + 1).Picture && !heading(i + 1)) {
      for (PageCell c : at(i + 2).Cells) {
        c.Caption = true;
        cells.push_back(c);
      }
      for (const PageCell& c : at(i + 3).Cells) cells.push_back(c);
      i += 4;
    }
    rows[r++] = std::move(cells);
  }
  return rows;
}

// Where the page's rows 1 and on differ from the screen rows in
// s.ScreenBuffer (rows 1 to `lastRow`), marked rows left out: empty when
// every character and every colour of the text is the screen's.
inline std::vector<std::string> PageRowFaults(const std::string& page, const State& s, int lastRow) {
  std::vector<std::string> faults;
  // The heading pictures' addresses: the stem's bytes percent-encoded.
  std::string headingPrefix = kPictureUrlPrefix;
  for (char ch : s.BaseName) {
    const auto b = static_cast<unsigned char>(ch);
    if (std::isalnum(b) || ch == '.' || ch == '_' || ch == '-' || ch == '~') {
      headingPrefix.push_back(ch);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      headingPrefix += {'%', kHex[b >> 4], kHex[b & 15]};
    }
  }
  const std::map<int, std::vector<PageCell>> rows = PageRows(ReadPageLines(page), s, headingPrefix);
  std::set<int> seen;
  for (const auto& [r, cells] : rows) {
    if (r < 1 || s.IsMarked(r)) continue;
    seen.insert(r);
    const std::string where = "row " + std::to_string(r);
    if (r > lastRow) {
      for (const PageCell& c : cells)
        if (c.Ch != ' ') {
          faults.push_back(where + ": the screen has no such row");
          break;
        }
      continue;
    }
    const uint8_t* row = s.Row(r);
    for (int x = 0; x < 80; ++x) {
      const char32_t want = cp::kKamenickyToUnicode[row[x * 2]];
      const std::string cell = where + " column " + std::to_string(x + 1);
      if (static_cast<std::size_t>(x) >= cells.size()) {
        if (want != ' ' && row[x * 2] != 0) faults.push_back(cell + ": not on the page");
        continue;
      }
      const PageCell& c = cells[static_cast<std::size_t>(x)];
      if (c.Ch != want)
        faults.push_back(cell + ": the page shows U+" + std::to_string(c.Ch) + ", the screen U+" +
                         std::to_string(want));
      else if (!c.Caption && c.Colour != (row[x * 2 + 1] & 15))
        faults.push_back(cell + ": colour " + std::to_string(c.Colour) + ", the screen's " +
                         std::to_string(row[x * 2 + 1] & 15));
    }
    if (cells.size() > 80) faults.push_back(where + ": " + std::to_string(cells.size()) + " characters on the page");
  }
  for (int r = 1; r <= lastRow; ++r) {
    if (seen.count(r) || s.IsMarked(r)) continue;
    for (int x = 0; x < 80; ++x)
      if (s.Row(r)[x * 2] != ' ' && s.Row(r)[x * 2] != 0) {
        faults.push_back("row " + std::to_string(r) + ": not on the page");
        break;
      }
  }
  return faults;
}

}  // namespace zox2htm::testing
