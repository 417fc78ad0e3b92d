#include "platform/output_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cleanup_registry.h"
#include "platform/recovery.h"

namespace rt {

namespace {

using cleanup::CommitWindow;
using cleanup::Node;
using cleanup::Publish;
using cleanup::Register;
using cleanup::Release;

std::string FolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

std::string BaseOf(const std::string& name) { return name.substr(name.rfind('/') + 1); }

// The whole of `bytes` written to `fd`; false with errno set.
bool WriteAll(int fd, const std::string& bytes) {
  faults::CountCall();
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t r = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) {
      errno = ENOSPC;
      return false;
    }
    at += static_cast<std::size_t>(r);
  }
  return true;
}

// Puts the names of a folder on disk: 0, or the errno of a failed flush. A
// folder that cannot be opened, or whose file system flushes no folders,
// counts as flushed.
int FlushFolder(const std::string& dir) {
  faults::CountCall();
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int err = 0;
  if (faults::FolderFlushFails()) err = EIO;
  else if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
  ::close(fd);
  return err;
}

// Makes a new name ".zoxel-" and six random characters in `dir` through
// `make` (a mkdir or an exclusive create, true when it made the name), and
// registers it for the clean-up only once it is ours: an existing name of
// that form, whoever's it is, is never touched. No clean-up runs in
// between, so a signal right after finds the name. Errors name `name`.
template <class Make>
std::string MakeUniqueName(const std::string& dir, const std::string& name, bool folder, Node*& node, Make make) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  CommitWindow window;
  for (int attempt = 0;; ++attempt) {
    uint8_t random[6];
    if (::getentropy(random, sizeof random) != 0) FailErrno(errno, name, true);
    std::string path = (dir == "/" ? "" : dir) + "/.zoxel-";
    for (uint8_t r : random) path.push_back(kLetters[r % (sizeof kLetters - 1)]);
    node = Register(path, folder, false);
    if (make(path)) {
      Publish(node);
      return path;
    }
    const int err = errno;
    Release(node);
    if (err != EEXIST || attempt == 100) FailErrno(err, name, true);
  }
}

}  // namespace

// ---------------------------------------------------------------- the set

struct OutputSet::Folder {
  std::string Dir;   // the final files' folder
  std::string Path;  // the private folder in it
  std::string Real;  // the same, as an absolute path without links
  cleanup::Node* Node = nullptr;
  int LockFd = -1;  // holds the lock of ".lock" while the set lives
  cleanup::Node* LockNode = nullptr;
  cleanup::Node* RecordNode = nullptr;  // ".commit", while files are put in place
  int Counter = 0;
  struct Scratch {
    std::string Path;
    cleanup::Node* Node;
  };
  std::vector<Folder::Scratch> Scratch;
};

struct OutputSet::Entry {
  std::string Final;
  std::string Temp;
  cleanup::Node* TempNode = nullptr;
  std::string Earlier;  // the earlier file, kept during a commit
  cleanup::Node* EarlierNode = nullptr;
  bool HadEarlier = false;
  bool MovedAside = false;  // the earlier file renamed away (no hard link)
  bool Stranded = false;    // could not be put back: kept
  bool Placed = false;
  OutputSet::Folder* Folder = nullptr;
  uint64_t Dev = 0, Ino = 0;  // the new file
  bool Guarded = false;       // replaces only the file of `Stamp`
  FileStamp Stamp;
  std::string ChangedMessage;
  int LockFd = -1;  // the lock of a file written beside its final name
  void Unlock() {
    if (LockFd >= 0) ::close(LockFd);
    LockFd = -1;
  }
  rt::File File;
  std::unique_ptr<TextWriter> Text;
  rt::File& Out() { return Text ? Text->file() : File; }
};

struct OutputSet::Made {
  std::string Path;
  cleanup::Node* Node = nullptr;
};

OutputSet::OutputSet() = default;

OutputSet::~OutputSet() {
  Discard();
  // Only an empty folder goes; one a commit put files into stays.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    ::rmdir((*it)->Path.c_str());
    Release((*it)->Node);
  }
}

void OutputSet::ReplaceOnlyUnchanged(const std::string& name, const FileStamp& stamp, std::string message) {
  const auto it = byName_.find(name);
  if (it == byName_.end()) return;
  it->second->Guarded = true;
  it->second->Stamp = stamp;
  it->second->ChangedMessage = std::move(message);
}

