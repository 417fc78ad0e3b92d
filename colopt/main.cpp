// colopt: optimizes the colour codes of an article source file in place.
//   colopt file.00x
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "colopt/colopt.h"
#include "colopt/help_text.h"
#include "platform/cli.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  if (std::optional<int> info = cli::InfoOptions(argc, argv, "colopt", colopt::kCommandLineHelp)) return *info;
  std::vector<std::string> args(argv, argv + argc);
  return rt::RunMain([&] { return colopt::RunColopt(args, std::cin); });
}
