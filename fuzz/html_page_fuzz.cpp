// The HTML page writer on arbitrary source text: every line converted alone,
// then the whole page of an article made of the input, with marks taken from
// its first bytes. Nothing may crash; the page colour stays a text colour;
// article text never opens a tag of its own; and where the renderer can show
// the article, every row of its page is the screen's row.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/output_set.h"
#include "platform/runtime.h"
#include "zox2htm/article.h"
#include "zox2htm/html_page.h"
#include "zox2htm/state.h"
#include "zox2htm/tests/page_rows.h"

namespace {

using fuzz::Check;

// The page's own tags; anything else starting with "<" came from the text.
bool OnlyOwnTags(std::string_view line) {
  static const std::string_view kTags[] = {"<CENTER>", "</CENTER>", "<IMG SRC=\"", "<FONT COLOR=#", "</FONT>"};
  for (std::size_t i = line.find('<'); i != std::string_view::npos; i = line.find('<', i + 1)) {
    bool known = false;
    for (std::string_view t : kTags) known = known || line.substr(i, t.size()) == t;
    if (!known) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every file in the scratch folder; the working folder stays as it is.
  const std::string& dir = fuzz::ScratchFolder("zoxel_html_page_fuzz");
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  uint16_t colour = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    try {
      zox2htm::PageLines lines = zox2htm::ConvertPageLine(colour, text.substr(start, end - start));
      for (const std::string& l : lines.Lines) Check(OnlyOwnTags(l), "unescaped < in the text");
    } catch (const rt::Halt&) {
      // a button the screen cannot draw stops the page as it stops the renderer
    }
    Check(colour < 16, "page colour beyond 15");
    start = end + 1;
  }

  zox2htm::State s;
  s.SourceName = dir + "/src.txt";
  s.CurrentId = "$A";
  s.BaseName = dir + "/A";
  for (std::size_t i = 0; i < size && i < 8; ++i)
    if (data[i] & 1) s.MarkTable[1 + (data[i] >> 1) % zox2htm::kBufferRows].Marked = 1;
  {
    FILE* f = std::fopen(s.SourceName.c_str(), "wb");
    if (!f) return 0;
    std::fwrite("$A\r\n", 1, 4, f);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  try {
    rt::OutputSet files;  // never committed: the page goes with the set
    zox2htm::WriteHtmlPage(s, files);
  } catch (const rt::Halt&) {
    // the id line as the file's last line, or a button the screen cannot draw
  }
  Check(s.PageColour < 16, "page colour beyond 15");

  // An article the renderer can show: its page shows the same rows.
  try {
    zox2htm::ParseArticle(s, s.SourceName, s.CurrentId);
  } catch (const rt::Halt&) { return 0; } catch (const rt::RuntimeError&) {
    return 0;  // "$EXPBIN" without its numbers
  }
  zox2htm::WriteHtmlPage(s);
  std::string page;
  {
    FILE* f = std::fopen((s.BaseName + ".htm").c_str(), "rb");
    Check(f != nullptr, "the page was written");
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) page.append(buf, n);
    std::fclose(f);
  }
  const int lastRow = std::min<int>(s.MaxTop + zox2htm::kViewRows - 1, zox2htm::kBufferRows);
  Check(zox2htm::testing::PageRowFaults(page, s, lastRow).empty(), "the page's rows are the screen's");
  return 0;
}
