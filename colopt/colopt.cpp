#include "colopt/colopt.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include <termios.h>
#include <unistd.h>

#include "colopt/optimizer.h"
#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/runtime.h"

namespace colopt {

namespace {

constexpr std::size_t kBlock = 65535;  // the most that one write of the file takes

// Writes `text` over the file `target` through the run time's output set
// (a temporary beside it that keeps its permissions, renamed over it); false
// when a write stores less than it was given (the disk is full), and then
// the temporary is gone and `target` unchanged.
bool Replace(const std::string& target, const std::string& text) {
  rt::OutputSet set;
  rt::File& out = set.Add(target);
  for (std::size_t at = 0; at < text.size(); at += kBlock) {
    std::size_t n = std::min(kBlock, text.size() - at);
    if (out.Write(text.data() + at, n) != n) return false;
  }
  set.Commit();
  return true;
}

// The answer to the question: one key on a terminal, taken without Enter and
// not echoed; otherwise (a pipe, a file, a test's stream) the first character
// of a line. 0 when nothing comes.
char AnswerKey(std::istream& answers) {
  if (&answers == &std::cin && ::isatty(STDIN_FILENO)) {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios oneKey = saved;
      oneKey.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      oneKey.c_cc[VMIN] = 1;
      oneKey.c_cc[VTIME] = 0;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &oneKey);
      char key = 0;
      const ssize_t n = ::read(STDIN_FILENO, &key, 1);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      return n == 1 ? key : 0;
    }
  }
  std::string answer;
  if (!std::getline(answers, answer) || answer.empty()) return 0;
  return answer[0];
}

}  // namespace

std::string StatisticsLine(uint64_t newSize, uint64_t oldSize) {
  uint64_t p = oldSize == 0 ? 10000
                            : static_cast<uint64_t>(static_cast<unsigned __int128>(newSize) * 10000 / oldSize);
  std::string hundredths = std::to_string(p % 100);
  if (hundredths.size() < 2) hundredths.insert(0, 1, '0');
  return "Optimization : " + std::to_string(newSize) + "/" + std::to_string(oldSize) + " (" +
         std::to_string(p / 100) + "." + hundredths + "%)";
}

int RunColopt(const std::vector<std::string>& args, std::istream& answers) {
  con::WriteLn();
  con::WriteLn("Zoxel Ansi Optimizer v.1.00 - rebuilt for the Zoxel tool set");
  if (args.size() < 2) {
    con::Write("\n");
    con::WriteLn("Parameter missing !");
    con::WriteLn("COLOPT.EXE file.00x");
    return kExitUsage;
  }
  const std::string& name = args[1];
  const std::string target = rt::ResolveLink(name);

  // Opened for writing as well, so that a file we may not change stops here.
  rt::File file;
  file.Open(target, rt::File::Mode::ReadWrite);
  const uint64_t oldSize = file.Size();

  std::string in, out;
  try {
    in.resize(oldSize);
  } catch (const std::bad_alloc&) {
    con::WriteLn("Not enough memory - need another " + std::to_string(2 * oldSize) + " bytes");
    return kExitUsage;
  }
  try {
    out.reserve(oldSize + 64);
  } catch (const std::bad_alloc&) {
    in = std::string();
    con::WriteLn("Not enough memory - need another " + std::to_string(oldSize) + " bytes");
    return kExitUsage;
  }

  const bool isLong = oldSize > kLongFile;
  if (isLong) {
    // The whole file is optimized as one text: there are no parts to speak of.
    con::WriteLn("File is longer than 64k.");
    con::WriteLn("Press \"Y\" if you want to optimize it, any other will stop the program.");
    con::Flush();
    if (std::toupper(static_cast<unsigned char>(AnswerKey(answers))) != 'Y') return kExitDone;
  }

  file.ReadExact(in.data(), in.size());
  file.Close();

  const Statistics stats = Optimize(in, out);
  // A text that is already as short as it gets is left as it is.
  if (out != in && !Replace(target, out)) {
    con::WriteLn("Error writing data.");
    return kExitWriteFailed;
  }
  con::WriteLn("Done.");
  con::WriteLn(StatisticsLine(stats.newSize, stats.oldSize));
  return kExitDone;
}

}  // namespace colopt
