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
      fuzz::Check(e.Line >= 1 && e.Line <= lines, "an event's line outside the script");
      fuzz::Check(e.Kind != pc::ScriptEvent::Move || (e.X >= 0 && e.X <= 79 && e.Y >= 0 && e.Y <= 49),
                  "a move off the screen");
      fuzz::Check(e.Kind != pc::ScriptEvent::Wait || e.Ms >= 0, "a wait of negative time");
    }
  } catch (const pc::ScriptError& err) {
    fuzz::Check(err.Line >= 1 && err.Line <= lines, "an error's line outside the script");
  }
  return 0;
}
