#include "platform/recovery.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console.h"

namespace rt {

namespace {

constexpr char kPrefix[] = ".zoxel-";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr std::size_t kMostNamed = 3;  // private folders left alone named in the summary
constexpr char kRecordTitle[] = "zoxel commit 1";

bool IsOurs(const char* name) { return std::strncmp(name, kPrefix, kPrefixLength) == 0 && name[kPrefixLength]; }

bool IsDigits(const char* p, const char* end) {
  if (p == end) return false;
  for (; p != end; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// A name an output set makes in its private folder: ".N" for a new file,
// ".N~" for an earlier one kept during the commit, ".lock" and ".commit",
// or a scratch file's name, which never begins with a dot.
enum class Kind { Temporary, Earlier, Lock, Record, Scratch, Foreign };
Kind KindOf(const char* name) {
  if (name[0] != '.') return Kind::Scratch;
  if (std::strcmp(name, ".lock") == 0) return Kind::Lock;
  if (std::strcmp(name, ".commit") == 0) return Kind::Record;
  const char* end = name + std::strlen(name);
  if (IsDigits(name + 1, end)) return Kind::Temporary;
  if (end - name > 2 && end[-1] == '~' && IsDigits(name + 1, end - 1)) return Kind::Earlier;
  return Kind::Foreign;
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string Join(const std::string& dir, const char* name) { return (dir == "/" ? "" : dir) + "/" + name; }

std::string Canonical(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

bool SameFile(const struct stat& st, uint64_t dev, uint64_t ino) {
  return static_cast<uint64_t>(st.st_dev) == dev && static_cast<uint64_t>(st.st_ino) == ino;
}

// The lock of a temporary (a file, or a private folder's ".lock"), taken if
// no living run holds it.
enum class LockState { Absent, Alive, Dead, Unknown };
struct HeldLock {
  int Fd = -1;
  HeldLock() = default;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() {
    if (Fd >= 0) ::close(Fd);
  }
};

LockState TakeLock(const std::string& path, HeldLock& held) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? LockState::Absent : LockState::Unknown;
  held.Fd = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return LockState::Unknown;
  int r;
  while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
  if (r != 0) return errno == EWOULDBLOCK ? LockState::Alive : LockState::Unknown;
  // Locked by us now: a run that made the name a moment ago checks the name
  // after its own lock and makes another.
  struct stat now {};
  if (::lstat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) return LockState::Alive;
  return LockState::Dead;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// Splits a record line at its tabs, undoing Escape in each field.
std::vector<std::string> Fields(const char* line, std::size_t length) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < length; ++i) {
    const char c = line[i];
    if (c == '\n') break;
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < length) {
      const char n = line[++i];
      fields.back() += n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// A record, read line by line each time it is walked, so that a set of any
// size takes the same memory.
class Record {
 public:
  explicit Record(const std::string& path) : file_(std::fopen(path.c_str(), "re")) {}
  ~Record() {
    if (file_) std::fclose(file_);
    std::free(line_);
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // Reads the record through: true when it is whole (it ends with its count
  // of lines) and every path in it is one a commit of `private` writes.
  bool Check(const std::string& privateFolder) {
    if (!file_ || !Next() || fields_.size() != 1 || fields_[0] != kRecordTitle) return false;
    bool found = false;
    long files = 0;
    while (Next()) {
      if (fields_[0] == "folder" && fields_.size() == 2 && files == 0) {
        const std::string& f = fields_[1];
        if (f.empty() || f[0] != '/' || !IsOurs(Base(f).c_str())) return false;
        folders_.push_back(f);
        found = found || f == privateFolder;
      } else if (fields_[0] == "file" && fields_.size() == 6) {
        if (!ValidLine()) return false;
        ++files;
      } else {
        return fields_[0] == "end" && fields_.size() == 2 && found && fields_[1] == std::to_string(files) && !Next();
      }
    }
    return false;
  }

  const std::vector<std::string>& folders() const { return folders_; }

  // Walks the file lines again from the start.
  template <class Visit>
  void EachLine(Visit visit) {
    std::rewind(file_);
    while (Next())
      if (fields_[0] == "file") visit(line_info_);
  }

 private:
  bool Next() {
    const ssize_t n = ::getline(&line_, &capacity_, file_);
    if (n <= 0) return false;
    if (line_[n - 1] != '\n') return false;  // cut short
    fields_ = Fields(line_, static_cast<std::size_t>(n));
    if (fields_[0] == "file" && fields_.size() == 6) {
      line_info_.Final = fields_[1];
      line_info_.Temp = fields_[2];
      line_info_.Earlier = fields_[3];
      line_info_.Dev = std::strtoull(fields_[4].c_str(), nullptr, 10);
      line_info_.Ino = std::strtoull(fields_[5].c_str(), nullptr, 10);
    }
    return true;
  }

  // The final file lies beside one of the set's private folders, and its new
  // and earlier files inside that folder, under the names a commit gives
  // them: a record can move no other file.
  bool ValidLine() const {
    const CommitLine& l = line_info_;
    if (IsOurs(Base(l.Final).c_str()) || Base(l.Final).empty()) return false;
    for (const std::string& f : folders_) {
      if (Parent(l.Final) != Parent(f) || Parent(l.Temp) != f || Parent(l.Earlier) != f) continue;
      return KindOf(Base(l.Temp).c_str()) == Kind::Temporary && KindOf(Base(l.Earlier).c_str()) == Kind::Earlier;
    }
    return false;
  }

  std::FILE* file_;
  char* line_ = nullptr;
  std::size_t capacity_ = 0;
  std::vector<std::string> fields_;
  std::vector<std::string> folders_;
  CommitLine line_info_;
};

class Scan {
 public:
  Repairs Done;

  void Folder(const std::string& dir, bool subfolders) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const uid_t me = ::geteuid();
    while (const dirent* e = ::readdir(d)) {
      const char* name = e->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      unsigned char type = e->d_type;
      struct stat st {};
      const bool ours = IsOurs(name);
      if (ours || type == DT_UNKNOWN) {
        if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (ours) {
        // Another user's temporaries are theirs to repair.
        if (st.st_uid != me) continue;
        if (type == DT_REG) Alone(Join(dir, name));
        else if (type == DT_DIR) Private(Join(dir, name));
      } else if (subfolders && type == DT_DIR) {
        Folder(Join(dir, name), true);
      }
    }
    ::closedir(d);
  }

 private:
  void Unjudged(const std::string& path) {
    if (Done.UnjudgedNames.size() < kMostNamed) Done.UnjudgedNames.push_back(path);
    ++Done.Unjudged;
  }

  // A new file written beside its final name.
  void Alone(const std::string& path) {
    HeldLock lock;
    if (TakeLock(path, lock) == LockState::Dead && ::unlink(path.c_str()) == 0) ++Done.Removed;
  }

  void Private(const std::string& path) {
    HeldLock lock;
    switch (TakeLock(path + "/.lock", lock)) {
      case LockState::Alive: return;
      case LockState::Unknown: Unjudged(path); return;
      case LockState::Absent:
        // Made a moment ago and not yet locked, or left so: an empty folder
        // can go (its maker then makes another); anything else cannot be told.
        if (::rmdir(path.c_str()) == 0) ++Done.Removed;
        else if (errno != ENOENT) Unjudged(path);
        return;
      case LockState::Dead: break;
    }
    struct stat st {};
    if (::lstat((path + "/.commit").c_str(), &st) == 0) {
      Record record(path + "/.commit");
      if (record.Check(Canonical(path))) {
        FromRecord(path, record);
        return;
      }
    }
    // No whole record: no file of the set was put in place yet.
    if (!OnlyOurs(path, false)) {
      Unjudged(path);
      return;
    }
    Empty(path);
  }

  // True when every name in a private folder is one a set makes there (with
  // `earlier`, an earlier file kept during a commit too).
  bool OnlyOurs(const std::string& path, bool earlier) {
    DIR* d = ::opendir(path.c_str());
    if (!d) return false;
    bool ours = true;
    while (const dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      struct stat st {};
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const Kind k = KindOf(e->d_name);
      if (!S_ISREG(st.st_mode) || k == Kind::Foreign || (k == Kind::Earlier && !earlier)) {
        ours = false;
        break;
      }
    }
    ::closedir(d);
    return ours;
  }

  // Removes every file of a private folder, its lock last, and the folder.
  void Empty(const std::string& path) {
    if (DIR* d = ::opendir(path.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const Kind k = KindOf(e->d_name);
        if (e->d_name[0] == '.' && (k == Kind::Foreign || k == Kind::Lock)) continue;  // ".", "..", the lock
        if (::unlinkat(::dirfd(d), e->d_name, 0) == 0 && (k == Kind::Temporary || k == Kind::Scratch)) ++Done.Removed;
      }
      ::closedir(d);
    }
    ::unlink((path + "/.lock").c_str());
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) Unjudged(path);
  }

  // A set that was being put in place: completed when every new file is
  // still there (as a temporary or at its final name), otherwise given its
  // earlier files back.
  void FromRecord(const std::string& path, Record& record) {
    const std::string self = Canonical(path);
    std::vector<std::unique_ptr<HeldLock>> others;
    for (const std::string& f : record.folders()) {
      if (f == self) continue;
      struct stat st {};
      if (::lstat(f.c_str(), &st) == 0 && (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())) {
        Unjudged(path);
        return;
      }
      others.push_back(std::make_unique<HeldLock>());
      const LockState s = TakeLock(f + "/.lock", *others.back());
      if (s == LockState::Alive) return;  // another run repairs it now
      if (s == LockState::Unknown) {
        Unjudged(path);
        return;
      }
    }
    bool whole = true;
    record.EachLine([&](const CommitLine& l) {
      struct stat st {};
      const bool waiting = ::lstat(l.Temp.c_str(), &st) == 0 && SameFile(st, l.Dev, l.Ino);
      const bool placed = !waiting && ::lstat(l.Final.c_str(), &st) == 0 && SameFile(st, l.Dev, l.Ino);
      whole = whole && (waiting || placed);
    });
    record.EachLine([&](const CommitLine& l) {
      struct stat st {};
      if (whole) {
        if (::lstat(l.Temp.c_str(), &st) == 0 && SameFile(st, l.Dev, l.Ino) &&
            ::rename(l.Temp.c_str(), l.Final.c_str()) == 0)
          ++Done.Completed;
        return;
      }
      const bool present = ::lstat(l.Final.c_str(), &st) == 0;
      const bool isNew = present && SameFile(st, l.Dev, l.Ino);
      struct stat kept {};
      const bool haveEarlier = ::lstat(l.Earlier.c_str(), &kept) == 0;
      if (isNew && haveEarlier) {
        if (::rename(l.Earlier.c_str(), l.Final.c_str()) == 0) ++Done.PutBack;
      } else if (isNew) {
        if (::unlink(l.Final.c_str()) == 0) ++Done.PutBack;  // there was no file of that name
      } else if (!present && haveEarlier) {
        if (::rename(l.Earlier.c_str(), l.Final.c_str()) == 0) ++Done.PutBack;  // moved aside
      }
    });
    for (const std::string& f : record.folders()) {
      const int fd = ::open(Parent(f).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
      }
    }
    // The record goes last of all, with the folder that was found.
    for (const std::string& f : record.folders())
      if (f != self) EmptyKept(f);
    EmptyKept(path);
  }

  void EmptyKept(const std::string& path) {
    if (OnlyOurs(path, true)) Empty(path);
    else Unjudged(path);
  }
};

std::mutex g_doneMutex;
std::unordered_set<std::string> g_done;  // folders repaired in this run, "/" at the end for trees
std::unordered_set<std::string> g_seen;  // the same as the callers named them

}  // namespace

bool LockNewTemporary(int fd, const std::string& path) {
  int r;
  while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {}
  struct stat mine {
  }, named{};
  if (::fstat(fd, &mine) != 0) return true;
  if (::lstat(path.c_str(), &named) != 0) return false;
  return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

std::string Repairs::Summary(const std::string& where) const {
  std::string out;
  auto part = [&out](long n, const char* one, const char* many) {
    if (n == 0) return;
    out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? one : many);
  };
  part(Completed, "file of a half-written set put in place", "files of half-written sets put in place");
  part(PutBack, "earlier file given back", "earlier files given back");
  part(Removed, "temporary removed", "temporaries removed");
  if (!out.empty()) out = "Repaired " + where + " after a run that ended early: " + out + ".";
  if (Unjudged > 0) {
    if (!out.empty()) out += " ";
    out += "Left as they are, as they hold what no run of these programs leaves, or no lock tells whose they are: ";
    for (std::size_t i = 0; i < UnjudgedNames.size(); ++i) out += (i ? ", " : "") + UnjudgedNames[i];
    if (Unjudged > static_cast<long>(UnjudgedNames.size()))
      out += " and " + std::to_string(Unjudged - static_cast<long>(UnjudgedNames.size())) + " more";
    out += ".";
  }
  return out;
}

Repairs RepairFolder(const std::string& dir, bool subfolders) {
  Scan scan;
  scan.Folder(dir, subfolders);
  return std::move(scan.Done);
}

void RecoverBeforeWriting(const std::string& dir, bool subfolders) {
  {
    // Most calls name a folder seen before, as it was named then.
    std::lock_guard<std::mutex> lock(g_doneMutex);
    if (!subfolders && !g_seen.insert(dir).second) return;
  }
  const std::string real = Canonical(dir);
  if (real.empty()) return;
  {
    std::lock_guard<std::mutex> lock(g_doneMutex);
    if (g_done.count(real) && !subfolders) return;
    for (std::string up = real;; up = Parent(up)) {
      if (g_done.count(up + "/")) return;
      if (up == "/") break;
    }
    g_done.insert(subfolders ? real + "/" : real);
  }
  const Repairs done = RepairFolder(dir, subfolders);
  const std::string line = done.Summary(subfolders ? dir + " and the folders in it" : dir);
  if (!line.empty()) con::Warn(line);
}

void ForgetRepairedFolders() {
  std::lock_guard<std::mutex> lock(g_doneMutex);
  g_done.clear();
  g_seen.clear();
}

std::string CommitRecordHeader(const std::vector<std::string>& folders) {
  std::string out = std::string(kRecordTitle) + "\n";
  for (const std::string& f : folders) out += "folder\t" + Escape(f) + "\n";
  return out;
}

std::string CommitRecordLine(const CommitLine& l) {
  return "file\t" + Escape(l.Final) + "\t" + Escape(l.Temp) + "\t" + Escape(l.Earlier) + "\t" + std::to_string(l.Dev) +
         "\t" + std::to_string(l.Ino) + "\n";
}

std::string CommitRecordEnd(long lines) { return "end\t" + std::to_string(lines) + "\n"; }

}  // namespace rt
