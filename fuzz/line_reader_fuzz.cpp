// The text line reader on arbitrary bytes: every line it returns is at most
// the cut length and holds no LF, and the reader ends.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteScratch("zoxel_line_reader_fuzz", data, size);
  if (path.empty()) return 0;

  rt::TextReader reader;
  reader.Open(path);
  std::string line;
  std::size_t lines = 0, bytes = 0;
  while (reader.ReadLine(line)) {
    fuzz::Check(line.size() <= reader.MaxLine && line.find('\n') == std::string::npos, "a line too long or with LF");
    bytes += line.size();
    fuzz::Check(++lines <= size + 1 && bytes <= size, "more lines or bytes than the file holds");
  }
  fuzz::Check(reader.Eof(), "no end after the last line");
  reader.Close();
  return 0;
}
