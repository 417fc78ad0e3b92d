/*
 * Information options are answered first and end the program with their code; otherwise the
 * unpacker runs inside rt::RunMain, whose result is returned.
 */
#include <string>
#include <vector>

#include "issuepack/help_text.h"
#include "issuepack/zoxunpack.h"
#include "platform/cli.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  if (auto code = cli::InfoOptions(argc, argv, "zoxunpack", issuepack::kZoxunpackCommandLineHelp)) return *code;
  // Leaves out the program's path, so args[0] is the first real argument.
  std::vector<std::string> args(argv + 1, argv + argc);
  return rt::RunMain([&] { return issuepack::RunZoxunpack(args); });
}
