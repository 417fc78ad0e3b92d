// Fixtures of the zox2htm tests: a scratch directory to run in, source texts
// built from lines, and runs of the program on the scripted host.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/scripted_host.h"
#include "testing/scratch_dir.h"
#include "zox2htm/state.h"
#include "zox2htm/zox2htm.h"

namespace zox2htm::testing {

// A fresh directory that is the current one while the fixture lives: the
// export writes its files there.
class ScratchDir : public zoxel::testing::ScratchDir {
 public:
  ScratchDir() : zoxel::testing::ScratchDir("zox2htm", Enter::Yes) {}
};

using zoxel::testing::ReadFile;
using zoxel::testing::WriteFile;

// Lines joined with CR LF, each ended.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// An article: its id line, the body lines, "$END".
inline std::string Article(const std::string& id, std::vector<std::string> body) {
  body.insert(body.begin(), id);
  body.push_back("$END");
  return Lines(body);
}

// One run of zox2htm on the scripted host; the machine and the state stay
// for the test to look at.
struct Session {
  explicit Session(const std::string& script) : Host(script), M(Host) {}
  pc::Outcome Start(const std::vector<std::string>& args) {
    std::vector<std::string> full = {"zox2htm"};
    full.insert(full.end(), args.begin(), args.end());
    return pc::RunOn(
        M, [this](pc::Machine& mm, const std::vector<std::string>& a) { return RunZox2Htm(S, mm, a); }, full);
  }
  uint8_t Char(int column, int row) const { return M.Text[row * 160 + column * 2]; }
  uint8_t Attr(int column, int row) const { return M.Text[row * 160 + column * 2 + 1]; }
  // Screen row `row` (0 to 24) as text, trailing blanks dropped.
  std::string ScreenRow(int row) const {
    std::string line;
    for (int c = 0; c < 80; ++c) line.push_back(static_cast<char>(Char(c, row) == 0 ? ' ' : Char(c, row)));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }
  int PointerColumn() const { return M.MouseX() / 8; }
  int PointerRow() const { return M.MouseY() / 8; }

  pc::ScriptedHost Host;
  pc::Machine M;
  State S;
};

}  // namespace zox2htm::testing
