// The zoxtext program: one text file converted between the code page and
// UTF-8, into a file or onto standard output.
#pragma once

#include <string>
#include <vector>

namespace zoxtext {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

// args[0] is the program's path. Messages go to standard error; failures
// left to the run time throw rt::RuntimeError.
int RunZoxtext(const std::vector<std::string>& args);

}  // namespace zoxtext
