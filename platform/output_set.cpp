#include "platform/output_set.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

// ---------------------------------------------------------------- clean-up list
//
// Every temporary file and private folder of every output set, kept where a
// signal handler can walk it without locks or allocation: an append-only list
// of nodes that are never freed. A node is free (0), being filled (1) or
// holds a path to remove (2). Normal code changes the list under a mutex; the
// handler only reads it. A node is filled again only when no clean-up is
// running, so a handler never reads a path while it is rewritten.

namespace {

struct Node {
  std::atomic<int> state{0};
  bool folder = false;
  char* path = nullptr;
  std::size_t capacity = 0;
  Node* next = nullptr;
};

enum : int { kFree = 0, kFilling = 1, kLive = 2 };

std::atomic<Node*> g_list{nullptr};
std::mutex g_listMutex;
std::atomic<int> g_cleaning{0};    // clean-ups running now
std::atomic<int> g_committing{0};  // commits putting files in place now
std::atomic<pid_t> g_committer{0};

// A node for `path`. With `live` false the handler skips it until Publish:
// a name that may still turn out to be someone else's (creating it failed
// with EEXIST) is never removed by a signal meanwhile.
Node* Register(const std::string& path, bool folder, bool live = true) {
  std::lock_guard<std::mutex> lock(g_listMutex);
  Node* n = nullptr;
  if (g_cleaning.load() == 0) {
    for (Node* p = g_list.load(); p; p = p->next)
      if (p->state.load() == kFree && p->capacity > path.size()) {
        n = p;
        break;
      }
  }
  if (n) {
    n->state.store(kFilling);
  } else {
    n = new Node;
    n->capacity = path.size() + 1 < 64 ? 64 : path.size() + 1;
    n->path = new char[n->capacity];
    n->state.store(kFilling);
    n->next = g_list.load();
    g_list.store(n);
  }
  std::memcpy(n->path, path.c_str(), path.size() + 1);
  n->folder = folder;
  if (live) n->state.store(kLive);
  return n;
}

void Publish(Node* n) { n->state.store(kLive); }

// The path is gone (removed or renamed away): the handler need not touch it.
void Release(Node*& n) {
  if (!n) return;
  std::lock_guard<std::mutex> lock(g_listMutex);
  n->state.store(kFree);
  n = nullptr;
}

void SleepBriefly() {
  struct timespec ts = {0, 1000000};  // 1 ms
  ::nanosleep(&ts, nullptr);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// While files are put in place (or a temporary's name is made), the ending
// signals wait in this thread, and a clean-up on another thread waits for
// the window to close.
class CommitWindow {
 public:
  CommitWindow() {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : kEndingSignals) sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, &old_);
    for (;;) {
      g_committing.fetch_add(1);
      if (g_cleaning.load() == 0) break;
      // A clean-up is running elsewhere (the program is ending): let it go first.
      g_committing.fetch_sub(1);
      while (g_cleaning.load() != 0) SleepBriefly();
    }
    g_committer.store(::gettid());
  }
  ~CommitWindow() {
    g_committer.store(0);
    g_committing.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  CommitWindow(const CommitWindow&) = delete;
  CommitWindow& operator=(const CommitWindow&) = delete;

 private:
  sigset_t old_;
};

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

void RemoveTemporariesNow() {
  const int saved = errno;
  g_cleaning.fetch_add(1);
  // A commit on another thread finishes (or rolls back) first; one on this
  // thread cannot be waited for, and then waits itself. Never for long.
  for (int i = 0; i < 5000 && g_committing.load() != 0 && g_committer.load() != ::gettid(); ++i) SleepBriefly();
  for (int pass = 0; pass < 2; ++pass)  // the files, then their folders
    for (Node* n = g_list.load(); n; n = n->next)
      if (n->state.load() == kLive && n->folder == (pass == 1)) {
        if (pass == 0) ::unlink(n->path);
        else ::rmdir(n->path);
      }
  g_cleaning.fetch_sub(1);
  errno = saved;
}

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
  const bool alone = folders_.empty() && (entries_.empty() || (entries_.size() == 1 && entries_[0]->final == name));
  Folder* folder = nullptr;
  if (!alone) {
    for (auto& other : entries_)
      if (!other->folder) MoveIntoFolder(*other);
    folder = &FolderFor(name);
  }
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if ((*it)->final == name) {  // the second file of a name replaces the first
      Entry& old = **it;
      old.Out() = File();
      ::unlink(old.temp.c_str());
      Release(old.tempNode);
      entries_.erase(it);
      break;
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
  e->file.fd_ = fd;
  e->file.name_ = name;
  e->file.pos_ = 0;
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
      if (!f.TryOpen(e.temp)) FailErrno(errno, e.final, true);
      f.name_ = e.final;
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

// ---------------------------------------------------------------- signals

namespace {

struct sigaction g_previous[NSIG];
termios g_keptModes{};
volatile sig_atomic_t g_keptFd = -1;

void OnEndingSignal(int sig) {
  RemoveTemporariesNow();
  if (const int fd = g_keptFd; fd >= 0) ::tcsetattr(fd, TCSANOW, &g_keptModes);
  // SA_RESETHAND put the default action back: the signal ends the program
  // once this handler returns.
  ::raise(sig);
}

}  // namespace

void KeepTerminalModes(int fd, const termios& modes) {
  g_keptFd = -1;
  g_keptModes = modes;
  g_keptFd = fd;
}

void ForgetTerminalModes() { g_keptFd = -1; }

EndingSignals::EndingSignals() {
  for (int sig : kEndingSignals) {
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    if (now.sa_handler == SIG_IGN) continue;  // kept ignored, as under nohup
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &sa, &g_previous[sig]);
  }
  installed_ = true;
}

EndingSignals::~EndingSignals() {
  if (!installed_) return;
  for (int sig : kEndingSignals) {
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    if (now.sa_handler == OnEndingSignal) ::sigaction(sig, &g_previous[sig], nullptr);
  }
}

}  // namespace rt
