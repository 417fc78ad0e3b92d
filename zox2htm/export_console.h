// Where the export's console lines go: the text screen of the viewer's PC,
// or the line console of a run without the viewer.
#pragma once

#include <functional>
#include <string_view>

#include "platform/pc.h"

namespace zox2htm {

struct ExportConsole {
  std::function<void(std::string_view)> WriteLn;  // one line, code page bytes
  // Lets the reader see what was written before the view comes back; does
  // nothing where the lines stay visible anyway.
  std::function<void()> Pause;
};
ExportConsole ScreenConsole(pc::Machine& m);  // at the cursor in attribute 7
ExportConsole LineConsole();                  // con::WriteLn, no pause

}  // namespace zox2htm