void OutputSet::MakeFolder(const std::string& name) {
  auto made = std::make_unique<Made>();
  made->Path = name;
  {
    CommitWindow window;  // made and registered before any signal can come
    made->Node = Register(name, true, false);
    faults::CountCall();
    if (::mkdir(name.c_str(), 0777) == 0) {
      Publish(made->Node);
      made_.push_back(std::move(made));
      return;
    }
  }
  const int err = errno;
  Release(made->Node);
  struct stat st {};
  if (err == EEXIST && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  Fail(DosErrorFromErrno(err == EEXIST ? ENOTDIR : err, true), name, std::strerror(err == EEXIST ? ENOTDIR : err));
}

OutputSet::Folder& OutputSet::FolderFor(const std::string& name) {
  const std::string dir = FolderOf(name);
  for (auto& f : folders_)
    if (f->Dir == dir) return *f;
  RecoverBeforeWriting(dir);
  auto f = std::make_unique<Folder>();
  f->Dir = dir;
  Folder& made = *f;
  // The folder and its locked ".lock" are made together, before any signal
  // can come: a scan elsewhere sees the folder either empty (and may remove
  // it; we then make another) or locked.
  f->Path = MakeUniqueName(dir, name, true, f->Node, [&made](const std::string& path) {
    faults::CountCall();
    if (::mkdir(path.c_str(), 0700) != 0) return false;
    const std::string lock = path + "/.lock";
    made.LockNode = Register(lock, false, false);
    faults::CountCall();
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int err = errno;
    if (fd >= 0 && LockNewTemporary(fd, lock)) {
      Publish(made.LockNode);
      made.LockFd = fd;
      return true;
    }
    if (fd >= 0) ::close(fd);
    Release(made.LockNode);
    if (fd < 0 && err != ENOENT) {
      ::rmdir(path.c_str());
      errno = err;
      return false;
    }
    errno = EEXIST;  // the scan has it: another name
    return false;
  });
  if (char* real = ::realpath(f->Path.c_str(), nullptr)) {
    f->Real = real;
    std::free(real);
  }
  folders_.push_back(std::move(f));
  return *folders_.back();
}

OutputSet::Entry& OutputSet::NewEntry(const std::string& name) {
  struct stat st {};
  const bool exists = ::lstat(name.c_str(), &st) == 0;
  if (name.empty() || name.back() == '/' || (exists && S_ISDIR(st.st_mode))) FailErrno(EISDIR, name, true);
  // A read-only file is refused, as rewriting it in place would be.
  if (exists && S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0)
    FailErrno(errno, name, true);

  // A set of one file writes it under a name of its own beside the final
  // file: one rename puts it in place or leaves the earlier file, so there
  // is nothing to roll back. With more files (or scratch files) every file
  // goes into a private folder in its folder, where the earlier files are
  // kept during the commit; a file written beside its final name so far
  // moves there now.
  // Only the first file of a set can be beside its final name, and only
  // while it is the set's one file.
  const auto same = byName_.find(name);
  const bool alone = folders_.empty() && (entries_.empty() || (entries_.size() == 1 && same != byName_.end()));
  Folder* folder = nullptr;
  if (!alone) {
    if (entries_.size() == 1 && !entries_[0]->Folder) MoveIntoFolder(*entries_[0]);
    folder = &FolderFor(name);
  }
  if (same != byName_.end()) {  // the second file of a name replaces the first
    Entry* old = same->second;
    old->Out() = File();
    ::unlink(old->Temp.c_str());
    Release(old->TempNode);
    old->Unlock();
    byName_.erase(same);
    entries_.erase(std::find_if(entries_.begin(), entries_.end(), [old](const auto& e) { return e.get() == old; }));
  }

  auto e = std::make_unique<Entry>();
  e->Final = name;
  e->Folder = folder;
  constexpr int kCreate = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
  int fd = -1;
  if (folder) {
    e->Temp = folder->Path + "/." + std::to_string(++folder->Counter);
    e->TempNode = Register(e->Temp, false);
    faults::CountCall();
    fd = ::open(e->Temp.c_str(), kCreate, 0666);
    if (fd < 0) {
      const int err = errno;
      Release(e->TempNode);
      FailErrno(err, name, true);
    }
  } else {
    RecoverBeforeWriting(FolderOf(name));
    e->Temp = MakeUniqueName(FolderOf(name), name, false, e->TempNode, [&fd, &e](const std::string& path) {
      faults::CountCall();
      fd = ::open(path.c_str(), kCreate, 0666);
      if (fd < 0) return false;
      // Locked for as long as the set keeps it, the writer's own close too.
      e->LockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (e->LockFd >= 0 && LockNewTemporary(fd, path)) return true;
      e->Unlock();
      ::close(fd);
      errno = EEXIST;  // a scan elsewhere judged it in the moment before the lock: another name
      return false;
    });
  }
  struct stat made {};
  if (::fstat(fd, &made) == 0) {
    e->Dev = static_cast<uint64_t>(made.st_dev);
    e->Ino = static_cast<uint64_t>(made.st_ino);
  }
  if (exists && S_ISREG(st.st_mode)) {
    // The replacement keeps the earlier file's permissions and, where we may
    // give it away, its owner, as a file rewritten in place would.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(e->Temp.c_str());
      Release(e->TempNode);
      e->Unlock();
      FailErrno(err, name, true);
    }
  }
  e->File.Adopt(fd, name);
  byName_.emplace(std::string_view(e->Final), e.get());
  entries_.push_back(std::move(e));
  return *entries_.back();
}

