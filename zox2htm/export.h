// The export of the article on show: the text dump, the heading pictures, the
// HTML page and the pictures its buttons name, with the export's console
// lines, and the file names they all share.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/pc.h"
#include "zox2htm/state.h"

namespace zox2htm {

// Where the export's console lines go: the text screen of the viewer's PC,
// or the line console of a run without the viewer.
struct ExportConsole {
  std::function<void(std::string_view)> WriteLn;  // one line, code page bytes
  // Lets the reader see what was written before the view comes back; does
  // nothing where the lines stay visible anyway.
  std::function<void()> Pause;
};
ExportConsole ScreenConsole(pc::Machine& m);  // at the cursor in attribute 7
ExportConsole LineConsole();                  // con::WriteLn, no pause

// Steps 5 to 7 of the export. Each runs only when it is set; the units that
// write the heading pictures, the page and the ripped pictures plug their
// functions in through DefaultExportSteps() in export.cpp.
struct ExportSteps {
  void (*GenerateHeadingPictures)(State&, ExportConsole&) = nullptr;  // writes its own lines
  void (*WriteHtmlPage)(State&) = nullptr;
  void (*RipPictures)(State&, ExportConsole&) = nullptr;  // writes its own lines
};
const ExportSteps& DefaultExportSteps();

// The stem of an export's file names: the id without its "$", and of more
// than six characters the first five and the last one ("$ABCDEFG" gives
// ABCDEG).
std::string BaseName(std::string_view currentId);

// Why `name` cannot be used as the name of a file in the current directory
// (empty, "..", or holding "/" or "\"), as a phrase of a message; empty when
// it can be used.
std::string UnsafeNameReason(std::string_view name);

// Writes s.BaseName + ".txt": the character bytes of rows 1 to MaxTop + 24,
// one line each with CR LF, byte 0 as a blank and the apostrophe as "`".
void WriteTextDump(const State& s);

// Steps 3 to 7 of the export: BaseName, the text dump and the steps plugged
// in, with their console lines. Writes nothing and returns false, after a
// line saying why, when BaseName is no usable file name.
bool ExportFiles(State& s, ExportConsole& console, const ExportSteps& steps = DefaultExportSteps());

// The whole export as the space bar runs it: mode 3 with the console on the
// text screen, ExportFiles, then back to the same view with the marks kept.
void ExportArticle(State& s, pc::Machine& m, const ExportSteps& steps = DefaultExportSteps());

}  // namespace zox2htm
