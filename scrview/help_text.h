// The text of scrview --help: the program's own usage line first, then the
// options we added, the files and the exit codes.
#pragma once

#include <string_view>

namespace scrview {

inline constexpr std::string_view kCommandLineHelp =
    " Usage: scrview <file.bin>\n"
    "\n"
    "Shows a screen image file (rows of 80 cells, a character byte and an\n"
    "attribute byte each) on the text screen and waits for a key; the image stays\n"
    "on the terminal afterwards. Only the first 4000 bytes (25 rows) are read.\n"
    "\n"
    "Options we added (before the file name):\n"
    "  --script FILE          run headless: keys, mouse actions and waits come from\n"
    "                         FILE, the last screen is printed as text at the end\n"
    "  --png OUT.png          draw every full 160-byte row of the file through the\n"
    "                         8 x 16 font into the PNG file OUT.png; no terminal\n"
    "  --no-status            no status line below the screen on the terminal\n"
    "  -h, --help             this text\n"
    "  --version              the version\n"
    "\n"
    "Files: reads file.bin (and FILE); --png writes OUT.png, the save command of\n"
    "a script writes the screen image it names (existing files are replaced).\n"
    "\n"
    "Exit codes: 0 done (a key pressed, or the script used up); 1 for --png a\n"
    "file without a full row; 2 no file named, an unknown option, a bad\n"
    "script, or file not found;\n"
    "N run-time error N (3 path not found, 5 access denied, 100 read error,\n"
    "101 disk write error).\n";

}  // namespace scrview
