// ParseArticle on arbitrary source texts. The input's first line is the id
// to look for, so the fuzzer can reach the article body; the whole input is
// the source text. Every end must be one of the renderer's own: a rendered
// article, a foreseen stop, or run-time error 106.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/runtime.h"
#include "zox2htm/article.h"
#include "zox2htm/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t eol = text.find_first_of("\r\n");
  std::string id = text.substr(0, std::min<std::size_t>(eol == std::string::npos ? text.size() : eol, 255));

  const std::string path = fuzz::WriteScratch("parse_article_fuzz", data, size);
  if (path.empty()) return 0;

  zox2htm::State s;
  try {
    zox2htm::ParseArticle(s, path, id);
    fuzz::Check(s.ScreenBuffer.size() == 32000 && s.MaxTop <= 175, "screen buffer or last top row");
    for (const zox2htm::ButtonRecord& b : s.ButtonTable)
      fuzz::Check(b.Row <= 200 && b.Column >= 1 && b.Column <= 80 && b.Caption.size() <= 80 && b.Target.size() <= 80,
                  "a button outside the screen buffer");
  } catch (const rt::Halt& h) {
    fuzz::Check(h.Code == 1, "a halt other than exit Code 1");
  } catch (const rt::RuntimeError& e) { fuzz::Check(e.Code == rt::kInvalidNumeric, "a run-time error other than 106"); }
  return 0;
}
