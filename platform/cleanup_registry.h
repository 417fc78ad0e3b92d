// The paths that must go when the program is ended by a signal: every
// temporary file and private folder of every output set, kept where a
// signal handler can walk them without locks or allocation.
#pragma once

#include <csignal>
#include <string>

namespace rt {

// SIGINT, SIGTERM and SIGHUP: a run ended by one of them leaves no temporary.
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

namespace cleanup {

struct Node;

// A node for `path` (a file, or with `folder` a folder removed after the
// files). With `live` false the handler skips it until Publish: a name that
// may still turn out to be someone else's (creating it failed with EEXIST)
// is never removed by a signal meanwhile. Takes constant time: a freed node
// of a fitting size is used again.
Node* Register(const std::string& path, bool folder, bool live = true);
void Publish(Node* n);
// The path is gone (removed or renamed away): the handler need not touch
// it. Sets `n` to null; does nothing when it is null already.
void Release(Node*& n);

// While files are put in place (or a temporary's name is made), the ending
// signals wait in this thread, and a clean-up on another thread waits for
// the window to close, so that a set is never left half in place.
class CommitWindow {
 public:
  CommitWindow();
  ~CommitWindow();
  CommitWindow(const CommitWindow&) = delete;
  CommitWindow& operator=(const CommitWindow&) = delete;

 private:
  sigset_t old_;
};

}  // namespace cleanup

// Removes every temporary of every output set now: the async-signal-safe
// clean-up that a signal handler calls before the program ends (the line
// programs' handlers and the terminal host's handler). It waits for a
// commit running on another thread to finish, so that a set is never left
// half in place. Safe to call more than once.
void RemoveTemporariesNow();

}  // namespace rt
