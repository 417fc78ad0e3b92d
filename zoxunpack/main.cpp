// zoxunpack: unpacks a data file into the files the other tools take.
//   zoxunpack FILE
#include <string>
#include <vector>

#include "platform/cli.h"
#include "platform/runtime.h"
#include "zoxunpack/help_text.h"
#include "zoxunpack/zoxunpack.h"

int main(int argc, char** argv) {
  if (auto code = cli::CommonOptions(argc, argv, {"zoxunpack", zoxunpack::kCommandLineHelp})) return *code;
  const std::vector<std::string> args(argv, argv + argc);
  return rt::RunMain([&] { return issuepack::RunZoxunpack(args); });
}
