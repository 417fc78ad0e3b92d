#include "platform/output_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cleanup_registry.h"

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
  std::string dir;   // the final files' folder
  std::string path;  // the private folder in it
  Node* node = nullptr;
  int counter = 0;
  struct Scratch {
    std::string path;
    Node* node;
  };
  std::vector<Scratch> scratch;
};

struct OutputSet::Entry {
  std::string final;
  std::string temp;
  Node* tempNode = nullptr;
  std::string earlier;  // the earlier file, kept during a commit
  Node* earlierNode = nullptr;
  bool hadEarlier = false;
  bool movedAside = false;  // the earlier file renamed away (no hard link)
  bool stranded = false;    // could not be put back: kept
  bool placed = false;
  Folder* folder = nullptr;
  File file;
  std::unique_ptr<TextWriter> text;
  File& Out() { return text ? text->file() : file; }
};

OutputSet::OutputSet() = default;

OutputSet::~OutputSet() { Discard(); }

OutputSet::Folder& OutputSet::FolderFor(const std::string& name) {
  const std::string dir = FolderOf(name);
  for (auto& f : folders_)
    if (f->dir == dir) return *f;
  auto f = std::make_unique<Folder>();
  f->dir = dir;
  f->path = MakeUniqueName(dir, name, true, f->node,
                           [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; });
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
    if (entries_.size() == 1 && !entries_[0]->folder) MoveIntoFolder(*entries_[0]);
    folder = &FolderFor(name);
  }
  if (same != byName_.end()) {  // the second file of a name replaces the first
    Entry* old = same->second;
    old->Out() = File();
    ::unlink(old->temp.c_str());
    Release(old->tempNode);
    byName_.erase(same);
    entries_.erase(std::find_if(entries_.begin(), entries_.end(), [old](const auto& e) { return e.get() == old; }));
  }

  auto e = std::make_unique<Entry>();
  e->final = name;
  e->folder = folder;
  constexpr int kCreate = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
  int fd = -1;
  if (folder) {
    e->temp = folder->path + "/." + std::to_string(++folder->counter);
    e->tempNode = Register(e->temp, false);
    fd = ::open(e->temp.c_str(), kCreate, 0666);
    if (fd < 0) {
      const int err = errno;
      Release(e->tempNode);
      FailErrno(err, name, true);
    }
  } else {
    e->temp = MakeUniqueName(FolderOf(name), name, false, e->tempNode, [&fd](const std::string& path) {
      fd = ::open(path.c_str(), kCreate, 0666);
      return fd >= 0;
    });
  }
  if (exists && S_ISREG(st.st_mode)) {
    // The replacement keeps the earlier file's permissions and, where we may
    // give it away, its owner, as a file rewritten in place would.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(e->temp.c_str());
      Release(e->tempNode);
      FailErrno(err, name, true);
    }
  }
  e->file.Adopt(fd, name);
  byName_.emplace(name, e.get());
  entries_.push_back(std::move(e));
  return *entries_.back();
}

void OutputSet::MoveIntoFolder(Entry& e) {
  Folder& folder = FolderFor(e.final);
  std::string temp = folder.path + "/." + std::to_string(++folder.counter);
  Node* node = Register(temp, false);
  if (::rename(e.temp.c_str(), temp.c_str()) != 0) {
    const int err = errno;
    Release(node);
    FailErrno(err, e.final, true);
  }
  Release(e.tempNode);
  e.temp = std::move(temp);
  e.tempNode = node;
  e.folder = &folder;
}

File& OutputSet::Add(const std::string& name) { return NewEntry(name).file; }

File* OutputSet::TryAdd(const std::string& name, std::string* reason) {
  try {
    return &NewEntry(name).file;
  } catch (const RuntimeError& e) {
    if (reason) *reason = e.reason;
    return nullptr;
  }
}

TextWriter& OutputSet::AddText(const std::string& name) {
  Entry& e = NewEntry(name);
  e.text = std::make_unique<TextWriter>();
  e.text->file() = std::move(e.file);
  return *e.text;
}

