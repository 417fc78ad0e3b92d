// issuepack: turns an old issue program into the data file.
//   issuepack [S]
#include <string>
#include <vector>

#include "issuepack/converter.h"
#include "issuepack/help_text.h"
#include "platform/cli.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  if (auto code = cli::CommonOptions(argc, argv, {"issuepack", issuepack::kCommandLineHelp})) return *code;
  const std::vector<std::string> args(argv, argv + argc);
  return rt::RunMain([&] { return issuepack::RunIssuepack(args); });
}
