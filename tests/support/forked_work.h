#pragma once
// Work of the program's own code run in a child forked from the test, so that the test can kill
// it half-way (SIGKILL) and see what it left: the child ends with status 3 once the work
// returns; the handle kills and waits for it when it goes, so no child outlives its test
// (POSIX only).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace lumoset::testsupport {

class ForkedWork {
 public:
  explicit ForkedWork(const std::function<void()>& work) : pid_(::fork()) {
    if (pid_ == 0) {
      work();
      ::_exit(3);
    }
  }
  ForkedWork(const ForkedWork&) = delete;
  ForkedWork& operator=(const ForkedWork&) = delete;
  ~ForkedWork() { kill(); }

  // The child's pid; negative where it could not be made.
  pid_t pid() const { return pid_; }

  // Kills the child (SIGKILL) and waits for it; nothing once it is gone.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_;
};

}  // namespace lumoset::testsupport
