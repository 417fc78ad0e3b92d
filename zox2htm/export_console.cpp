/*
 * Builds the two consoles; the screen one keeps a reference to the machine, which must outlive it.
 */
#include "zox2htm/export_console.h"

#include "platform/console.h"

namespace zox2htm {

ExportConsole ScreenConsole(pc::Machine& m) {
  ExportConsole c;
  c.WriteLn = [&m](std::string_view line) { m.WriteLn(line); };
  c.Pause = [&m] {
    m.WriteLn(" Stiskni klavesu ...");
    // A special key arrives as 0 and then a second code, which must be read too or it would count
    // as the next key.
    if (m.ReadKey() == 0) m.ReadKey();
  };
  return c;
}

ExportConsole LineConsole() {
  ExportConsole c;
  c.WriteLn = [](std::string_view line) { con::WriteLn(line); };
  c.Pause = [] {};
  return c;
}

}  // namespace zox2htm
