// The text of issuepack --help: the program's own first lines (its banner in
// UTF-8) and command line, then the files and the exit codes.
#pragma once

#include <string_view>

namespace issuepack {

inline constexpr std::string_view kCommandLineHelp =
    " [\u25A0] Radurozu Zoxelu #0 - #6 (plna verze) do datafajlu [\u25A0] \n"
    "Usage: issuepack [S]\n"
    "       issuepack PATH/zoxelN.exe [S]\n"
    "       issuepack --all [S]\n"
    "\n"
    "Finds the program of an old Zoxel issue (zoxel0.exe to zoxel6.exe, in any case\n"
    "of letters) in the current folder and writes the data file zoxel.N beside it.\n"
    "  S, s          a data file without pictures\n"
    "  PATH          the old program at PATH (named zoxelN.exe in any case); its\n"
    "                data file is written beside it\n"
    "  --all         every old program in the current folder, one after another;\n"
    "                one that fails is named and the others are still converted\n"
    "  -h, --help    this text\n"
    "  --version     the version\n"
    "\n"
    "Files: reads zoxelN.exe; writes zoxel.N (an earlier one is replaced only when\n"
    "the new one is complete). Temporary files ($swap.tmp, $swap.pak) go into a\n"
    "private folder made for the run beside zoxel.N (issue 2's GIF files are made\n"
    "in memory); none is left after a run, even one ended by a signal.\n"
    "\n"
    "Exit codes: 0 done; 1 no old program (or one with --all failed), a PATH not\n"
    "named zoxelN.exe, an old program too short for its issue,\n"
    "an issue 2 picture of an impossible size, or its text cut off; 2 an unknown\n"
    "option, or two PATHs; N run-time error N (2 file not found, 5 access denied,\n"
    "101 disk full or write error); 128+n ended by signal n.\n";

}  // namespace issuepack
