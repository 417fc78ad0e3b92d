// The text of zox2htm --help: the program's banner and usage line first (the
// bytes it prints for "?", in UTF-8), then the options we added, the files
// and the exit codes.
#pragma once

#include <string_view>

namespace zox2htm {

// Holds the whole help as one string, which the compiler joins from the literals below. Every line
// carries its own "\n"; leaving one out would run two lines together. The banner and the usage
// line must stay the first two, since the text later speaks of "the two lines above". The options,
// file names and exit codes repeat by hand what the code does, so a change there needs one here:
// the arguments of --export and --export-all also stand in BatchUsageText, and their codes 0, 1
// and 2 come from RunBatchExport.
inline constexpr std::string_view kCommandLineHelp =
    " \u25A0 Zox2HTML v0.6 \u25A0\n"
    " Usage: zox2htm <zoxelX.txt> <zoxelX.dat> [$StartId] [pictres_path]\n"
    "\n"
    "Shows the articles of an issue's source text; Space exports the article on show.\n"
    "  zoxelX.txt     article source text (Kamenicky code page); a data file\n"
    "                 zoxel.N in place of zoxelX.txt and zoxelX.dat is unpacked\n"
    "  zoxelX.dat     picture data file, read only by the export\n"
    "  $StartId       first article, with its \"$\" (default $BEGIN)\n"
    "  pictres_path   put in front of every picture file the export writes\n"
    "                 (a folder needs its trailing /)\n"
    "A first argument holding \"?\" shows the two lines above.\n"
    "\n"
    "Options we added (first on the command line):\n"
    "  --script FILE  run the viewer headless on a script of keys, mouse actions\n"
    "                 and waits; the last screen is printed as text at the end\n"
    "  --read <zoxelX.txt> <zoxelX.dat> [$StartId]\n"
    "                 the reader's mode: Space, f and b page, q quits, no key\n"
    "                 writes a file and a click only follows buttons\n"
    "  --export [--mark ROWS] <zoxelX.txt> <zoxelX.dat> [$Id] [pictres_path]\n"
    "                 exports one article as Space does, without the viewer;\n"
    "                 ROWS (e.g. 1-3,7) are marked as the heading\n"
    "  --export-all <zoxelX.txt> <zoxelX.dat> [pictres_path]\n"
    "                 exports every article that buttons lead to from $BEGIN\n"
    "  --site <zoxelX.txt> <zoxelX.dat|-> <folder>\n"
    "                 writes every article as a web page of its screen rows\n"
    "  --archive <folder> [--base-url URL] <zoxel.N>...\n"
    "                 writes the archive of every data file: a cover per issue,\n"
    "                 its title, credits and closing screens, its articles as\n"
    "                 --site writes them, and a search over all issues; with\n"
    "                 --base-url also sitemap.xml and canonical addresses\n"
    "  --no-status    no status line below the screen on the terminal\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "\n"
    "Keys: arrows, PgUp, PgDn, Home, End (or H, P, I, Q, G, O) scroll; Space exports;\n"
    "/ searches (case and diacritics aside), n and N go to the next and previous hit;\n"
    "Esc ends. Mouse: left button follows a button or marks rows as a heading\n"
    "(drag to mark several), middle unmarks, right goes back.\n"
    "\n"
    "Files: reads zoxelX.txt, and zoxelX.dat at an export. An export of article\n"
    "$ID (stem B: the id without \"$\", of more than six characters the first five\n"
    "and the last) writes B.txt (text dump) and B.htm (page) in the current\n"
    "folder, pictres_path + B1.gif ... (headings) and pictres_path + each picture\n"
    "name its buttons give; existing files are replaced, an article's files\n"
    "together once all are complete. A picture that cannot be ripped is skipped\n"
    "with a line; \"-\" as zoxelX.dat: an issue without pictures.\n"
    "\n"
    "Exit codes: 0 done (Esc, history run out, \"?\", the script used up, every\n"
    "article exported); 1 source text missing, broken or no regular file (a\n"
    "folder), an article missing (the start article: the data file given first?)\n"
    "or not exported, a picture skipped, an archive's data file or part of an\n"
    "issue left out; 2 no source text given, a bad option or --mark row, a bad\n"
    "script, --archive without data files or with a bad --base-url; N run-time\n"
    "error N (2 file not found, 101 a write failed, 106 bad number in $EXPBIN).\n"
    "A line on standard error names the file.\n";

}  // namespace zox2htm
