#include <string>
#include <vector>

#include "issuepack/converter.h"
#include "issuepack/help_text.h"
#include "platform/cli.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  if (auto code = cli::InfoOptions(argc, argv, "issuepack", issuepack::kIssuepackCommandLineHelp)) return *code;
  std::vector<std::string> args(argv + 1, argv + argc);
  return rt::RunMain([&] { return issuepack::RunIssuepack(args); });
}
