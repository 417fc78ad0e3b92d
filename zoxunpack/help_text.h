// The text of zoxunpack --help: its command line, the files it writes and
// the exit codes.
#pragma once

#include <string_view>

namespace zoxunpack {

// main.cpp passes the whole text to cli::CommonOptions. The N in the output names is the issue
// number, so zoxel.4 gives zoxel4.txt, while the N in the exit codes is a run-time error number.
// Code 2 covers a bad command line as well as file not found, and only the message tells them
// apart. UsageAndMissingFile in zoxunpack_test.cpp expects the first line's words on the console.
inline constexpr std::string_view kCommandLineHelp =
    "Usage: zoxunpack FILE\n"
    "\n"
    "Reads a Zoxel data file (zoxel.N, as issuepack writes it) and writes beside it:\n"
    "  zoxelN.txt           the article source text (for zox2htm and colopt)\n"
    "  zoxelN.dat           the picture area, zox2htm's picture data file\n"
    "                       (not written for a data file without pictures)\n"
    "  zoxelN-credits.bin   the first screen image (80 x 25, for scrview)\n"
    "  zoxelN-title.bin     the second screen image (80 x 25, for scrview)\n"
    "  zoxelN-closing.txt   the closing text\n"
    "Existing files of these names are replaced together once all are complete;\n"
    "a failure leaves all of them as they were.\n"
    "  -h, --help           this text\n"
    "  --version            the version\n"
    "\n"
    "Exit codes: 0 done; 1 not a data file or one cut short (nothing is written),\n"
    "or no regular file (a pipe, a device); 2 no file named or an unknown option;\n"
    "N run-time error N (2 file not found, 5 access denied, 101 disk write error);\n"
    "128+n ended by signal n.\n";

}  // namespace zoxunpack
