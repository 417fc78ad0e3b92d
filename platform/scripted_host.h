// The headless host: input comes from a script of keys, mouse actions and
// waits; its clock is virtual, so delays cost no real time. It is the test
// harness and a batch interface for users (--script FILE).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc.h"
#include "platform/run_end.h"

namespace pc {

// A script that cannot be read: names its line.
struct ScriptError : std::runtime_error {
  ScriptError(int line, const std::string& what);
  int Line;
};

struct ScriptEvent {
  enum Kind { Key, Move, Press, Release, Wait, Save };
  Kind Kind = Wait;
  uint8_t Ch = 0;      // Key: the character, or 0 for an extended key
  uint8_t Scan = 0;    // Key: the scan code of an extended key
  int X = 0, Y = 0;    // Move: text column and row
  uint8_t Button = 0;  // Press, Release
  int Ms = 0;          // Wait
  std::string File;    // Save
  int Line = 0;        // script line it came from
};

// Parses the script language; throws ScriptError.
std::vector<ScriptEvent> ParseScript(std::string_view text);

class ScriptedHost : public Host {
 public:
  explicit ScriptedHost(std::vector<ScriptEvent> events);
  explicit ScriptedHost(std::string_view scriptText) : ScriptedHost(ParseScript(scriptText)) {}
  void Poll(Machine& m) override;
  void WaitKey(Machine& m) override;
  void Sleep(Machine& m, int ms) override;
  void Bell(Machine&) override { ++Bells; }
  bool Finished() const { return next_ >= events_.size(); }
  int Bells = 0;
  // The pictures the program had shown over the screen (Machine::ViewPicture),
  // as width x height, in order: the scripted host draws nothing, but a
  // script's run can tell what would have been seen.
  std::vector<std::pair<int, int>> PicturesShown;

 private:
  void Step(Machine& m);
  std::vector<ScriptEvent> events_;
  std::size_t next_ = 0;
  uint64_t dueAt_ = 0;
  const Picture* lastPicture_ = nullptr;
};

// Runs a program on a machine, as the real runner does, but leaves the
// machine for the caller to look at, and says how the run ended (the same
// outcome as the line programs': see run_end.h). The script used up while
// the program waits for input is a normal end with exit code 0.
using Outcome = rt::Outcome;
Outcome RunOn(Machine& m, const Program& program, const std::vector<std::string>& args);

// The text screen as plain text: rows of 80 characters in UTF-8, trailing
// blanks dropped.
std::string ScreenText(const Machine& m);

}  // namespace pc
