/*
 * Puts DOS-style file access and error numbers on top of POSIX calls. File holds one descriptor
 * and its position without buffering, while TextReader and TextWriter add a buffer and line
 * handling above it. The Try functions return false and leave the reason in errno; their plain
 * counterparts pass it to FailErrno, which throws a RuntimeError. A File may have a helper thread
 * that flushes while the writer goes on, and it is joined before the descriptor is closed. The
 * file functions also consult the counters of namespace faults, through which a test makes a
 * chosen call fail or kills the process there.
 */
#include "platform/runtime.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/console.h"

namespace rt {

namespace {

// Reads and writes may run on several threads (colopt reads ahead on one).
std::atomic<long> g_failWriteAt{0};
std::atomic<long> g_failReadAt{0};
int g_failReadCode = kReadPastEnd;
std::atomic<long> g_writes{0};
// Countdowns for Injected: 0 is off, and 3 lets two calls pass and fails the third.
long g_failFsyncAt = 0;
long g_failCloseAt = 0;
long g_failRenameAt = 0;
bool g_renamesStayBroken = false;  // every rename after the injected one fails too
// Set by TryRename after the injected failure when g_renamesStayBroken is on; it then holds until
// Reset.
bool g_renamesBroken = false;
bool g_refuseHardLinks = false;
// Read and changed by WriteBehind helpers on their own threads.
std::atomic<bool> g_failWriteBehind{false};
std::atomic<long> g_writeBehindFlushes{0};
long g_failFolderFlushAt = 0;
std::function<void()> g_beforeCommit;
// Compared with the running total in g_calls, so unlike the countdowns it is an absolute call
// number since the last Reset.
std::atomic<long> g_killAtCall{0};
std::atomic<long> g_calls{0};

// Counts down an injected failure; true when this call is the one to fail.
bool Injected(long& countdown) {
  // The test for a positive value comes first so that a spent countdown rests at 0 and fires once.
  if (countdown > 0 && --countdown == 0) {
    errno = EIO;
    return true;
  }
  return false;
}

// Hashes the file name and line, then folds the upper half into the lower: 0x12345678 becomes
// 0x1234 ^ 0x5678 = 0x444C. The same call site keeps its number until its line moves, and two
// sites may share one.
uint16_t AddressOf(const SourceLocation& where) {
  // A stable stand-in for the code offset: the failing call's place in the source.
  uint32_t h = 2166136261u;
  for (const char* p = where.file_name(); *p; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
  h = (h ^ where.line()) * 16777619u;
  return static_cast<uint16_t>(h ^ (h >> 16));
}

}  // namespace

RuntimeError::RuntimeError(int c, std::string f, std::string r, uint16_t a)
    : std::runtime_error("Runtime error " + std::to_string(c)),
      Code(c),
      File(std::move(f)),
      Reason(std::move(r)),
      Address(a) {}

void Fail(int code, std::string file, std::string reason, SourceLocation where) {
  throw RuntimeError(code, std::move(file), std::move(reason), AddressOf(where));
}

// Throws in every case. For ENOENT it looks at the folder part of the name: "out/a.txt" gives
// kPathNotFound when "out" is missing, while a name without a slash stays kFileNotFound. The
// reason is built from err, not errno, because the stat here may change errno.
void FailErrno(int err, const std::string& file, bool writing, SourceLocation where) {
  int code = DosErrorFromErrno(err, writing);
  if (err == ENOENT) {
    // DOS tells a missing folder (path not found) from a missing file.
    std::size_t slash = file.find_last_of('/');
    struct stat st {};
    if (slash != std::string::npos && slash > 0 &&
        (::stat(file.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
      code = kPathNotFound;
  }
  Fail(code, file, std::strerror(err), where);
}

void Stop(int code, std::string message, std::string detail) {
  throw Halt{code, std::move(message), std::move(detail)};
}

// The direction matters only for errors not listed: EIO becomes kDiskWriteError when writing and
// kReadPastEnd when reading.
int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EEXIST: return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskWriteError;
    case EBADF: return kFileNotOpen;
    default: return writing ? kDiskWriteError : kReadPastEnd;
  }
}

// ---------------------------------------------------------------- File

// The helper of WriteBehind: it waits until the writer has written another
// stretch, puts everything written so far on disk, and waits again.
struct File::Behind {
  explicit Behind(int f, std::size_t s) : Fd(f), Stretch(s) {}
  const int Fd;
  const std::size_t Stretch;
  std::mutex Mutex;
  std::condition_variable Wake;
  // Written, Stop and Err are shared between the writer and the helper and guarded by Mutex while
  // the helper runs.
  uint64_t Written = 0;  // as far as the writer has told
  bool Stop = false;
  int Err = 0;  // the first failed flush
  std::thread Thread;

  // With a stretch of 100 and Written told as 130, the helper flushes, sets flushed to 130 and
  // sleeps until Written reaches 230. A stop ends it without another flush; the remainder is left
  // to the fsync in File::Flush.
  void Run() {
    uint64_t flushed = 0;
    std::unique_lock<std::mutex> lock(Mutex);
    for (;;) {
      Wake.wait(lock, [&] { return Stop || Written >= flushed + Stretch; });
      if (Stop) return;
      // Copied before unlocking, since the writer may move Written on during the flush and those
      // later bytes must not count as flushed.
      const uint64_t upTo = Written;
      lock.unlock();
      int r = ::fdatasync(Fd);
      // Saved at once, before the calls below can change errno.
      int e = errno;
      if (g_failWriteBehind.load()) {
        r = -1;
        e = EIO;
      }
      g_writeBehindFlushes.fetch_add(1);
      lock.lock();
      if (r != 0 && e != EINVAL && e != EROFS && Err == 0) Err = e;
      flushed = upTo;
    }
  }
};

File::File() = default;

// The helper uses the same descriptor, so it is joined before the close; otherwise it could flush
// an unrelated file that was given the same number. A failed close goes unreported here, unlike in
// Close.
File::~File() {
  EndWriteBehind();
  if (fd_ >= 0) ::close(fd_);
}

// A running helper survives the move: it knows only its Behind object, which stays where it is on
// the heap, and the descriptor, whose number does not change.
File::File(File&& o) noexcept
    : fd_(o.fd_),
      writable_(o.writable_),
      name_(std::move(o.name_)),
      pos_(o.pos_),
      behind_(std::move(o.behind_)),
      nextNote_(o.nextNote_),
      behindErr_(o.behindErr_) {
  o.fd_ = -1;
}

File& File::operator=(File&& o) noexcept {
  // Without this test, assigning a file to itself would close its own descriptor.
  if (this != &o) {
    EndWriteBehind();
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    writable_ = o.writable_;
    name_ = std::move(o.name_);
    pos_ = o.pos_;
    behind_ = std::move(o.behind_);
    nextNote_ = o.nextNote_;
    behindErr_ = o.behindErr_;
    o.fd_ = -1;
  }
  return *this;
}

// Starts a helper that flushes after about every `stretch` bytes, replacing an earlier one; 0 just
// stops it. An error of the earlier helper is kept.
void File::WriteBehind(std::size_t stretch) {
  Check();
  EndWriteBehind();
  if (stretch == 0) return;
  auto b = std::make_unique<Behind>(fd_, stretch);
  try {
    // The thread gets the raw pointer, which stays valid when ownership passes to behind_ below.
    b->Thread = StartQuietThread([p = b.get()] { p->Run(); });
  } catch (const std::system_error&) {
    b.reset();  // no thread: Flush does all the work, as without the hint
  }
  behind_ = std::move(b);
  nextNote_ = pos_ + stretch;
}

void File::ReadAhead() {
  Check();
#if defined(POSIX_FADV_SEQUENTIAL)
  (void)::posix_fadvise(fd_, static_cast<off_t>(pos_), 0, POSIX_FADV_SEQUENTIAL);  // only a hint
#endif
}

// Needs a helper in behind_. The writing methods call it only once pos_ reaches nextNote_, so the
// lock is taken about once a stretch and not on each write.
void File::NoteWritten() {
  {
    std::lock_guard<std::mutex> lock(behind_->Mutex);
    behind_->Written = pos_;
  }
  behind_->Wake.notify_one();
  nextNote_ = pos_ + behind_->Stretch;
}

// Stops the helper, after the flush it may be making; keeps its error for Flush.
void File::EndWriteBehind() {
  if (!behind_) return;
  {
    std::lock_guard<std::mutex> lock(behind_->Mutex);
    behind_->Stop = true;
  }
  behind_->Wake.notify_one();
  behind_->Thread.join();
  // Read without the lock, as the thread has ended. The first error is kept because the kernel may
  // report a failed write-back to a descriptor only once, and the later fsync in Flush could then
  // succeed.
  if (behindErr_ == 0) behindErr_ = behind_->Err;
  behind_.reset();
}

namespace {
// Opens a path and refuses directories, as DOS refuses to open them (access
// denied). A file to read must be a regular one: a pipe, a device or a
// socket is never waited on (the open itself does not block) and refused
// with ENOTREGULAR.
constexpr int ENOTREGULAR = -1;
// Returns the descriptor, or -1 with the reason in `err`, which is untouched on success. With
// regularOnly false a device or pipe is accepted, and its descriptor is set back to blocking so
// that writes wait as usual.
int OpenChecked(const std::string& name, int flags, bool regularOnly, int& err) {
  int fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  struct stat st {};
  // The open descriptor is examined, not the name, so the answer holds for the very file that was
  // opened.
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode) || regularOnly) {
      ::close(fd);
      err = S_ISDIR(st.st_mode) ? EISDIR : ENOTREGULAR;
      return -1;
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return fd;
}
}  // namespace

// Follows links; a folder and a name that does not exist both give false.
bool IsNonRegular(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

void RefuseNotRegular(const std::string& name) { Stop(1, {}, name + ": " + kNotRegularReason); }

// The file held before is closed even when the new one cannot be opened. A missing file is not
// created in either mode.
bool File::TryOpen(const std::string& name, Mode mode) {
  faults::CountCall();
  EndWriteBehind();
  behindErr_ = 0;
  if (fd_ >= 0) ::close(fd_);
  int err = 0;
  fd_ = OpenChecked(name, mode == Mode::Read ? O_RDONLY : O_RDWR, true, err);
  writable_ = mode != Mode::Read;
  name_ = name;
  pos_ = 0;
  notRegular_ = err == ENOTREGULAR;
  // ENOTREGULAR is no system error number, so callers see EINVAL and notRegular_ keeps the
  // distinction.
  errno = notRegular_ ? EINVAL : err;
  return fd_ >= 0;
}

// Takes ownership of `fd`. Nothing is sought here, so `pos` must be where the descriptor already
// stands.
void File::Adopt(int fd, std::string name, uint64_t pos) {
  EndWriteBehind();
  behindErr_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  writable_ = true;
  name_ = std::move(name);
  pos_ = pos;
}

bool File::TryCreate(const std::string& name) {
  faults::CountCall();
  EndWriteBehind();
  behindErr_ = 0;
  if (fd_ >= 0) ::close(fd_);
  int err = 0;
  fd_ = OpenChecked(name, O_RDWR | O_CREAT | O_TRUNC, false, err);
  writable_ = true;
  name_ = name;
  pos_ = 0;
  errno = err;
  return fd_ >= 0;
}

void File::Open(const std::string& name, Mode mode) {
  if (TryOpen(name, mode)) return;
  // Must come before FailErrno, which would turn the EINVAL into kReadPastEnd.
  if (notRegular_) RefuseNotRegular(name);
  FailErrno(errno, name, false);
}

void File::Create(const std::string& name) {
  if (!TryCreate(name)) FailErrno(errno, name, true);
}

void File::Check() const {
  if (fd_ < 0) Fail(kFileNotOpen, name_, "file not open");
}

// Goes on after short reads, so a result below `n` means the end of the file was reached.
std::size_t File::Read(void* buf, std::size_t n) {
  Check();
  if (g_failReadAt.load() > 0 && --g_failReadAt == 0) Fail(g_failReadCode, name_, "injected read failure");
  auto* p = static_cast<char*>(buf);
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd_, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      FailErrno(errno, name_, false);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  pos_ += got;
  return got;
}

void File::ReadExact(void* buf, std::size_t n) {
  if (Read(buf, n) != n) Fail(kReadPastEnd, name_, "read past end of file");
}

// A full disk gives a short count, not an exception: if 60 of 100 bytes fit, it returns 60 and
// pos_ moves by 60. Other errors throw. WriteExact turns the short count into a run-time error.
std::size_t File::Write(const void* buf, std::size_t n) {
  Check();
  faults::CountCall();
  ++g_writes;
  if (g_failWriteAt > 0 && --g_failWriteAt == 0) return 0;  // a full disk stores nothing
  const auto* p = static_cast<const char*>(buf);
  std::size_t put = 0;
  while (put < n) {
    ssize_t r = ::write(fd_, p + put, n - put);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      FailErrno(errno, name_, true);
    }
    if (r == 0) break;
    put += static_cast<std::size_t>(r);
  }
  pos_ += put;
  if (behind_ && pos_ >= nextNote_) NoteWritten();
  return put;
}

void File::WriteExact(const void* buf, std::size_t n) {
  if (Write(buf, n) != n) Fail(kDiskWriteError, name_, "disk write error (disk full?)");
}

void File::WriteExact(std::span<const std::span<const uint8_t>> pieces) {
  Check();
  auto full = [this] { Fail(kDiskWriteError, name_, "disk write error (disk full?)"); };
  faults::CountCall();
  ++g_writes;
  if (g_failWriteAt > 0 && --g_failWriteAt == 0) full();  // a full disk stores nothing
  // As many pieces at a time as the system takes, each call going on where
  // the one before stopped.
  constexpr std::size_t kMostPieces = 1024;
  std::vector<iovec> vec;
  vec.reserve(std::min(pieces.size(), kMostPieces));
  std::size_t next = 0, skip = 0;  // the first piece not yet handed over, and its bytes already written
  while (next < pieces.size()) {
    vec.clear();
    for (std::size_t i = next; i < pieces.size() && vec.size() < kMostPieces; ++i) {
      const std::size_t from = i == next ? skip : 0;
      if (pieces[i].size() > from)
        vec.push_back({const_cast<uint8_t*>(pieces[i].data()) + from, pieces[i].size() - from});
    }
    // A writev with no pieces would return 0, which is taken below for a full disk.
    if (vec.empty()) break;  // only empty pieces were left
    const ssize_t r = ::writev(fd_, vec.data(), static_cast<int>(vec.size()));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) full();
      FailErrno(errno, name_, true);
    }
    if (r == 0) full();
    pos_ += static_cast<uint64_t>(r);
    // Steps over what was written. With pieces of 4, 6 and 5 bytes and r = 7, the first is done
    // and 3 bytes of the second, so next = 1 and skip = 3. An empty piece has a rest of 0 and is
    // passed without using up any of `left`.
    for (std::size_t left = static_cast<std::size_t>(r); left > 0;) {
      const std::size_t rest = pieces[next].size() - skip;
      if (left < rest) {
        skip += left;
        left = 0;
      } else {
        left -= rest;
        skip = 0;
        ++next;
      }
    }
  }
  if (behind_ && pos_ >= nextNote_) NoteWritten();
}

