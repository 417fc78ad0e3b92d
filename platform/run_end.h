// The end of a run: every way a program can end, turned into one outcome (an
// exit code and what is reported), the same for the line programs and for
// both hosts.
#pragma once

#include <functional>
#include <string>

namespace rt {

struct Outcome {
  int exitCode = 0;
  // Code page bytes for the line console, printed after any screen host has
  // given the terminal back: a Halt's message, or the first line of a
  // run-time error's report ("Runtime error N at XXXX:XXXX"). May be empty.
  std::string message;
  // The line for standard error: the file and the system's reason of a
  // run-time error, or what an unforeseen exception said. May be empty.
  std::string detail;
};

// Runs `body` and says how it ended: its return value; a Halt's code and
// message; a run-time error's number and report; 203 for std::bad_alloc;
// exit code 1 and "internal error" for any other exception. `program` names
// the program in that last line.
Outcome RunClassified(const std::function<int()>& body, const std::string& program);

// Prints an outcome: its message on the line console, its detail on
// standard error with every control byte mapped (see con::MessageText).
void Report(const Outcome& o);

}  // namespace rt
