#include "colopt/colopt.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <termios.h>
#include <unistd.h>

#include "colopt/optimizer.h"
#include "common/utf8.h"
#include "platform/console.h"
#include "platform/ending_signals.h"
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

// Writes the new file on a thread of its own, behind the optimizer: batches
// of whole blocks, each written in blocks of 65535 bytes, in order. After a
// write that stores less than it was given (the disk is full), the rest is
// not written.
class BlockWriter {
 public:
  static constexpr std::size_t kBatch = 8 * kBlock;

  explicit BlockWriter(rt::File& out) : out_(out) {
    thread_ = rt::StartQuietThread([this] { Run(); });
  }
  ~BlockWriter() { Stop(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Queues a batch, waiting while a few are queued already; returns an empty
  // buffer for the next one.
  std::vector<uint8_t> Push(std::vector<uint8_t> batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < 2; });
    queue_.push_back(std::move(batch));
    std::vector<uint8_t> next;
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
    changed_.notify_all();
    lock.unlock();
    next.clear();
    next.reserve(kBatch);
    return next;
  }

  bool Failed() const { return failed_.load(); }

  // Waits until everything queued is written; false when a write failed. A
  // failure the run time reports is thrown here.
  bool End() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
    }
    Stop();
    if (error_) std::rethrow_exception(error_);
    return !failed_.load();
  }

 private:
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      std::vector<uint8_t> batch = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      changed_.notify_all();
      lock.unlock();
      try {
        for (std::size_t at = 0; at < batch.size() && !failed_.load(); at += kBlock) {
          const std::size_t n = std::min(kBlock, batch.size() - at);
          if (out_.Write(batch.data() + at, n) != n) failed_.store(true);
        }
      } catch (...) {
        failed_.store(true);
        lock.lock();
        if (!error_) error_ = std::current_exception();
        lock.unlock();
      }
      lock.lock();
      spare_.push_back(std::move(batch));
      busy_ = false;
      changed_.notify_all();
    }
  }

  rt::File& out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> queue_;
  std::vector<std::vector<uint8_t>> spare_;
  bool busy_ = false, stop_ = false;
  std::atomic<bool> failed_{false};
  std::exception_ptr error_;
  std::thread thread_;
};

// Where the optimized text goes: into a temporary of the run time's output
// set (beside the file, keeping its permissions, renamed over it at the
// end), in blocks of 65535 bytes, written on a thread of their own. While
// the text is still the same as the file, nothing is written: the blocks
// are compared with the file's own bytes, and the temporary is made, and the
// same part copied into it, only when a block differs. So an already
// optimized file is not touched.
class Rewrite {
 public:
  // `stamp`: the file as the program opened it; another program's change
  // since then is never replaced.
  Rewrite(const std::string& target, uint64_t oldSize, const rt::FileStamp& stamp)
      : target_(target), oldSize_(oldSize), stamp_(stamp) {
    original_.Open(target);
  }

  void Put(const uint8_t* p, std::size_t n) {
    while (n > 0 && !writer_) {
      const std::size_t take = std::min(n, kBlock - block_.size());
      block_.insert(block_.end(), p, p + take);
      p += take;
      n -= take;
      if (block_.size() == kBlock) Flush();
    }
    if (n > 0 && !writer_->Failed()) Write(p, n);
  }

  // False when a write stored less than it was given (the disk is full);
  // the temporary is then gone and the file unchanged.
  bool Finish() {
    if (!block_.empty()) Flush();
    if (!writer_ && same_ != oldSize_) Start();  // the text got shorter at its end
    if (writer_) {
      if (!batch_.empty()) writer_->Push(std::move(batch_));
      if (!writer_->End()) return false;
    }
    if (set_) set_->Commit();
    return true;
  }

 private:
  void Flush() {
    if (!writer_ && !SameAsOriginal()) Start();
    if (writer_) Write(block_.data(), block_.size());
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
    rt::File& out = set_->Add(target_);
    set_->ReplaceOnlyUnchanged(
        target_, stamp_,
        con::CodePageText(target_) + " was changed by another program while it was optimized: it is left as it is.");
    out.WriteBehind(kWriteBehind);
    writer_ = std::make_unique<BlockWriter>(out);
    batch_.reserve(BlockWriter::kBatch);
    original_.Seek(0);
    back_.resize(kBlock);
    for (uint64_t at = 0; at < same_;) {
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kBlock, same_ - at));
      original_.ReadExact(back_.data(), n);
      Write(back_.data(), n);
      at += n;
    }
  }

  // On to the writer, in batches of whole blocks.
  void Write(const uint8_t* p, std::size_t n) {
    while (n > 0) {
      const std::size_t take = std::min(n, BlockWriter::kBatch - batch_.size());
      batch_.insert(batch_.end(), p, p + take);
      p += take;
      n -= take;
      if (batch_.size() == BlockWriter::kBatch) batch_ = writer_->Push(std::move(batch_));
    }
  }

  std::string target_;
  uint64_t oldSize_;
  rt::FileStamp stamp_;
  rt::File original_;
  std::vector<uint8_t> block_, back_;
  uint64_t same_ = 0;  // bytes at the start that are the same as the file's
  std::unique_ptr<rt::OutputSet> set_;
  std::unique_ptr<BlockWriter> writer_;  // once the temporary is made
  std::vector<uint8_t> batch_;           // the batch being filled for it
};

