// The script reader on arbitrary text: it returns events or throws a
// ScriptError naming a line of the text, nothing else.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/scripted_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  try {
    for (const pc::ScriptEvent& e : pc::ParseScript(text)) {
      fuzz::Check(e.line >= 1 && e.line <= lines, "an event's line outside the script");
      fuzz::Check(e.kind != pc::ScriptEvent::Move || (e.x >= 0 && e.x <= 79 && e.y >= 0 && e.y <= 49),
                  "a move off the screen");
      fuzz::Check(e.kind != pc::ScriptEvent::Wait || e.ms >= 0, "a wait of negative time");
    }
  } catch (const pc::ScriptError& err) {
    fuzz::Check(err.line >= 1 && err.line <= lines, "an error's line outside the script");
  }
  return 0;
}
