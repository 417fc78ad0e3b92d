// zox2htm: shows the articles of an issue's source text and exports them.
//   zox2htm [--script FILE] source.txt data.dat [$StartId] [picture-path]
//   zox2htm --export [--mark ROWS] source.txt data.dat [$Id] [picture-path]
//   zox2htm --export-all source.txt data.dat [picture-path]
#include "platform/cli.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "zox2htm/batch_export.h"
#include "zox2htm/zox2htm.h"

namespace {

constexpr const char kHelp[] =
    "Usage: zox2htm [--script FILE] <zoxelX.txt> <zoxelX.dat> [$StartId] [picture-path]\n"
    "\n"
    "Shows the articles of an issue's source text; Space exports the article on show.\n"
    "  zoxelX.txt     article source text (Kamenicky code page)\n"
    "  zoxelX.dat     picture data file, read only by the export\n"
    "  $StartId       first article, with its \"$\" (default $BEGIN)\n"
    "  picture-path   put in front of every picture file the export writes\n"
    "  --script FILE  run headless on a script of keys, mouse actions and waits\n"
    "\n"
    "Without the viewer:\n"
    "  zox2htm --export [--mark ROWS] <zoxelX.txt> <zoxelX.dat> [$Id] [picture-path]\n"
    "                 exports one article as Space does; ROWS (e.g. 1-3,7) are\n"
    "                 marked as the heading, as the reader marks them\n"
    "  zox2htm --export-all <zoxelX.txt> <zoxelX.dat> [picture-path]\n"
    "                 exports every article that buttons lead to from $BEGIN\n"
    "\n"
    "Keys: arrows, PgUp, PgDn, Home, End (or H, P, I, Q, G, O) scroll; Space exports;\n"
    "Esc ends. Mouse: left button follows a button or marks rows as a heading\n"
    "(drag to mark several), middle unmarks, right goes back.\n"
    "\n"
    "Files written by an export of article B: B.txt (text dump), B.htm (page),\n"
    "picture-path + B1.gif ... (headings), picture-path + name (button pictures).\n"
    "\n"
    "Exit codes: 0 done, 1 source text or article missing or broken,\n"
    "2 no source text given, N a run-time error (2 file not found, 106 bad number).\n";

int Run(pc::Machine& m, const std::vector<std::string>& args) { return zox2htm::RunZox2Htm(m, args); }

}  // namespace

int main(int argc, char** argv) {
  if (auto code = cli::InfoOptions(argc, argv, "zox2htm", kHelp)) return *code;
  // --export and --export-all: the export without the viewer, on the line console.
  const std::vector<std::string> args(argv, argv + argc);
  if (zox2htm::IsBatchExport(args)) return rt::RunMain([&args] { return zox2htm::RunBatchExport(args); });
  return pc::RunInteractive(argc, argv, Run);
}
