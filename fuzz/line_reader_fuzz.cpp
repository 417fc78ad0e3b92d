// The text line reader on arbitrary bytes: every line it returns is at most
// the cut length and holds no LF, and the reader ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/zoxel_line_reader_fuzz_" + std::to_string(::getpid()) + ".txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  rt::TextReader reader;
  reader.Open(path);
  std::string line;
  std::size_t lines = 0, bytes = 0;
  while (reader.ReadLine(line)) {
    if (line.size() > reader.maxLine || line.find('\n') != std::string::npos) std::abort();
    bytes += line.size();
    if (++lines > size + 1 || bytes > size) std::abort();
  }
  if (!reader.Eof()) std::abort();
  reader.Close();
  return 0;
}
