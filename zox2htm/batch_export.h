// The export without the viewer, for converting whole issues from scripts:
//
//   zox2htm --export [--mark ROWS] SOURCE DATA [ID] [PATH]
//   zox2htm --export-all SOURCE DATA [PATH]
//
// The first exports one article (ID, "$BEGIN" when empty) with the rows ROWS
// marked as the reader would mark them (1-3,7); the second every article
// that buttons lead to from "$BEGIN", each once, in the order a reader
// following every button in turn would reach them. Both write the same
// files, with the same bytes, as the space bar in the viewer, and print the
// export's console lines on standard output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zox2htm/state.h"

namespace zox2htm {

// Whether the arguments (args[0] the program) ask for a batch export.
bool IsBatchExport(const std::vector<std::string>& args);

// Runs the batch export and returns the exit code: 0, 1 when an article
// could not be exported, 2 for a usage error. Foreseen ends deeper down
// stop through rt::Halt, file failures through rt::RuntimeError.
int RunBatchExport(const std::vector<std::string>& args);
int RunBatchExport(State& s, const std::vector<std::string>& args);

// The rows of a --mark list such as "1-3,7", in increasing order without
// repeats; nothing when the list is malformed or names a row outside 1 to 200.
std::optional<std::vector<int>> ParseRowList(std::string_view list);

// The lines of the batch export's usage.
std::string BatchUsageText();

}  // namespace zox2htm
