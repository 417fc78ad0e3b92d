// ParseArticle on arbitrary source texts. The input's first line is the id
// to look for, so the fuzzer can reach the article body; the whole input is
// the source text. Every end must be one of the renderer's own: a rendered
// article, a foreseen stop, or run-time error 106.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/runtime.h"
#include "zox2htm/article.h"
#include "zox2htm/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/parse_article_fuzz." + std::to_string(::getpid()) + ".txt";
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t eol = text.find_first_of("\r\n");
  std::string id = text.substr(0, std::min<std::size_t>(eol == std::string::npos ? text.size() : eol, 255));

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);

  zox2htm::State s;
  try {
    zox2htm::ParseArticle(s, path, id);
    if (s.ScreenBuffer.size() != 32000 || s.MaxTop > 175) std::abort();
    for (const zox2htm::ButtonRecord& b : s.ButtonTable)
      if (b.Row > 200 || b.Column < 1 || b.Column > 80 || b.Caption.size() > 80 || b.Target.size() > 80) std::abort();
  } catch (const rt::Halt& h) {
    if (h.code != 1) std::abort();
  } catch (const rt::RuntimeError& e) {
    if (e.code != rt::kInvalidNumeric) std::abort();
  }
  return 0;
}
