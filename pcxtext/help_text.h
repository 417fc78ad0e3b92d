// The text of pcxtext --help: the program's banner and its parameter message
// first (in UTF-8), then the options we added, the files and the exit codes.
#pragma once

#include <string_view>

namespace pcxtext {

inline constexpr std::string_view kCommandLineHelp =
    "PCX to text-mode art 1.0  \u00B7\u2219\u00B7  (c) 2026 Zoxel tools team\n"
    "\n"
    "ERROR: Please run with a PCX-File as parameter: PCXTEXT [FileName]\n"
    "\n"
    "Shows a 256-colour PCX picture as text-mode art (the characters of the four\n"
    "shades in 16 foreground and 8 background colours): first in its own colours\n"
    "until a key, then the help screen, then the view of 80 x 50 cells.\n"
    "Keys: arrows move, - zooms out, + zooms in, Space toggles 25/50 rows,\n"
    "s or S saves the view as NAME.BIN (up to 8 characters, Enter), Esc quits.\n"
    "\n"
    "Options we added (first on the command line):\n"
    "  --script FILE      run the viewer headless on a script of keys and waits;\n"
    "                     the last screen is printed as text at the end\n"
    "  --save NAME [--rows 25|50] [--zoom 1|2|4] [--at X,Y] FileName\n"
    "                     batch conversion, no screen: write NAME.BIN, the screen\n"
    "                     image the viewer saves for that view\n"
    "    --rows 25|50     rows of the view (default 50)\n"
    "    --zoom 1|2|4     every pixel, every 2nd or every 4th (default 1)\n"
    "    --at X,Y         picture pixel in the top left cell (default 0,0)\n"
    "  --no-status        no status line below the screen on the terminal\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "\n"
    "Files: reads FileName (8 bits a pixel, one plane, the 256-colour palette at\n"
    "the end) and FILE; writes NAME.BIN (8000 bytes for 50 rows, 4000 for 25) in\n"
    "the current folder, or where NAME points with --save; existing files are\n"
    "replaced.\n"
    "\n"
    "Exit codes: 0 done (Esc, the script used up, the batch file written);\n"
    "1 the picture cannot be read or is no 256-colour PCX file, or the --save file\n"
    "cannot be created; 2 no PCX file named, a bad option, a bad script;\n"
    "N run-time error N.\n";

}  // namespace pcxtext
