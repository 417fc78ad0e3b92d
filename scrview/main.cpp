// scrview: shows a screen image file on the text screen and waits for a key.
//   scrview [--script FILE] [--no-status] file.bin
//   scrview --png [--rows 25|50] [--cell 8|9] OUT.png file.bin
//                                       (draws the image into a PNG file)
#include <string>
#include <vector>

#include "platform/cli.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "scrview/help_text.h"
#include "scrview/screen_png.h"
#include "scrview/screen_viewer.h"

int main(int argc, char** argv) {
  const cli::Program program{
      "scrview", scrview::kCommandLineHelp, 1, {cli::kScriptOption, cli::kNoStatusOption, {"--png", 0, true}}};
  if (auto code = cli::CommonOptions(argc, argv, program)) return *code;
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() >= 2 && args[1] == "--png") {
    return rt::RunMain([&] { return scrview::RunScreenPng(std::vector<std::string>(args.begin() + 2, args.end())); });
  }
  return pc::RunInteractive(argc, argv, scrview::RunScrview, scrview::RefuseArguments);
}
