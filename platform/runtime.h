// The run time that DOS programs relied on: checked file operations that stop
// the program with a numbered run-time error, text files read line by line,
// and the ways a program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <signal.h>

namespace rt {

// Run-time error numbers: DOS codes of a failed call and the run time's own.
enum ErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kReadPastEnd = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kInvalidNumeric = 106,
  kHeapOverflow = 203,
};

// A failure the program does not handle itself. The caller of a program's run
// function prints "Runtime error N at XXXX:XXXX" and a second line naming the
// file and the system's reason, then exits with N.
struct RuntimeError : std::runtime_error {
  RuntimeError(int code, std::string file, std::string reason, uint16_t address);
  int Code;
  std::string File;    // may be empty
  std::string Reason;  // the system's reason, e.g. "No such file or directory"
  uint16_t Address;    // stands in for the code offset of the failing call
};

// Where a failing call is in the source. The standard type where the library
// has it; clang 14 (the fuzz build) lacks it with this library, so a stand-in
// made of the same compiler built-ins takes its place there.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    SourceLocation s;
    s.file_ = file;
    s.line_ = line;
    return s;
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }
  const char* file_ = "";
  unsigned line_ = 0;
};
#endif

[[noreturn]] void Fail(int code, std::string file = {}, std::string reason = {},
                       SourceLocation where = SourceLocation::current());

// The run-time error of a failed system call: the DOS code of `err` (a
// missing folder told from a missing file), naming `file`, with the system's
// reason.
[[noreturn]] void FailErrno(int err, const std::string& file, bool writing,
                            SourceLocation where = SourceLocation::current());

// A program ending on purpose (a foreseen failure or a normal end deep inside
// a call chain). `message` holds code page bytes printed on the line console
// after any screen host has given the terminal back; it may be empty.
// `detail` names the file and what was wrong with it, for the line on
// standard error after the message (see rt::Report); it may be empty.
struct Halt {
  int Code = 0;
  std::string Message;  // printed as is, then a line end, when not empty
  std::string Detail;
};
[[noreturn]] void Stop(int code, std::string message = {}, std::string detail = {});

// Maps an errno value to the DOS error code a program would have seen.
int DosErrorFromErrno(int err, bool writing = false);

// What is wrong with an input that is no regular file, for the line on
// standard error.
inline constexpr const char* kNotRegularReason = "no regular file (a pipe, a device or a socket): it is not read";
// Ends the run with exit code 1 and, on standard error only, the line
// naming `name` and kNotRegularReason: the refusal is no text of the
// program's own, and a program writing its text to standard output keeps it
// clean.
[[noreturn]] void RefuseNotRegular(const std::string& name);
// True when `name` is there and is neither a regular file nor a folder (an
// input checked at start before it is opened later).
bool IsNonRegular(const std::string& name);

// Which file a name stands for and when it last changed (its identity and
// change time): a file rewritten in place or replaced by another has a
// stamp of its own.
struct FileStamp {
  uint64_t Dev = 0, Ino = 0;
  int64_t ChangedSec = 0, ChangedNsec = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at `name` (a link not followed); none when there is
// no file.
bool StampOf(const std::string& name, FileStamp& stamp);

// An untyped file with a record size of 1. Every operation is checked: a
// failure throws RuntimeError, except the Try* opening attempts, which return
// false so that the program can handle them.
class File {
 public:
  enum class Mode { Read, ReadWrite };
  File();
  ~File();  // closes without reporting
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Only a regular file opens: a pipe, a device or a socket is refused (and
  // never waited on), as a folder is. Open then ends the program with exit
  // code 1 and the line on standard error naming the file (RefuseNotRegular); TryOpen returns
  // false with errno EINVAL.
  bool TryOpen(const std::string& name, Mode mode = Mode::Read);
  bool TryCreate(const std::string& name);  // create or truncate, read/write
  void Open(const std::string& name, Mode mode = Mode::Read);
  void Create(const std::string& name);

  // Block read: reads up to n bytes, returns the count (short at end of file).
  std::size_t Read(void* buf, std::size_t n);
  // Block read without a count: a short read is run-time error 100.
  void ReadExact(void* buf, std::size_t n);
  // Block write: returns the bytes stored (short when the disk is full).
  std::size_t Write(const void* buf, std::size_t n);
  // Block write without a count: a short write is run-time error 101.
  void WriteExact(const void* buf, std::size_t n);
  void WriteExact(std::string_view bytes) { WriteExact(bytes.data(), bytes.size()); }
  // The pieces one after the other, handed to the system in one call (a
  // file written in many calls takes longer to put on disk); counts as one
  // write. A short write is run-time error 101.
  void WriteExact(std::span<const std::span<const uint8_t>> pieces);

  void Seek(uint64_t pos);
  uint64_t Pos() const;
  uint64_t Size() const;
  FileStamp Stamp() const;
  void Truncate();  // at the current position
  void Close();     // a file only read closes without a report
  void Flush();     // data on disk (fsync), for files that are renamed into place
  // For a large file written from start to end and then flushed: while the
  // writing goes on, a helper thread puts what has been written on disk
  // (fdatasync) each time another `stretch` bytes have been written, so that
  // the disk works while the program does and little is left for Flush.
  // Flush still makes the whole file durable; a failed disk write met by the
  // helper is reported by Flush. Ends with Flush, Close, or the File.
  void WriteBehind(std::size_t stretch);
  // Says the file is read from here to its end in order, so that the system
  // reads ahead further.
  void ReadAhead();
  // Takes over `fd`, an open descriptor now at `pos`, as a file known by
  // `name` (an output set's temporary under its final name). A file open
  // before is closed first.
  void Adopt(int fd, std::string name, uint64_t pos = 0);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }

