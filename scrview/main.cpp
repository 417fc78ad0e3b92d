// scrview: shows a screen image file on the text screen and waits for a key.
//   scrview [--script FILE] file.bin
//   scrview --png [--rows 25|50] [--cell 8|9] OUT.png file.bin
//                                       (draws the image into a PNG file)
#include <cstring>
#include <string>
#include <vector>

#include "platform/cli.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "scrview/help_text.h"
#include "scrview/screen_png.h"
#include "scrview/screen_viewer.h"

int main(int argc, char** argv) {
  if (auto code = cli::InfoOptions(argc, argv, "scrview", scrview::kCommandLineHelp)) return *code;
  if (argc >= 2 && std::strcmp(argv[1], "--png") == 0) {
    return rt::RunMain([&] { return scrview::RunScreenPng(std::vector<std::string>(argv + 2, argv + argc)); });
  }
  return pc::RunInteractive(argc, argv, scrview::RunScrview);
}
