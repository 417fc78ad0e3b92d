// zox2htm's run function: the command line, start-up, the viewer and the end.
#pragma once

#include <string>
#include <vector>

#include "platform/pc.h"
#include "zox2htm/state.h"

namespace zox2htm {

// The banner and usage lines, code page bytes.
std::string UsageText();

// Runs zox2htm on `m`: args[0] is the program's path, then
// source data [start-id] [picture-path]. Returns the exit code; foreseen ends
// deeper down stop through rt::Halt.
int RunZox2Htm(pc::Machine& m, const std::vector<std::string>& args);

// The same on a state the caller owns, so tests can look at it afterwards.
int RunZox2Htm(State& s, pc::Machine& m, const std::vector<std::string>& args);

}  // namespace zox2htm
