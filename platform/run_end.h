// The end of a run: every way a program can end, turned into one outcome (an
// exit code and what is reported), the same for the line programs and for
// both hosts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace rt {

struct Outcome {
  int ExitCode = 0;
  // Code page bytes for the line console, printed after any screen host has
  // given the terminal back: a Halt's message, or the first line of a
  // run-time error's report ("Runtime error N at XXXX:XXXX"). May be empty.
  std::string Message;
  // The line for standard error, after the program's name: the file and
  // what was wrong with it (a Halt's detail, a run-time error's file and
  // the system's reason), or what an unforeseen exception said. May be empty.
  std::string Detail;
};

// Runs `body` and says how it ended: its return value; a Halt's code,
// message and detail; a run-time error's number and report; 203 for std::bad_alloc;
// exit code 1 and "internal error" for any other exception. `program` names
// the program in that last line.
Outcome RunClassified(const std::function<int()>& body, const std::string& program);

// Why `file` cannot be read as a file, for the line on standard error: the
// system's reason when it cannot be opened, "a folder, where a file is
// wanted" for a folder; empty when it opens as a file.
std::string WhyNotAFile(const std::string& file);

// The line on standard error for `file`: its name and WhyNotAFile's reason,
// or `what` (the first line of it) when it opens.
std::string FileFault(const std::string& file, std::string_view what);

// Prints an outcome: its message on the line console, its detail on
// standard error with every control byte mapped (see con::MessageText).
void Report(const Outcome& o);

}  // namespace rt
