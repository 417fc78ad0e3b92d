// What the viewer says on the terminal's status line, below the screen: the
// article on show and its title, the rows on show, the keys, and a note such
// as what the last export wrote or what a search found. The status line is the host's: the screen's 25 rows
// and the saved screens never hold it.
#pragma once

#include <string>

#include "zox2htm/state.h"

namespace zox2htm {

// The status text of the view, code page bytes.
std::string ViewerStatus(const State& s);

// The note after an export: "BEGIN.htm, BEGIN.txt, 2 pictures".
std::string ExportNote(const State& s);

}  // namespace zox2htm