void OutputSet::MoveIntoFolder(Entry& e) {
  Folder& folder = FolderFor(e.Final);
  std::string temp = folder.Path + "/." + std::to_string(++folder.Counter);
  Node* node = Register(temp, false);
  faults::CountCall();
  if (::rename(e.Temp.c_str(), temp.c_str()) != 0) {
    const int err = errno;
    Release(node);
    FailErrno(err, e.Final, true);
  }
  Release(e.TempNode);
  e.Temp = std::move(temp);
  e.TempNode = node;
  e.Folder = &folder;
  e.Unlock();  // the folder's lock keeps it now
}

File& OutputSet::Add(const std::string& name) { return NewEntry(name).File; }

File* OutputSet::TryAdd(const std::string& name, std::string* reason) {
  try {
    return &NewEntry(name).File;
  } catch (const RuntimeError& e) {
    if (reason) *reason = e.Reason;
    return nullptr;
  }
}

TextWriter& OutputSet::AddText(const std::string& name) {
  Entry& e = NewEntry(name);
  e.Text = std::make_unique<TextWriter>();
  e.Text->file() = std::move(e.File);
  return *e.Text;
}

std::string OutputSet::Scratch(const std::string& near, const std::string& base) {
  Folder& folder = FolderFor(near);
  // Names of our own temporaries begin with a dot; a scratch name never does.
  std::string path = folder.Path + "/" + (base.empty() || base[0] == '.' ? "_" + base : base);
  folder.Scratch.push_back({path, Register(path, false)});
  return path;
}

void OutputSet::Discard() {
  bool stranded = false;
  for (auto& e : entries_) {
    e->Out() = File();  // closed without a report
    // Only names still ours: a temporary put in place is gone from the
    // clean-up list, and its name beside the final file may be taken again.
    if (e->TempNode) ::unlink(e->Temp.c_str());
    Release(e->TempNode);
    e->Unlock();
    // An earlier file that could not be put back is the only copy of the
    // user's file: it stays in the private folder, with the record from
    // which the next run gives it back.
    if (e->EarlierNode && !e->Stranded) ::unlink(e->Earlier.c_str());
    Release(e->EarlierNode);
    stranded = stranded || e->Stranded;
  }
  entries_.clear();
  byName_.clear();
  for (auto& f : folders_) {
    for (auto& s : f->Scratch) {
      ::unlink(s.Path.c_str());
      Release(s.Node);
    }
    if (f->RecordNode && !stranded) ::unlink((f->Path + "/.commit").c_str());
    Release(f->RecordNode);
    if (f->LockNode && !stranded) ::unlink((f->Path + "/.lock").c_str());
    Release(f->LockNode);
    if (f->LockFd >= 0) ::close(f->LockFd);
    f->LockFd = -1;
    if (!stranded) ::rmdir(f->Path.c_str());
    Release(f->Node);
  }
  folders_.clear();
}

// Gives a name its earlier file back after a failed commit. An earlier file
// that cannot go back (the link or the moved file is its only name now) is
// kept where it is.
void OutputSet::PutBack(Entry& e) {
  if (TryRename(e.Earlier, e.Final)) {
    Release(e.EarlierNode);
  } else {
    e.Stranded = true;
  }
}

void OutputSet::WriteRecords() {
  // Every private folder holds the whole record, so that a scan of any of
  // the set's folders finds it. The paths are absolute and free of links.
  std::vector<std::string> folders;
  for (auto& f : folders_) folders.push_back(f->Real);
  std::string head = CommitRecordHeader(folders);
  for (auto& f : folders_) {
    const std::string path = f->Path + "/.commit";
    f->RecordNode = Register(path, false);
    faults::CountCall();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    int err = fd < 0 ? errno : 0;
    std::string chunk = head;
    for (std::size_t i = 0; err == 0 && i <= entries_.size(); ++i) {
      if (i < entries_.size()) {
        Entry& e = *entries_[i];
        if (e.Earlier.empty()) e.Earlier = e.Folder->Path + "/." + std::to_string(++e.Folder->Counter) + "~";
        const std::string parent = e.Folder->Real.substr(0, e.Folder->Real.rfind('/'));
        chunk += CommitRecordLine({(parent.empty() ? "" : parent) + "/" + BaseOf(e.Final),
                                   e.Folder->Real + "/" + BaseOf(e.Temp), e.Folder->Real + "/" + BaseOf(e.Earlier),
                                   e.Dev, e.Ino});
      } else {
        chunk += CommitRecordEnd(static_cast<long>(entries_.size()));
      }
      if ((chunk.size() >= (1u << 16) || i == entries_.size()) && !WriteAll(fd, chunk)) err = errno;
      if (chunk.size() >= (1u << 16)) chunk.clear();
    }
    faults::CountCall();
    if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
    if (fd >= 0) ::close(fd);
    if (err == 0) err = FlushFolder(f->Path);
    if (err != 0) {
      const std::string dir = f->Dir;
      Discard();
      FailErrno(err, dir, true);
    }
  }
}

