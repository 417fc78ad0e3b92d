// The text of colopt --help: the program's banner and usage line first, then
// what it does, the files and the exit codes.
#pragma once

#include <string_view>

namespace colopt {

inline constexpr std::string_view kCommandLineHelp =
    "Zoxel Ansi Optimizer v.1.00 - rebuilt for the Zoxel tool set\n"
    "COLOPT.EXE file.00x\n"
    "\n"
    "Removes the colour codes of an article source file that change nothing on\n"
    "the screen and rewrites the file in place (there is no backup).\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "\n"
    "Files: reads and rewrites file.00x. The optimized text goes to a temporary\n"
    "file of its own (.zoxel-XXXXXX) beside it, which then replaces it with\n"
    "the same permissions; a failed run leaves the file as it was. A file longer\n"
    "than 65535 bytes brings a question first, answered with one key on a\n"
    "terminal or a line from a pipe (\"y\" or \"Y\" goes on).\n"
    "\n"
    "Exit codes: 0 done, or the question not answered Y; 1 the optimized text could\n"
    "not be written (\"Error writing data.\"); 2 no file named, an unknown option, or\n"
    "not enough memory;\n"
    "N run-time error N (2 file not found, 3 path not found, 5 access denied,\n"
    "100 read error, 101 disk write error).\n";

}  // namespace colopt
