// The HTML page writer on arbitrary source text: every line converted alone,
// then the whole page of an article made of the input, with marks taken from
// its first bytes. Nothing may crash; the page colour stays a text colour;
// article text never opens a tag of its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/output_set.h"
#include "platform/runtime.h"
#include "zox2htm/html_page.h"
#include "zox2htm/state.h"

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
    zox2htm::PageLines lines = zox2htm::ConvertPageLine(colour, text.substr(start, end - start));
    Check(colour < 16, "page colour beyond 15");
    for (const std::string& l : lines.lines) Check(OnlyOwnTags(l), "unescaped < in the text");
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
    // the id line as the file's last line: the article is not there
  }
  Check(s.PageColour < 16, "page colour beyond 15");
  return 0;
}
