#include "colopt/colopt.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include <termios.h>
#include <unistd.h>

#include "colopt/optimizer.h"
#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/runtime.h"

namespace colopt {

namespace {

constexpr std::size_t kBlock = 65535;  // the most that one write of the file takes
// The new file goes to disk in stretches of this size while it is being made,
// so that the flush before the rename has little left to wait for.
constexpr std::size_t kWriteBehind = 8u << 20;
// The file is read in pieces of this size, and the articles of a piece are
// optimized on up to kThreads threads at once.
constexpr std::size_t kReadPiece = 2u << 20;
constexpr unsigned kThreads = 4;

// Where the optimized text goes: in blocks of 65535 bytes into a temporary
// of the run time's output set (beside the file, keeping its permissions,
// renamed over it at the end). While the text is still the same as the
// file, nothing is written: the blocks are compared with the file's own
// bytes, and the temporary is made, and the same part copied into it, only
// when a block differs. So an already optimized file is not touched.
class Rewrite {
 public:
  Rewrite(const std::string& target, uint64_t oldSize) : target_(target), oldSize_(oldSize) { original_.Open(target); }

  void Put(const uint8_t* p, std::size_t n) {
    while (n > 0 && !failed_) {
      if (block_.empty() && n >= kBlock && out_ != nullptr) {
        // A whole block, written from where it is.
        Write(p, kBlock);
        p += kBlock;
        n -= kBlock;
        continue;
      }
      const std::size_t take = std::min(n, kBlock - block_.size());
      block_.insert(block_.end(), p, p + take);
      p += take;
      n -= take;
      if (block_.size() == kBlock) Flush();
    }
  }

  // False when a write stored less than it was given (the disk is full);
  // the temporary is then gone and the file unchanged.
  bool Finish() {
    if (!block_.empty()) Flush();
    if (!failed_ && out_ == nullptr && same_ != oldSize_) Start();  // the text got shorter at its end
    if (failed_) return false;
    if (set_) set_->Commit();
    return true;
  }

 private:
  void Flush() {
    if (out_ == nullptr && !SameAsOriginal()) Start();
    if (out_ != nullptr) Write(block_.data(), block_.size());
    else same_ += block_.size();
    block_.clear();
  }

  bool SameAsOriginal() {
    back_.resize(block_.size());
    original_.Seek(same_);
    return original_.Read(back_.data(), back_.size()) == back_.size() && back_ == block_;
  }

  // The temporary, with the part that is the same as the file.
  void Start() {
    set_ = std::make_unique<rt::OutputSet>();
    out_ = &set_->Add(target_);
    out_->WriteBehind(kWriteBehind);
    original_.Seek(0);
    back_.resize(kBlock);
    for (uint64_t at = 0; at < same_ && !failed_;) {
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kBlock, same_ - at));
      original_.ReadExact(back_.data(), n);
      Write(back_.data(), n);
      at += n;
    }
  }

  void Write(const uint8_t* p, std::size_t n) {
    if (out_->Write(p, n) != n) failed_ = true;
  }

  std::string target_;
  uint64_t oldSize_;
  rt::File original_;
  std::vector<uint8_t> block_, back_;
  uint64_t same_ = 0;  // bytes at the start that are the same as the file's
  std::unique_ptr<rt::OutputSet> set_;
  rt::File* out_ = nullptr;
  bool failed_ = false;
};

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
      rt::KeepTerminalModes(STDIN_FILENO, saved);  // Ctrl-C at the question gives them back too
      ::tcsetattr(STDIN_FILENO, TCSANOW, &oneKey);
      char key = 0;
      const ssize_t n = ::read(STDIN_FILENO, &key, 1);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      rt::ForgetTerminalModes();
      return n == 1 ? key : 0;
    }
  }
  std::string answer;
  if (!std::getline(answers, answer) || answer.empty()) return 0;
  return answer[0];
}

}  // namespace

std::string StatisticsLine(uint64_t newSize, uint64_t oldSize) {
  uint64_t p = oldSize == 0 ? 10000 : static_cast<uint64_t>(static_cast<unsigned __int128>(newSize) * 10000 / oldSize);
  std::string hundredths = std::to_string(p % 100);
  if (hundredths.size() < 2) hundredths.insert(0, 1, '0');
  return "Optimization : " + std::to_string(newSize) + "/" + std::to_string(oldSize) + " (" + std::to_string(p / 100) +
         "." + hundredths + "%)";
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

  // The two blocks the program works in: what it reads and what it writes.
  std::vector<uint8_t> in;
  std::unique_ptr<Rewrite> rewrite;
  try {
    in.resize(kReadPiece);
  } catch (const std::bad_alloc&) {
    con::WriteLn("Not enough memory - need another " + std::to_string(2 * kBlock) + " bytes");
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

  try {
    rewrite = std::make_unique<Rewrite>(target, oldSize);
  } catch (const std::bad_alloc&) {
    con::WriteLn("Not enough memory - need another " + std::to_string(kBlock) + " bytes");
    return kExitUsage;
  }
  const unsigned threads = std::max(1u, std::min(kThreads, std::thread::hardware_concurrency()));
  StreamOptimizer optimizer([&rewrite](const uint8_t* p, std::size_t n) { rewrite->Put(p, n); }, threads);
  file.ReadAhead();
  while (const std::size_t n = file.Read(in.data(), in.size())) optimizer.Feed(in.data(), n);
  file.Close();
  Statistics stats = optimizer.Finish();
  if (stats.newSize > stats.oldSize) {
    // Cannot happen (every code written was taken from the input), but the
    // file must never grow: it stays as it is.
    rewrite.reset();
    stats.newSize = stats.oldSize;
  } else if (!rewrite->Finish()) {
    con::WriteLn("Error writing data.");
    return kExitWriteFailed;
  }
  con::WriteLn("Done.");
  con::WriteLn(StatisticsLine(stats.newSize, stats.oldSize));
  return kExitDone;
}

}  // namespace colopt
