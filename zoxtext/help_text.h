// The text of zoxtext --help: its usage first, then what it does, the
// options, the files and the exit codes.
#pragma once

#include <string_view>

namespace zoxtext {

inline constexpr std::string_view kCommandLineHelp =
    "Usage: zoxtext --to-utf8 FILE [OUT]\n"
    "       zoxtext --from-utf8 [--replace] [--ctrl-z] FILE [OUT]\n"
    "\n"
    "Converts article text between the magazine's code page (Kamenicky, with\n"
    "the PC screen's glyphs below 0x20 and its box and block characters) and\n"
    "UTF-8, for today's editors. The table is the one zox2htm's web pages use.\n"
    "  --to-utf8     code page to UTF-8: CR LF becomes LF (a lone CR or LF\n"
    "                stays); the text ends at a Ctrl-Z, as the programs read\n"
    "                it, and a note says so when bytes follow it\n"
    "  --from-utf8   UTF-8 to the code page: LF becomes CR LF; a character the\n"
    "                code page lacks is refused with its line and column, and\n"
    "                nothing is written\n"
    "  --replace     with --from-utf8: write \"?\" for each such character and\n"
    "                count them on standard error\n"
    "  --ctrl-z      with --from-utf8: end the text with a Ctrl-Z mark\n"
    "  -h, --help    this text\n"
    "  --version     the version\n"
    "\n"
    "Files: reads FILE; writes OUT (replaced only when the whole text is\n"
    "converted), or standard output without OUT. OUT may be FILE itself.\n"
    "\n"
    "Exit codes: 0 converted; 1 a character the code page lacks, or bytes that\n"
    "are no UTF-8, with --from-utf8 (nothing written), or FILE no regular file\n"
    "(a pipe, a device); 2 a bad command line;\n"
    "N run-time error N (2 file not found, 3 path not found, 5 access denied,\n"
    "100 read error, 101 disk write error).\n";

}  // namespace zoxtext