void OutputSet::Commit() {
  // Flushes an added file to disk and closes it; errors name the final file.
  auto flushAndClose = [](Entry& e) {
    File& f = e.Out();
    if (!f.IsOpen()) {
      // Closed by its writer already: open it again to flush it.
      const int fd = ::open(e.Temp.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) FailErrno(errno, e.Final, true);
      f.Adopt(fd, e.Final);
      f.Flush();
    } else if (e.Text) {
      e.Text->Flush();  // what it holds, then to disk
    } else {
      f.Flush();
    }
    f.Close();
  };
  faults::CommitBegins();
  try {
    for (auto& e : entries_) flushAndClose(*e);
  } catch (...) {
    Discard();
    throw;
  }

  // Put every file in place. In a set of several files the earlier file of
  // each name is kept as a hard link in the private folder (or renamed there
  // where the file system has no hard links), so that a failed rename can
  // give every name back its earlier file; the record written first lets
  // the next run finish or undo this should the program end meanwhile. A
  // single file's one rename needs none: it either replaces the earlier
  // file or leaves it.
  const bool several = entries_.size() > 1;
  if (several) WriteRecords();
  int failedErr = 0;
  std::string failedName;
  bool stranded = false;
  const std::string* changed = nullptr;  // the message of a file changed meanwhile
  {
    CommitWindow window;
    for (auto& ep : entries_) {
      Entry& e = *ep;
      FileStamp now;
      if (e.Guarded && (!StampOf(e.Final, now) || !(now == e.Stamp))) {
        changed = &e.ChangedMessage;
        failedErr = EBUSY;
        break;
      }
      struct stat st {};
      e.HadEarlier = several && ::lstat(e.Final.c_str(), &st) == 0;
      if (e.HadEarlier) {
        e.EarlierNode = Register(e.Earlier, false);
        faults::CountCall();
        if (faults::HardLinksRefused() || ::link(e.Final.c_str(), e.Earlier.c_str()) != 0) {
          if (!TryRename(e.Final, e.Earlier)) {
            failedErr = errno;
            failedName = e.Final;
            break;
          }
          e.MovedAside = true;
        }
      }
      if (!TryRename(e.Temp, e.Final)) {
        failedErr = errno;
        failedName = e.Final;
        if (e.MovedAside) PutBack(e);
        stranded = stranded || e.Stranded;
        break;
      }
      Release(e.TempNode);
      e.Unlock();
      e.Placed = true;
    }
    if (failedErr != 0) {
      for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Entry& e = **it;
        if (!e.Placed) continue;
        if (e.HadEarlier) {
          PutBack(e);
          stranded = stranded || e.Stranded;
        } else {
          ::unlink(e.Final.c_str());
        }
      }
    }
  }
  if (changed) {
    std::string message = *changed;
    Discard();
    Stop(1, std::move(message));
  }
  if (failedErr != 0) {
    std::string reason = std::strerror(failedErr);
    if (stranded) {
      // The only copies of some earlier files: say where they are.
      reason += "; the earlier files that could not be put back are kept in";
      for (std::size_t i = 0; i < folders_.size(); ++i) reason += (i ? ", " : " ") + folders_[i]->Path;
      reason += ", and the next run of any of these programs puts them back";
    }
    Discard();
    Fail(DosErrorFromErrno(failedErr, true), failedName, reason);
  }
  // The renames on disk too, each folder once. The new files are in place
  // by now: a folder that cannot be flushed is a failed write all the same,
  // as they might not stay there.
  std::unordered_map<std::string, bool> dirs;
  for (auto& e : entries_) {
    std::string dir = FolderOf(e->Final);
    if (!dirs.emplace(dir, true).second) continue;
    if (const int err = FlushFolder(dir); err != 0) {
      Discard();
      Fail(kDiskWriteError, dir,
           std::string(std::strerror(err)) + "; the new files are in place there but may not be on disk");
    }
  }
  Discard();
}

}  // namespace rt
