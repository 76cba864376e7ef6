// Running a helper program on POSIX systems: posix_spawnp with pipes for its two outputs, read
// with poll until both close or the time is up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/program_errors.h"
#include "platform/run_program.h"

extern char** environ;

namespace lumoset::platform {
namespace {

constexpr std::size_t kKept = 1 << 20;

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
};

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

}  // namespace

Result<ProgramRun> runProgram(const std::string& program, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds limit) {
  Pipe out, err;
  if (!out.open() || !err.open()) {
    const int e = errno;
    return fail(programs::failure("pipe", program, e, "pipe: " + errorText(e)));
  }
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) {
    return fail(programs::failure("fork/exec", program, ENOMEM, "fork/exec " + program + ": " + errorText(ENOMEM)));
  }
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  ::posix_spawn_file_actions_adddup2(&actions, err.write, 2);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return fail(programs::notExecutable(program, spawned, errorText(spawned)));
  }
  ::close(out.write);
  out.write = -1;
  ::close(err.write);
  err.write = -1;

  ProgramRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      waitFor(pid);
      return fail(programs::notEndedWithin(program, limit));
    }
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      if (into[i]->size() < kKept) into[i]->append(buffer, static_cast<std::size_t>(n));
    }
  }
  run.status = waitFor(pid);
  return run;
}

}  // namespace lumoset::platform
