// zoxtext: article text between the magazine's code page and UTF-8.
//   zoxtext --to-utf8 FILE [OUT]
//   zoxtext --from-utf8 [--replace] [--ctrl-z] FILE [OUT]
#include <string>
#include <vector>

#include "platform/cli.h"
#include "platform/runtime.h"
#include "zoxtext/help_text.h"
#include "zoxtext/zoxtext.h"

int main(int argc, char** argv) {
  const cli::Program program{"zoxtext",
                             zoxtext::kCommandLineHelp,
                             1,
                             {{"--to-utf8", 0}, {"--from-utf8", 0}, {"--replace", 0}, {"--ctrl-z", 0}}};
  if (auto code = cli::CommonOptions(argc, argv, program)) return *code;
  const std::vector<std::string> args(argv, argv + argc);
  return rt::RunMain([&] { return zoxtext::RunZoxtext(args); });
}
