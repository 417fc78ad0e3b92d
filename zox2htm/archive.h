// The archive edition: every issue a keeper holds, from its data file
// zoxel.N, as one site with an index of covers and a search over all.
//
//   zox2htm --archive OUTDIR [--base-url URL] FILE...
//
// writes OUTDIR/index.html (a cover per issue), OUTDIR/search.html with its
// scripts, OUTDIR/favicon.gif, and per issue OUTDIR/N/: index.html (the
// title screen), start.html and the other articles, credits.html,
// closing.html, cover.gif and the pictures. With --base-url, sitemap.xml
// and every page's canonical address.
#pragma once

#include <string>
#include <vector>

namespace zox2htm {

// Whether the arguments (args[0] the program) ask for the archive.
bool IsArchive(const std::vector<std::string>& args);

// Writes the archive and returns the exit code: 0, 1 when a file or a part
// of an issue was left out (each named on the console with its file), 2 for
// a usage error. All files appear together.
int RunArchive(const std::vector<std::string>& args);

std::string ArchiveUsageText();

}  // namespace zox2htm
