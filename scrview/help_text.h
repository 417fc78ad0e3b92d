// The text of scrview --help: the program's own usage line first, then the
// options we added, the files and the exit codes.
#pragma once

#include <string_view>

namespace scrview {

// Holds the whole help text as one constant: the compiler joins the adjacent literals, so each
// line needs its own \n and a missing one runs two lines together. Being inline, it is one object
// however many sources include the header. The sizes in the text depend on each other and must
// change together: a row is 80 * 2 = 160 bytes, so 25 rows are 4000 and 50 rows 8000; 80 cells of
// 8 dots are 640 wide and of 9 dots 720; 25 rows of 16 and 50 rows of 8 both make 400 lines.
inline constexpr std::string_view kCommandLineHelp =
    " Usage: scrview <file.bin>\n"
    "\n"
    "Shows a screen image file (rows of 80 cells, a character byte and an\n"
    "attribute byte each) on the text screen and waits for a key; the image stays\n"
    "on the terminal afterwards. It reads the first 4000 bytes (25 rows); a file\n"
    "of 8000 bytes or more, a 50-row image, is shown in the 50-row mode, its first\n"
    "8000 bytes.\n"
    "\n"
    "Options we added (before the file name):\n"
    "  --script FILE          run headless: keys, mouse actions and waits come from\n"
    "                         FILE, the last screen is printed as text at the end\n"
    "  --png [--rows 25|50] [--cell 8|9] OUT.png\n"
    "                         draw the screen into the PNG file OUT.png, no\n"
    "                         terminal needed: 25 rows through the 8 x 16 font or\n"
    "                         50 rows through the 8 x 8 font, 640 x 400 pixels\n"
    "                         (--rows: 50 for a file of 8000 bytes or more, else\n"
    "                         25); --cell 9 draws the VGA's 9-dot cells, 720 wide\n"
    "  --no-status            no status line below the screen on the terminal\n"
    "  -h, --help             this text\n"
    "  --version              the version\n"
    "\n"
    "Files: reads file.bin (and FILE); --png writes OUT.png, the save command of\n"
    "a script writes the screen image it names (existing files are replaced).\n"
    "\n"
    "A PNG, JPEG or GIF picture (told by its first bytes) is refused before\n"
    "anything is shown; pcxtext --save makes a screen image of it.\n"
    "\n"
    "Exit codes: 0 done (a key pressed, or the script used up); 1 a picture in\n"
    "place of a screen image, for --png a file without a full row, or no regular\n"
    "file (a pipe, a device); 2 no file named, a bad script or --png option, or\n"
    "file not found; N run-time error N\n"
    "(3 path not found, 5 access denied, 100 read error, 101 disk write error).\n";

}  // namespace scrview
