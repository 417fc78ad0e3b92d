#include "platform/cleanup_registry.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include <pthread.h>
#include <unistd.h>

namespace rt::cleanup {

// An append-only list of nodes that are never freed. A node is free (0),
// being filled (1) or holds a path to remove (2). Normal code changes the
// list under a mutex; the handler only reads it. A node is filled again only
// when no clean-up is running, so a handler never reads a path while it is
// rewritten. Free nodes wait in one stack per size (64, 128, 256 ... bytes
// of path), so that finding one takes no search.
struct Node {
  std::atomic<int> State{0};
  bool Folder = false;
  char* Path = nullptr;
  std::size_t Capacity = 0;
  Node* Next = nullptr;      // the whole list, read by the handler
  Node* NextFree = nullptr;  // the free stack of its size, under the mutex
};

namespace {

enum : int { kFree = 0, kFilling = 1, kLive = 2 };

constexpr int kSizes = 24;  // 64 bytes << 23 is beyond any path

std::atomic<Node*> g_list{nullptr};
std::mutex g_listMutex;
Node* g_free[kSizes] = {};
std::atomic<int> g_cleaning{0};    // clean-ups running now
std::atomic<int> g_committing{0};  // commits putting files in place now
std::atomic<pid_t> g_committer{0};

// The size class whose nodes hold a path of `length` bytes and its end.
int SizeFor(std::size_t length) {
  int size = 0;
  while (size + 1 < kSizes && (std::size_t{64} << size) <= length) ++size;
  return size;
}

void SleepBriefly() {
  struct timespec ts = {0, 1000000};  // 1 ms
  ::nanosleep(&ts, nullptr);
}

}  // namespace

Node* Register(const std::string& path, bool folder, bool live) {
  std::lock_guard<std::mutex> lock(g_listMutex);
  const int size = SizeFor(path.size());
  Node* n = nullptr;
  if (g_cleaning.load() == 0 && g_free[size]) {
    n = g_free[size];
    g_free[size] = n->NextFree;
    n->NextFree = nullptr;
    n->State.store(kFilling);
  } else {
    n = new Node;
    n->Capacity = std::size_t{64} << size;
    if (n->Capacity <= path.size()) n->Capacity = path.size() + 1;
    n->Path = new char[n->Capacity];
    n->State.store(kFilling);
    n->Next = g_list.load();
    g_list.store(n);
  }
  std::memcpy(n->Path, path.c_str(), path.size() + 1);
  n->Folder = folder;
  if (live) n->State.store(kLive);
  return n;
}

void Publish(Node* n) { n->State.store(kLive); }

void Release(Node*& n) {
  if (!n) return;
  std::lock_guard<std::mutex> lock(g_listMutex);
  n->State.store(kFree);
  // A node too small for its class (only a path longer than every class) is
  // never handed out again.
  const int size = SizeFor(n->Capacity - 1);
  if ((std::size_t{64} << size) <= n->Capacity) {
    n->NextFree = g_free[size];
    g_free[size] = n;
  }
  n = nullptr;
}

CommitWindow::CommitWindow() {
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

CommitWindow::~CommitWindow() {
  g_committer.store(0);
  g_committing.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace rt::cleanup

namespace rt {

void RemoveTemporariesNow() {
  using namespace cleanup;
  const int saved = errno;
  g_cleaning.fetch_add(1);
  // A commit on another thread finishes (or rolls back) first; one on this
  // thread cannot be waited for, and then waits itself. Never for long.
  for (int i = 0; i < 5000 && g_committing.load() != 0 && g_committer.load() != ::gettid(); ++i) SleepBriefly();
  for (int pass = 0; pass < 2; ++pass)  // the files, then their folders
    for (Node* n = g_list.load(); n; n = n->Next)
      if (n->State.load() == kLive && n->Folder == (pass == 1)) {
        if (pass == 0) ::unlink(n->Path);
        else ::rmdir(n->Path);
      }
  g_cleaning.fetch_sub(1);
  errno = saved;
}

}  // namespace rt