void File::Seek(uint64_t pos) {
  Check();
  if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) FailErrno(errno, name_, false);
  pos_ = pos;
}

uint64_t File::Pos() const {
  Check();
  return pos_;
}

uint64_t File::Size() const {
  Check();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) FailErrno(errno, name_, false);
  return static_cast<uint64_t>(st.st_size);
}

namespace {
// Device and inode tell which file it is; the change time tells whether its content or attributes
// were altered since.
FileStamp StampFrom(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}
}  // namespace

FileStamp File::Stamp() const {
  Check();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) FailErrno(errno, name_, false);
  return StampFrom(st);
}

// Uses lstat, so for a symbolic link this is the stamp of the link itself, whereas File::Stamp
// describes the file that was opened through it. `stamp` is left alone on failure.
bool StampOf(const std::string& name, FileStamp& stamp) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return false;
  stamp = StampFrom(st);
  return true;
}

// Cuts at the current position, not at the start; Seek(0) comes first to empty a file.
void File::Truncate() {
  Check();
  if (::ftruncate(fd_, static_cast<off_t>(pos_)) != 0) FailErrno(errno, name_, true);
}

// Ends write-behind for good: later writes go without a helper until WriteBehind is called again.
// The helper's error is not cleared, so a repeated Flush fails too.
void File::Flush() {
  Check();
  faults::CountCall();
  EndWriteBehind();
  if (Injected(g_failFsyncAt)) FailErrno(EIO, name_, true);
  if (behindErr_ != 0) FailErrno(behindErr_, name_, true);
  // EINVAL and EROFS mean that the descriptor cannot be synced at all, as with a pipe, and are not
  // counted as lost data.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) FailErrno(errno, name_, true);
}

