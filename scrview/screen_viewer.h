// The screen viewer: a screen image file copied straight into the colour text
// screen, then one key press.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace scrview {

// Bytes of one 80 x 25 screen, and of one 80 x 50 screen.
constexpr int kScreenBytes = 4000;
constexpr int kFiftyRowScreenBytes = 8000;

constexpr const char* kUsage = " Usage: scrview <file.bin>";

// Reads the file's first bytes into the text memory from its start: at most
// 4000, or, for a file of 8000 bytes or more (a 50-row image), the 8 x 8
// font is loaded for 50 rows and 8000 bytes are read. A file that cannot be
// opened or read stops with the run-time error.
void ShowScreenImage(pc::Machine& m, const std::string& fileName);

// A file that begins with the signature of a PNG, JPEG or GIF picture is no
// screen image: the reason to refuse it, saying what it is and how pcxtext
// makes a screen image of it. Any other bytes can be a screen, and a file
// that cannot be read is left to the viewer's own error.
std::optional<std::string> PictureRefusal(const std::string& fileName);
// The refusal for the viewer's arguments, before anything is shown.
std::optional<std::string> RefuseArguments(const std::vector<std::string>& args);

// The program: args[1] names the screen image. Shows it and waits for a key.
int RunScrview(pc::Machine& m, const std::vector<std::string>& args);

}  // namespace scrview