 private:
  void Check() const;
  struct Behind;
  void NoteWritten();
  void EndWriteBehind();
  int fd_ = -1;
  bool notRegular_ = false;  // the last opening attempt met no regular file
  bool writable_ = true;     // opened for writing: a failed close may have lost bytes
  std::string name_;
  uint64_t pos_ = 0;
  std::unique_ptr<Behind> behind_;  // the helper of WriteBehind, while it runs
  uint64_t nextNote_ = 0;           // the helper is told again once pos_ is here
  int behindErr_ = 0;               // a failed disk write the helper met
};

// A text file read line by line: CR LF or a bare LF ends a line, a line is cut
// at 255 bytes (the rest of it skipped), Ctrl-Z ends the file. A last line
// without a line end is still a line. A CR right before the end of the text
// (the end of the file or a Ctrl-Z) ends the line; any other bare CR is a
// character of its line.
class TextReader {
 public:
  bool TryOpen(const std::string& name);
  void Open(const std::string& name);
  // Reads the next line into `line`; false when the file has no more lines.
  bool ReadLine(std::string& line);
  bool Eof();
  void Close();
  // Where the next line starts, as a byte offset into the file; Seek goes
  // back (or on) to such a place, as if the file had been read up to it.
  uint64_t Tell() const { return file_.Pos() - (len_ - pos_); }
  void Seek(uint64_t pos);
  // Cut length of a line; a Part may ask for longer lines.
  std::size_t MaxLine = 255;

 private:
  bool Fill();
  File file_;
  std::vector<char> buf_ = std::vector<char>(1 << 16);
  std::size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
};

// A text file written through a buffer; a failed write is run-time error 101.
class TextWriter {
 public:
  void Create(const std::string& name);
  bool TryCreate(const std::string& name);
  void Write(std::string_view bytes);
  void WriteLn(std::string_view bytes = {}) {
    Write(bytes);
    Write("\r\n");
  }
  void Close();
  void Flush();  // to disk, for files renamed into place
  File& file() { return file_; }

 private:
  void Drain();
  File file_;
  std::string buf_;
};

void Erase(const std::string& name);                             // checked delete
bool TryErase(const std::string& name);                          // quiet delete
void Rename(const std::string& from, const std::string& to);     // checked, replaces `to`
bool TryRename(const std::string& from, const std::string& to);  // false with errno set
// The file a name stands for: a symbolic link resolved, so that rewriting the
// file keeps the link; any other name as it is.
std::string ResolveLink(const std::string& name);

// Test hooks: make the run time's file operations fail on purpose.
namespace faults {
// The nth write from now (1 = the next one), counted over all files, stores no
// byte, as on a full disk. 0 turns it off.
void FailWriteAt(long nth);
// The nth read from now fails with run-time error `code`. 0 turns it off.
void FailReadAt(long nth, int code = kReadPastEnd);
// The nth flush to disk (File::Flush), close (File::Close of a file open for
// writing; one only read closes without a report) or rename
// (Rename, TryRename, an output set's commit) from now fails with EIO.
void FailFsyncAt(long nth);
void FailCloseAt(long nth);
void FailRenameAt(long nth);
// The nth rename from now and every one after it fail, as on a file system
// that has gone away.
void FailRenamesFrom(long nth);
// Hard links are refused, as on a file system without them (an output set
// then moves an earlier file aside instead of linking it).
void RefuseHardLinks(bool refuse);
// Every flush a WriteBehind helper makes fails with EIO; the count of the
// helpers' flushes so far (since the last Reset).
void FailWriteBehind(bool fail);
long WriteBehindFlushes();
bool HardLinksRefused();
// Called once as each output set's commit begins (another program changing
// a file meanwhile); empty turns it off.
void BeforeCommit(std::function<void()> call);
void CommitBegins();
// The nth flush of a folder's names (an output set's, after its renames or
// before them for its record) from now fails with EIO.
void FailFolderFlushAt(long nth);
bool FolderFlushFails();  // counts one folder flush
// Every call that changes files (an open, write, flush, close, rename, link,
// mkdir or unlink of the run time or an output set) is counted; with
// KillAtCall the program is killed by SIGKILL at the nth, as by a power cut
// or the OOM killer at that moment. 0 turns it off.
void KillAtCall(long nth);
long CallsSoFar();
void CountCall();
void Reset();
long WritesSoFar();  // writes seen since the last Reset
}  // namespace faults

// While one lives, this thread holds every signal, so that a thread made
// meanwhile takes none of the ending signals (nor any other) and the
// program's handlers run on the thread that installed them.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A thread made under SignalsHeld. Throws std::system_error when no thread
// can be made.
std::thread StartQuietThread(std::function<void()> body);

// The processors this run may use (taskset, a container's share), not those
// of the machine; at least 1.
unsigned UsableProcessors();

// Runs a line-console program: returns its exit code, after reporting how it
// ended (see run_end.h). SIGINT, SIGTERM and SIGHUP remove the temporaries of
// its output sets meanwhile.
int RunMain(const std::function<int()>& body);

}  // namespace rt
