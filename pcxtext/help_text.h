// The text of pcxtext --help: the program's banner and its parameter message
// first (in UTF-8), then the options we added, the files and the exit codes.
#pragma once

#include <string_view>

namespace pcxtext {

// One string joined from adjacent literals, so each line needs its own \n. pcxtext's main hands it
// to cli::CommonOptions through cli::Program. The limits are written out by hand and must follow
// the code: ParseBatchCommand accepts the --rows, --zoom and --at values and picks zoom 4 for
// --fit without --zoom, since 320 / 4 = 80 columns and 200 / 4 = 50 rows show the whole screen. A
// saved cell takes two bytes, character and attribute, so 80 x 50 x 2 = 8000. The banner is also
// in TitleBanner, there with code page bytes \xFA\xF9\xFA for the dots, so a new version number
// goes in both.
inline constexpr std::string_view kCommandLineHelp =
    "PCX to text-mode art 1.0  \u00B7\u2219\u00B7  (c) 2026 Zoxel tools team\n"
    "\n"
    "ERROR: Please run with a PCX-File as parameter: PCXTEXT [FileName]\n"
    "\n"
    "Shows a picture as text-mode art (the characters of the four shades in 16\n"
    "foreground and 8 background colours): first in its own colours until a key,\n"
    "then the help screen, then the view of 80 x 50 cells. The picture is a\n"
    "256-colour PCX file, or a PNG or JPEG picture (told by its first bytes),\n"
    "brought down to 256 colours; a 24-bit PCX is refused (convert photo.jpg\n"
    "-colors 256 photo.pcx makes a 256-colour one). The screen holds 320 x 200\n"
    "pixels: a larger picture is cut to its top left corner, or scaled with --fit.\n"
    "Keys: arrows move, - zooms out, + zooms in, Space toggles 25/50 rows,\n"
    "s or S saves the view as NAME.BIN (up to 8 characters, Enter), Esc quits.\n"
    "\n"
    "Options we added (first on the command line):\n"
    "  --script FILE      run the viewer headless on a script of keys and waits;\n"
    "                     the last screen is printed as text at the end\n"
    "  --fit              scale the whole picture into the screen, its shape kept\n"
    "                     as the 4:3 screen shows it, centred on black; the view\n"
    "                     starts at zoom 4, where it all shows (also with --save)\n"
    "  --save NAME [--rows 25|50] [--zoom 1|2|4] [--at X,Y] [--fit] FileName\n"
    "                     batch conversion, no screen: write NAME.BIN, the screen\n"
    "                     image the viewer saves for that view\n"
    "    --rows 25|50     rows of the view (default 50)\n"
    "    --zoom 1|2|4     every pixel, every 2nd or every 4th (default 1)\n"
    "    --at X,Y         picture pixel in the top left cell (default 0,0)\n"
    "  --no-status        no status line below the screen on the terminal\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "\n"
    "Files: reads FileName (PCX: 8 bits a pixel, one plane, the 256-colour palette\n"
    "at the end; PNG; JPEG) and FILE; writes NAME.BIN (8000 bytes for 50 rows,\n"
    "4000 for 25) in the current folder, or where NAME points with --save;\n"
    "existing files are replaced.\n"
    "\n"
    "Exit codes: 0 done (Esc, the script used up, the batch file written);\n"
    "1 the picture cannot be read or is no 256-colour PCX, PNG or JPEG file, or\n"
    "the --save file cannot be created; 2 no picture named, a bad option, a bad\n"
    "script;\n"
    "N run-time error N.\n";

}  // namespace pcxtext
