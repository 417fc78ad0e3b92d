// The colopt program: optimizes the colour codes of one article source file
// in place and reports the new size against the old.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace colopt {

// Exit codes besides the run-time errors.
constexpr int kExitDone = 0;         // optimized, or the question answered "no"
constexpr int kExitWriteFailed = 1;  // "Error writing data."; the file is unchanged
constexpr int kExitUsage = 2;        // no file named, or not enough memory

// Files longer than this bring the question.
constexpr uint64_t kLongFile = 65535;

// Runs colopt with its command line (args[0] the program name, args[1] the
// file). The answer to the question for a long file is one key when
// `answers` is std::cin on a terminal, else the first character of a line
// from `answers`. Writes to the line console; returns the exit code. Failures the
// program leaves to the run time throw rt::RuntimeError.
int RunColopt(const std::vector<std::string>& args, std::istream& answers);

// "Optimization : 9505/10000 (95.05%)": the new size as a share of the old;
// an empty file gives 100.00%.
std::string StatisticsLine(uint64_t newSize, uint64_t oldSize);

}  // namespace colopt
