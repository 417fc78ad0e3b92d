#include "platform/runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

namespace {

long g_failWriteAt = 0;
long g_failReadAt = 0;
int g_failReadCode = kReadPastEnd;
long g_writes = 0;
long g_failFsyncAt = 0;
long g_failCloseAt = 0;
long g_failRenameAt = 0;
bool g_refuseHardLinks = false;

// Counts down an injected failure; true when this call is the one to fail.
bool Injected(long& countdown) {
  if (countdown > 0 && --countdown == 0) {
    errno = EIO;
    return true;
  }
  return false;
}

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
      code(c),
      file(std::move(f)),
      reason(std::move(r)),
      address(a) {}

void Fail(int code, std::string file, std::string reason, SourceLocation where) {
  throw RuntimeError(code, std::move(file), std::move(reason), AddressOf(where));
}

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

void Stop(int code, std::string message) { throw Halt{code, std::move(message)}; }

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

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& o) noexcept : fd_(o.fd_), name_(std::move(o.name_)), pos_(o.pos_) { o.fd_ = -1; }

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    name_ = std::move(o.name_);
    pos_ = o.pos_;
    o.fd_ = -1;
  }
  return *this;
}

namespace {
// Opens a path and refuses directories, as DOS refuses to open them (access denied).
int OpenChecked(const std::string& name, int flags, int& err) {
  int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    err = EISDIR;
    return -1;
  }
  return fd;
}
}  // namespace

bool File::TryOpen(const std::string& name, Mode mode) {
  if (fd_ >= 0) ::close(fd_);
  int err = 0;
  fd_ = OpenChecked(name, mode == Mode::Read ? O_RDONLY : O_RDWR, err);
  name_ = name;
  pos_ = 0;
  errno = err;
  return fd_ >= 0;
}

bool File::TryCreate(const std::string& name) {
  if (fd_ >= 0) ::close(fd_);
  int err = 0;
  fd_ = OpenChecked(name, O_RDWR | O_CREAT | O_TRUNC, err);
  name_ = name;
  pos_ = 0;
  errno = err;
  return fd_ >= 0;
}

void File::Open(const std::string& name, Mode mode) {
  if (!TryOpen(name, mode)) FailErrno(errno, name, false);
}

void File::Create(const std::string& name) {
  if (!TryCreate(name)) FailErrno(errno, name, true);
}

void File::Check() const {
  if (fd_ < 0) Fail(kFileNotOpen, name_, "file not open");
}

std::size_t File::Read(void* buf, std::size_t n) {
  Check();
  if (g_failReadAt > 0 && --g_failReadAt == 0) Fail(g_failReadCode, name_, "injected read failure");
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

std::size_t File::Write(const void* buf, std::size_t n) {
  Check();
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
  return put;
}

void File::WriteExact(const void* buf, std::size_t n) {
  if (Write(buf, n) != n) Fail(kDiskWriteError, name_, "disk write error (disk full?)");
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

void File::Truncate() {
  Check();
  if (::ftruncate(fd_, static_cast<off_t>(pos_)) != 0) FailErrno(errno, name_, true);
}

void File::Flush() {
  Check();
  if (Injected(g_failFsyncAt)) FailErrno(EIO, name_, true);
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) FailErrno(errno, name_, true);
}

void File::Close() {
  Check();
  int fd = fd_;
  fd_ = -1;
  if (Injected(g_failCloseAt)) {
    ::close(fd);
    FailErrno(EIO, name_, true);
  }
  if (::close(fd) != 0 && errno != EINTR) FailErrno(errno, name_, true);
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

bool TextReader::ReadLine(std::string& line) {
  line.clear();
  if (Eof()) return false;
  while (Fill()) {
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
    if (line.size() < maxLine) line.push_back(c);
  }
  return true;
}

void TextReader::Seek(uint64_t pos) {
  file_.Seek(pos);
  pos_ = len_ = 0;
  ended_ = false;
}

void TextReader::Close() {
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
  if (::unlink(name.c_str()) != 0) FailErrno(errno, name, true);
}

bool TryErase(const std::string& name) { return ::unlink(name.c_str()) == 0; }

bool TryRename(const std::string& from, const std::string& to) {
  if (Injected(g_failRenameAt)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void Rename(const std::string& from, const std::string& to) {
  if (!TryRename(from, to)) FailErrno(errno, to, true);
}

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
void RefuseHardLinks(bool refuse) { g_refuseHardLinks = refuse; }
bool HardLinksRefused() { return g_refuseHardLinks; }
void Reset() {
  g_refuseHardLinks = false;
  g_failWriteAt = g_failReadAt = 0;
  g_failFsyncAt = g_failCloseAt = g_failRenameAt = 0;
  g_writes = 0;
}
long WritesSoFar() { return g_writes; }
}  // namespace faults

}  // namespace rt
