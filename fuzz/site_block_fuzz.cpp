// The web edition's screen block on arbitrary cells and buttons: the first
// bytes give the number of rows and up to four buttons (row, column, width,
// a link or a back step), the rest are the cells. The block may hold only
// its own tags, properly nested; with the tags taken out and the character
// references read, it is every cell's character, 80 a row, row after row,
// less the blanks on black at a row's end that are in no link.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/codepage.h"
#include "fuzz/fuzz_support.h"
#include "zox2htm/site.h"

namespace {

using fuzz::Check;

// The text of `block` with its tags checked and taken out and "&...;" read.
std::string Text(std::string_view block) {
  std::string out;
  std::vector<std::string_view> open;
  std::size_t i = 0;
  while (i < block.size()) {
    const char c = block[i];
    if (c == '<') {
      const std::size_t end = block.find('>', i);
      Check(end != std::string_view::npos, "a tag without its end");
      std::string_view tag = block.substr(i + 1, end - i - 1);
      Check(tag.find('<') == std::string_view::npos, "a tag holding another");
      Check(std::count(tag.begin(), tag.end(), '"') % 2 == 0, "a tag with an odd quote");
      if (tag.starts_with('/')) {
        Check(!open.empty() && open.back() == tag.substr(1), "tags not nested");
        open.pop_back();
      } else {
        const std::string_view name = tag.substr(0, tag.find(' '));
        Check(name == "div" || name == "pre" || name == "span" || name == "a", "a tag not of the block's own");
        open.push_back(name);
      }
      i = end + 1;
    } else if (c == '&') {
      const std::size_t end = block.find(';', i);
      Check(end != std::string_view::npos, "a reference without its end");
      const std::string_view ref = block.substr(i, end - i + 1);
      Check(ref == "&amp;" || ref == "&lt;" || ref == "&gt;" || ref == "&quot;", "an unknown reference");
      out += ref == "&amp;" ? '&' : ref == "&lt;" ? '<' : ref == "&gt;" ? '>' : '"';
      i = end + 1;
    } else {
      Check(c != '>' && c != '"', "a bare > or \" in the text");
      out += c;
      ++i;
    }
  }
  Check(open.empty(), "a tag left open");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 17) return 0;
  const int rows = 1 + data[0] % 3;
  std::vector<zox2htm::ButtonRecord> buttons;
  std::vector<std::optional<zox2htm::CellLink>> links;
  for (int b = 0; b < 4; ++b) {
    const uint8_t* p = data + 1 + b * 4;
    buttons.push_back({static_cast<uint16_t>(p[0] % 5), static_cast<uint16_t>(p[1] % 90),
                       static_cast<uint16_t>(p[2] % 90), "c", "t"});
    if (p[3] & 1) links.push_back(zox2htm::CellLink{p[3] & 2 ? "a&b\".html" : "x.html", (p[3] >> 2) & 3});
    else links.push_back(std::nullopt);
  }
  std::vector<uint8_t> cells(static_cast<std::size_t>(rows) * 160, 0);
  for (std::size_t i = 17; i < size && i - 17 < cells.size(); ++i) cells[i - 17] = data[i];

  std::array<bool, 256> used{};
  const std::string block = zox2htm::ScreenBlock(cells, rows, buttons, links, used);
  auto inLink = [&](int r, int c) {
    for (std::size_t b = 0; b < buttons.size(); ++b)
      if (links[b] && buttons[b].Row == r + 1 && c + 1 >= buttons[b].Column &&
          c + 1 < buttons[b].Column + buttons[b].Width)
        return true;
    return false;
  };
  std::string want = "\n";  // the line break the parser drops after <pre>
  for (int r = 0; r < rows; ++r) {
    auto at = [r](int c) { return static_cast<std::size_t>(r) * 160 + static_cast<std::size_t>(c) * 2; };
    int width = 80;
    while (width > 0 && !inLink(r, width - 1) && !(cells[at(width - 1) + 1] & 0x70) &&
           (cp::kKamenickyToUnicode[cells[at(width - 1)]] == U' ' ||
            cp::kKamenickyToUnicode[cells[at(width - 1)]] == U'\u00a0'))
      --width;
    for (int c = 0; c < width; ++c) {
      cp::AppendUtf8(want, cp::kKamenickyToUnicode[cells[at(c)]]);
      Check(used[cells[at(c) + 1]], "an attribute written but not marked used");
    }
    want += '\n';
  }
  want += '\n';  // after the block's end
  Check(Text(block) == want, "the block's text is not the cells' characters");
  return 0;
}