void File::Close() {
  Check();
  faults::CountCall();
  EndWriteBehind();
  int fd = fd_;
  // Given up before anything below can throw, so the destructor does not close the same number
  // again.
  fd_ = -1;
  if (!writable_) {
    // Nothing of ours can be lost when a file only read fails to close.
    ::close(fd);
    return;
  }
  if (Injected(g_failCloseAt)) {
    ::close(fd);
    FailErrno(EIO, name_, true);
  }
  // On Linux the descriptor is already released when close reports EINTR; a second try could hit a
  // file another thread has just opened.
  if (::close(fd) != 0 && errno != EINTR) FailErrno(errno, name_, true);
}

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

std::thread StartQuietThread(std::function<void()> body) {
  // A new thread inherits the signal mask of its creator, so it starts with signals blocked and
  // they are handled on other threads. The caller's own mask comes back on return.
  SignalsHeld held;
  return std::thread(std::move(body));
}

unsigned UsableProcessors() {
  cpu_set_t set;
  // Counts the processors this process may run on: 2 when it is pinned to two of eight.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// ---------------------------------------------------------------- TextReader

bool TextReader::TryOpen(const std::string& name) {
  pos_ = len_ = 0;
  ended_ = false;
  return file_.TryOpen(name, File::Mode::Read);
}

void TextReader::Open(const std::string& name) {
  pos_ = len_ = 0;
  ended_ = false;
  file_.Open(name, File::Mode::Read);
}

// True when buf_[pos_] is an unread byte. ended_ is tested first, so bytes after a Ctrl-Z are not
// delivered though they may still be in the buffer.
bool TextReader::Fill() {
  if (ended_) return false;
  if (pos_ < len_) return true;
  len_ = file_.Read(buf_.data(), buf_.size());
  pos_ = 0;
  if (len_ == 0) ended_ = true;
  return len_ > 0;
}

bool TextReader::Eof() {
  if (!Fill()) return true;
  if (buf_[pos_] == 0x1A) {
    ended_ = true;
    return true;
  }
  return false;
}

// "ab\r\ncd" gives "ab", then "cd", then false: a last line without a line end still counts. In
// "a\rb" the CR is kept as part of the line.
bool TextReader::ReadLine(std::string& line) {
  line.clear();
  if (Eof()) return false;
  while (Fill()) {
    // Copied out because the Fill after a CR may replace the whole buffer.
    char c = buf_[pos_];
    if (c == 0x1A) {  // Ctrl-Z: the end of the file, this line ends here
      ended_ = true;
      return true;
    }
    ++pos_;
    if (c == '\n') return true;
    if (c == '\r') {
      // A CR at the end of the text ends the line, whether the file ends
      // there or a Ctrl-Z does; a bare CR inside a line is part of it.
      if (!Fill()) return true;
      if (buf_[pos_] == '\n') {
        ++pos_;
        return true;
      }
      if (buf_[pos_] == 0x1A) {
        ended_ = true;
        return true;
      }
    }
    // Bytes beyond MaxLine are dropped, but reading goes on to the line end, so the next call
    // starts on the next line.
    if (line.size() < MaxLine) line.push_back(c);
  }
  return true;
}

void TextReader::Seek(uint64_t pos) {
  file_.Seek(pos);
  pos_ = len_ = 0;
  ended_ = false;
}

void TextReader::Close() {
  // File::Close fails on a file that is not open; here closing twice does nothing.
  if (file_.IsOpen()) file_.Close();
}

// ---------------------------------------------------------------- TextWriter

void TextWriter::Create(const std::string& name) {
  buf_.clear();
  file_.Create(name);
}

bool TextWriter::TryCreate(const std::string& name) {
  buf_.clear();
  return file_.TryCreate(name);
}

// Bytes gather until there are 65536 or more, so a full disk may show only in a later Write, Flush
// or Close.
void TextWriter::Write(std::string_view bytes) {
  buf_.append(bytes);
  if (buf_.size() >= (1 << 16)) Drain();
}

void TextWriter::Drain() {
  if (!buf_.empty()) file_.WriteExact(buf_.data(), buf_.size());
  buf_.clear();
}

void TextWriter::Flush() {
  Drain();
  file_.Flush();
}

void TextWriter::Close() {
  Drain();
  file_.Close();
}

// ---------------------------------------------------------------- names

void Erase(const std::string& name) {
  faults::CountCall();
  if (::unlink(name.c_str()) != 0) FailErrno(errno, name, true);
}

bool TryErase(const std::string& name) {
  faults::CountCall();
  return ::unlink(name.c_str()) == 0;
}

bool TryRename(const std::string& from, const std::string& to) {
  faults::CountCall();
  // After FailRenamesFrom(2) the first rename works, the second fails and sets g_renamesBroken,
  // and the later ones fail through that flag.
  if (g_renamesBroken || Injected(g_failRenameAt)) {
    g_renamesBroken = g_renamesStayBroken;
    errno = EIO;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void Rename(const std::string& from, const std::string& to) {
  if (!TryRename(from, to)) FailErrno(errno, to, true);
}

// A rename onto a link replaces the link itself; onto the name returned here it replaces the
// link's target. A link whose target is missing comes back unchanged, since realpath fails.
std::string ResolveLink(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
  return name;
}

namespace faults {
void FailWriteAt(long nth) { g_failWriteAt = nth; }
void FailReadAt(long nth, int code) {
  g_failReadAt = nth;
  g_failReadCode = code;
}
void FailFsyncAt(long nth) { g_failFsyncAt = nth; }
void FailCloseAt(long nth) { g_failCloseAt = nth; }
void FailRenameAt(long nth) { g_failRenameAt = nth; }
void FailRenamesFrom(long nth) {
  g_failRenameAt = nth;
  g_renamesStayBroken = true;
}
void RefuseHardLinks(bool refuse) { g_refuseHardLinks = refuse; }
void FailFolderFlushAt(long nth) { g_failFolderFlushAt = nth; }
void BeforeCommit(std::function<void()> call) { g_beforeCommit = std::move(call); }
void CommitBegins() {
  if (g_beforeCommit) g_beforeCommit();
}
bool FolderFlushFails() { return Injected(g_failFolderFlushAt); }
void KillAtCall(long nth) { g_killAtCall.store(nth); }
long CallsSoFar() { return g_calls.load(); }
// Callers count before doing their work, so a kill at call 5 leaves the fifth operation undone.
// SIGKILL cannot be caught, so no handler or destructor runs.
void CountCall() {
  const long n = g_calls.fetch_add(1) + 1;
  if (n == g_killAtCall.load()) ::raise(SIGKILL);
}
bool HardLinksRefused() { return g_refuseHardLinks; }
void FailWriteBehind(bool fail) { g_failWriteBehind.store(fail); }
long WriteBehindFlushes() { return g_writeBehindFlushes.load(); }
// Restores the state of a fresh process, except g_failReadCode, which FailReadAt sets anew each
// time.
void Reset() {
  g_refuseHardLinks = false;
  g_failWriteAt = g_failReadAt = 0;
  g_failFsyncAt = g_failCloseAt = g_failRenameAt = 0;
  g_renamesStayBroken = g_renamesBroken = false;
  g_writes = 0;
  g_failFolderFlushAt = 0;
  g_beforeCommit = nullptr;
  g_killAtCall.store(0);
  g_calls.store(0);
  g_failWriteBehind.store(false);
  g_writeBehindFlushes.store(0);
}
long WritesSoFar() { return g_writes; }
}  // namespace faults

}  // namespace rt
