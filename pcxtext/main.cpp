// pcxtext: a picture (256-colour PCX, PNG or JPEG) as text-mode art.
//   pcxtext [--script FILE] [--no-status] [--fit] FILE
//   pcxtext --save NAME [--rows 25|50] [--zoom 1|2|4] [--at X,Y] [--fit] FILE
#include <string>
#include <vector>

#include "pcxtext/batch.h"
#include "pcxtext/help_text.h"
#include "pcxtext/viewer.h"
#include "platform/cli.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  const cli::Program program{"pcxtext",
                             pcxtext::kCommandLineHelp,
                             2,
                             {cli::kScriptOption,
                              cli::kNoStatusOption,
                              {"--fit", 0},
                              {"--save", 0, true},
                              {"--rows", 0, true},
                              {"--zoom", 0, true},
                              {"--at", 0, true}},
                             "1.0"};
  if (auto code = cli::CommonOptions(argc, argv, program)) return *code;
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() < 2 || (args.size() == 2 && args[1] == "--fit")) {
    // Nothing to show: said on the line console, before a terminal is needed.
    con::WriteLn(pcxtext::TitleBanner());
    con::WriteLn();
    con::WriteLn(pcxtext::kNoFileMessage);
    con::Flush();
    return 2;
  }
  if (pcxtext::IsBatchCommand(args)) return rt::RunMain([&] { return pcxtext::RunBatch(args); });
  return pc::RunInteractive(argc, argv, pcxtext::RunPcxText);
}
