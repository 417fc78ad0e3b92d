#include <string>
#include <vector>

#include "issuepack/converter.h"
#include "platform/cli.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  if (auto code = cli::InfoOptions(argc, argv, "issuepack", issuepack::IssuepackHelp())) return *code;
  std::vector<std::string> args(argv + 1, argv + argc);
  return rt::RunMain([&] { return issuepack::RunIssuepack(args); });
}
