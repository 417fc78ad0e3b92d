// The export of the article on show: the text dump, the heading pictures, the
// HTML page and the pictures its buttons name, with the export's console
// lines, and the file names they all share.
#pragma once

#include "platform/output_set.h"
#include "platform/pc.h"
#include "zox2htm/export_console.h"
#include "zox2htm/page_names.h"
#include "zox2htm/state.h"

namespace zox2htm {

// Writes s.BaseName + ".txt": the character bytes of rows 1 to MaxTop + 24,
// one line each with CR LF, byte 0 as a blank and the apostrophe as "`".
// The first form commits the file on its own, the second adds it to `files`.
void WriteTextDump(const State& s);
void WriteTextDump(const State& s, rt::OutputSet& files);

// Makes the folder that s.PictureOutputPath names (its part up to the last
// "/") when it is missing, with a console line saying so. When it cannot be
// made (or the name is no folder), a line names it and the reason, the
// console pauses, and false: the export writes nothing.
bool MakePictureFolder(const State& s, ExportConsole& console);

// Steps 3 to 7 of the export: BaseName (the stem s.Stems gives the article),
// the text dump, the heading pictures, the page and the ripped pictures,
// with their console lines, all written as one output set: they replace the
// earlier files together once every one is complete, and a failure leaves
// the earlier files as they were. When a picture was skipped, the console pauses
// so that the reader sees why. Writes nothing and returns false, after a
// line saying why, when BaseName is no usable file name.
bool ExportFiles(State& s, ExportConsole& console);

// The whole export as the space bar runs it: mode 3 with the console on the
// text screen, ExportFiles, then s.Top and the mouse as they were, for the
// viewer to show the same view again with the marks kept.
void ExportArticle(State& s, pc::Machine& m);

}  // namespace zox2htm
