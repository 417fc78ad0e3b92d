// zox2htm: shows the articles of an issue's source text and exports them.
//   zox2htm [--script FILE] [--no-status] source.txt data.dat [$StartId] [picture-path]
//   zox2htm [--script FILE] [--no-status] --read source.txt data.dat [$StartId]
//   zox2htm --export [--mark ROWS] source.txt data.dat [$Id] [picture-path]
//   zox2htm --export-all source.txt data.dat [picture-path]
//   zox2htm --site source.txt data.dat|- folder
//   zox2htm --archive folder [--base-url URL] zoxel.N...
#include <string>
#include <vector>

#include "platform/cli.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "zox2htm/archive.h"
#include "zox2htm/batch_export.h"
#include "zox2htm/help_text.h"
#include "zox2htm/site.h"
#include "zox2htm/zox2htm.h"

namespace {

int Run(pc::Machine& m, const std::vector<std::string>& args) { return zox2htm::RunZox2Htm(m, args); }

}  // namespace

int main(int argc, char** argv) {
  const cli::Program program{"zox2htm",
                             zox2htm::kCommandLineHelp,
                             1,
                             {cli::kScriptOption,
                              cli::kNoStatusOption,
                              {"--read", 0, true},
                              {"--export", 0, true},
                              {"--export-all", 0, true},
                              {"--site", 0, true},
                              {"--archive", 0, true}},
                             "v0.6"};
  if (auto code = cli::CommonOptions(argc, argv, program)) return *code;
  const std::vector<std::string> args(argv, argv + argc);
  // --site, --export and --export-all: without the viewer, on the line console.
  if (zox2htm::IsSite(args)) return rt::RunMain([&args] { return zox2htm::RunSite(args); });
  if (zox2htm::IsArchive(args)) return rt::RunMain([&args] { return zox2htm::RunArchive(args); });
  if (zox2htm::IsBatchExport(args)) return rt::RunMain([&args] { return zox2htm::RunBatchExport(args); });
  return pc::RunInteractive(argc, argv, Run);
}
