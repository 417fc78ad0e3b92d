// colopt: optimizes the colour codes of an article source file in place.
//   colopt file.00x
#include <iostream>
#include <string>
#include <vector>

#include "colopt/colopt.h"
#include "colopt/help_text.h"
#include "platform/cli.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  if (auto code = cli::CommonOptions(argc, argv, {"colopt", colopt::kCommandLineHelp, 1, {}, "v.1.00"})) return *code;
  const std::vector<std::string> args(argv, argv + argc);
  return rt::RunMain([&] { return colopt::RunColopt(args, std::cin); });
}