// Reads the file on a thread of its own, one piece ahead of the optimizer.
class Reader {
 public:
  Reader(rt::File& file, std::size_t piece) : file_(file) {
    for (std::vector<uint8_t>& b : buf_) b.resize(piece);
    thread_ = rt::StartQuietThread([this] { Run(); });
  }
  ~Reader() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The next piece, of 0 bytes at the end of the file; the piece got before
  // is read over from now on. A failed read is thrown here, in its turn.
  std::pair<const uint8_t*, std::size_t> Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (taken_ >= 0) {
      full_[taken_] = false;
      changed_.notify_all();
    }
    changed_.wait(lock, [&] { return full_[next_] || failure_; });
    if (!full_[next_]) std::rethrow_exception(failure_);
    taken_ = next_;
    next_ ^= 1;
    return {buf_[taken_].data(), size_[taken_]};
  }

 private:
  void Run() {
    for (int i = 0;; i ^= 1) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || !full_[i]; });
        if (stop_) return;
      }
      std::size_t n = 0;
      try {
        n = file_.Read(buf_[i].data(), buf_[i].size());
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::current_exception();
        changed_.notify_all();
        return;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        size_[i] = n;
        full_[i] = true;
      }
      changed_.notify_all();
      if (n == 0) return;
    }
  }

  rt::File& file_;
  std::vector<uint8_t> buf_[2];
  std::size_t size_[2] = {0, 0};
  bool full_[2] = {false, false};
  int next_ = 0, taken_ = -1;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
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

// Puts the optimized text in place. Every way a write can fail (a full
// disk, a file past the size limit, a failed write, flush or rename) is the
// one message, with the file and the system's reason on standard error;
// false then, and the file is unchanged.
bool WriteOut(Rewrite& rewrite) {
  std::string detail;
  try {
    if (rewrite.Finish()) return true;
  } catch (const rt::RuntimeError& e) {
    if (e.Code != rt::kDiskWriteError) throw;
    detail = e.File + ": " + e.Reason;
  }
  con::WriteLn("Error writing data.");
  if (!detail.empty()) con::Warn(detail);
  return false;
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
  const rt::FileStamp stamp = file.Stamp();
  if (auto w = utf8::SourceWarning("colopt", name)) con::Warn(*w);

  // What the program works in: the pieces it reads and what it writes.
  std::unique_ptr<Reader> reader;
  std::unique_ptr<Rewrite> rewrite;

  const bool isLong = oldSize > kLongFile;
  if (isLong) {
    // The whole file is optimized as one text: there are no parts to speak of.
    con::WriteLn("File is longer than 64k.");
    con::WriteLn("Press \"Y\" if you want to optimize it, any other will stop the program.");
    con::Flush();
    if (std::toupper(static_cast<unsigned char>(AnswerKey(answers))) != 'Y') return kExitDone;
  }

  file.ReadAhead();
  try {
    reader = std::make_unique<Reader>(file, kReadPiece);
  } catch (const std::bad_alloc&) {
    con::WriteLn("Not enough memory - need another " + std::to_string(2 * kBlock) + " bytes");
    return kExitUsage;
  }
  try {
    rewrite = std::make_unique<Rewrite>(target, oldSize, stamp);
  } catch (const std::bad_alloc&) {
    con::WriteLn("Not enough memory - need another " + std::to_string(kBlock) + " bytes");
    return kExitUsage;
  }
  const unsigned threads = std::min(kThreads, rt::UsableProcessors());
  StreamOptimizer optimizer([&rewrite](const uint8_t* p, std::size_t n) { rewrite->Put(p, n); }, threads);
  for (auto piece = reader->Next(); piece.second > 0; piece = reader->Next()) optimizer.Feed(piece.first, piece.second);
  reader.reset();
  file.Close();
  Statistics stats = optimizer.Finish();
  if (stats.NewSize > stats.OldSize) {
    // Cannot happen (every code written was taken from the input), but the
    // file must never grow: it stays as it is.
    rewrite.reset();
    stats.NewSize = stats.OldSize;
  } else if (!WriteOut(*rewrite)) {
    return kExitWriteFailed;
  }
  con::WriteLn("Done.");
  con::WriteLn(StatisticsLine(stats.NewSize, stats.OldSize));
  return kExitDone;
}

}  // namespace colopt
