// zox2htm: shows the articles of an issue's source text and exports them.
//   zox2htm [--script FILE] source.txt data.dat [$StartId] [picture-path]
//   zox2htm --export [--mark ROWS] source.txt data.dat [$Id] [picture-path]
//   zox2htm --export-all source.txt data.dat [picture-path]
//   zox2htm --site source.txt data.dat|- folder
#include "platform/cli.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "zox2htm/batch_export.h"
#include "zox2htm/help_text.h"
#include "zox2htm/site.h"
#include "zox2htm/zox2htm.h"

namespace {

int Run(pc::Machine& m, const std::vector<std::string>& args) { return zox2htm::RunZox2Htm(m, args); }

}  // namespace

int main(int argc, char** argv) {
  if (auto code = cli::InfoOptions(argc, argv, "zox2htm", zox2htm::kCommandLineHelp)) return *code;
  // --export and --export-all: the export without the viewer, on the line console.
  const std::vector<std::string> args(argv, argv + argc);
  if (zox2htm::IsSite(args)) return rt::RunMain([&args] { return zox2htm::RunSite(args); });
  if (zox2htm::IsBatchExport(args)) return rt::RunMain([&args] { return zox2htm::RunBatchExport(args); });
  return pc::RunInteractive(argc, argv, Run);
}
