// A program of the tool set run as a child process, for tests of what only a
// whole process shows: signals, exit statuses. Standard input is fed from a
// string, standard output and error go to /dev/null.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace zoxel::testing {

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& args, const std::string& input) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (pid_ > 0 && !input.empty()) (void)!::write(fds[1], input.data(), input.size());
    ::close(fds[1]);
  }
  ~ChildProcess() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  void Signal(int sig) const {
    if (pid_ > 0 && status_ < 0) ::kill(pid_, sig);
  }
  // The wait status (as waitpid gives it).
  int Wait() {
    if (pid_ > 0 && status_ < 0) {
      int st = 0;
      while (::waitpid(pid_, &st, 0) < 0)
        if (errno != EINTR) return status_;
      status_ = st;
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace zoxel::testing
