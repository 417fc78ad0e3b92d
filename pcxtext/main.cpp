// pcxtext: a 256-colour PCX picture as text-mode art.
#include <string>
#include <vector>

#include "pcxtext/batch.h"
#include "pcxtext/help_text.h"
#include "pcxtext/viewer.h"
#include "platform/cli.h"
#include "platform/pc.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  if (auto code = cli::InfoOptions(argc, argv, "pcxtext", pcxtext::kCommandLineHelp)) return *code;
  std::vector<std::string> args(argv, argv + argc);
  if (pcxtext::IsBatchCommand(args)) return rt::RunMain([&] { return pcxtext::RunBatch(args); });
  return pc::RunInteractive(argc, argv, pcxtext::RunPcxText);
}