std::string OutputSet::Scratch(const std::string& near, const std::string& base) {
  Folder& folder = FolderFor(near);
  // Names of our own temporaries begin with a dot; a scratch name never does.
  std::string path = folder.path + "/" + (base.empty() || base[0] == '.' ? "_" + base : base);
  folder.scratch.push_back({path, Register(path, false)});
  return path;
}

void OutputSet::Discard() {
  for (auto& e : entries_) {
    e->Out() = File();  // closed without a report
    // Only names still ours: a temporary put in place is gone from the
    // clean-up list, and its name beside the final file may be taken again.
    if (e->tempNode) ::unlink(e->temp.c_str());
    Release(e->tempNode);
    // An earlier file that could not be put back is the only copy of the
    // user's file: it stays in the private folder.
    if (e->earlierNode && !e->stranded) ::unlink(e->earlier.c_str());
    Release(e->earlierNode);
  }
  entries_.clear();
  byName_.clear();
  for (auto& f : folders_) {
    for (auto& s : f->scratch) {
      ::unlink(s.path.c_str());
      Release(s.node);
    }
    ::rmdir(f->path.c_str());
    Release(f->node);
  }
  folders_.clear();
}

// Gives a name its earlier file back after a failed commit. An earlier file
// that cannot go back (the link or the moved file is its only name now) is
// kept where it is.
void OutputSet::PutBack(Entry& e) {
  if (TryRename(e.earlier, e.final)) {
    Release(e.earlierNode);
  } else {
    e.stranded = true;
  }
}

void OutputSet::Commit() {
  // Flushes an added file to disk and closes it; errors name the final file.
  auto flushAndClose = [](Entry& e) {
    File& f = e.Out();
    if (!f.IsOpen()) {
      // Closed by its writer already: open it again to flush it.
      const int fd = ::open(e.temp.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) FailErrno(errno, e.final, true);
      f.Adopt(fd, e.final);
      f.Flush();
    } else if (e.text) {
      e.text->Flush();  // what it holds, then to disk
    } else {
      f.Flush();
    }
    f.Close();
  };
  try {
    for (auto& e : entries_) flushAndClose(*e);
  } catch (...) {
    Discard();
    throw;
  }

  // Put every file in place. In a set of several files the earlier file of
  // each name is kept as a hard link in the private folder (or renamed there
  // where the file system has no hard links), so that a failed rename can
  // give every name back its earlier file. A single file's one rename needs
  // none: it either replaces the earlier file or leaves it.
  const bool several = entries_.size() > 1;
  int failedErr = 0;
  std::string failedName;
  {
    CommitWindow window;
    for (auto& ep : entries_) {
      Entry& e = *ep;
      struct stat st {};
      e.hadEarlier = several && ::lstat(e.final.c_str(), &st) == 0;
      if (e.hadEarlier) {
        e.earlier = e.folder->path + "/." + std::to_string(++e.folder->counter) + "~";
        e.earlierNode = Register(e.earlier, false);
        if (faults::HardLinksRefused() || ::link(e.final.c_str(), e.earlier.c_str()) != 0) {
          if (!TryRename(e.final, e.earlier)) {
            failedErr = errno;
            failedName = e.final;
            break;
          }
          e.movedAside = true;
        }
      }
      if (!TryRename(e.temp, e.final)) {
        failedErr = errno;
        failedName = e.final;
        if (e.movedAside) PutBack(e);
        break;
      }
      Release(e.tempNode);
      e.placed = true;
    }
    if (failedErr != 0) {
      for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Entry& e = **it;
        if (!e.placed) continue;
        if (e.hadEarlier) {
          PutBack(e);
        } else {
          ::unlink(e.final.c_str());
        }
      }
    }
  }
  if (failedErr != 0) {
    Discard();
    FailErrno(failedErr, failedName, true);
  }
  // The renames on disk too, each folder once; a folder that cannot be
  // flushed is no error.
  std::vector<std::string> dirs;
  for (auto& e : entries_) {
    std::string dir = FolderOf(e->final);
    if (std::find(dirs.begin(), dirs.end(), dir) != dirs.end()) continue;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      (void)::fsync(fd);
      ::close(fd);
    }
    dirs.push_back(std::move(dir));
  }
  Discard();
}

}  // namespace rt
