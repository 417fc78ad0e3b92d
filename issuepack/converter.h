// The converter's main block: the command line, the search for the old issue
// program, the steps by issue number, the console messages and the exit.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace issuepack {

// The whole program: args[0] is the program's path, then its parameters.
// Returns the exit code; foreseen failures and run-time errors end it by
// throwing rt::Halt or rt::RuntimeError, after the temporary files are gone.
int RunIssuepack(const std::vector<std::string>& args);

// The first old issue program, digit 0 to 6, in the current directory, its
// name in any case; the digit goes to `issue`.
std::optional<std::string> FindOldIssue(int& issue);

}  // namespace issuepack
