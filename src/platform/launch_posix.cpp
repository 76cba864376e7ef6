// Process start on POSIX systems: a double fork, so that the started program is adopted by
// the system at once and no zombie of it can stay behind; a close-on-exec pipe tells the
// caller whether the exec succeeded.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/launch.h"

extern char** environ;

namespace lumoset::platform {
namespace {

std::string errnoText(int err) { return std::generic_category().message(err); }

LaunchResult lookupFailure(const std::string& program, std::variant<MessageError, SystemError> inner,
                           const std::string& reason) {
  LaunchResult result;
  result.ok = false;
  result.error = LookupError{program, std::move(inner)};
  result.errorText = "exec: \"" + program + "\": " + reason;
  return result;
}

LaunchResult spawnFailure(const std::string& program, int err) {
  LaunchResult result;
  result.ok = false;
  result.error = PathError{"fork/exec", program, err};
  result.errorText = "fork/exec " + program + ": " + errnoText(err);
  return result;
}

// Closes every descriptor from `from` up, except `keep`.
void closeDescriptorsFrom(int from, int keep) {
  if (keep > from && ::close_range(from, keep - 1, 0) != 0) {
    for (int fd = from; fd < keep; ++fd) ::close(fd);
  }
  if (::close_range(keep + 1, ~0U, 0) != 0) {
    struct rlimit limit {};
    rlim_t last = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      last = limit.rlim_cur;
    }
    for (rlim_t fd = keep + 1; fd < last; ++fd) ::close(static_cast<int>(fd));
  }
}

[[noreturn]] void reportAndExit(int errorPipe, int err) {
  while (::write(errorPipe, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Runs in the grandchild: only async-signal-safe calls from here to the exec.
[[noreturn]] void execProgram(int errorPipe, const char* path, char* const* argv) {
  const int report = ::fcntl(errorPipe, F_DUPFD_CLOEXEC, 3);
  if (report < 0) ::_exit(127);

  if (::setsid() < 0) reportAndExit(report, errno);

  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) reportAndExit(report, errno);
  for (int fd = 0; fd <= 2; ++fd) {
    if (::dup2(null, fd) < 0) reportAndExit(report, errno);
  }
  closeDescriptorsFrom(3, report);

  // Default signal handling and an empty mask, whatever the calling thread had.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &defaults, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  ::execve(path, argv, environ);
  reportAndExit(report, errno);
}

}  // namespace

LaunchResult launchDetached(const std::string& program, const std::vector<std::string>& arguments) {
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) {
    const int err = errno;
    return lookupFailure(program, SystemError{err}, errnoText(err));
  }
  if (S_ISDIR(st.st_mode)) return lookupFailure(program, MessageError{"is a directory"}, "is a directory");
  if ((st.st_mode & 0111) == 0) {
    return lookupFailure(program, MessageError{"permission denied"}, "permission denied");
  }

  // Everything the children need is made before the fork: they must not allocate.
  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.push_back(program);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (std::string& item : storage) argv.push_back(item.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return spawnFailure(program, errno);

  const pid_t child = ::fork();
  if (child < 0) {
    const int err = errno;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return spawnFailure(program, err);
  }
  if (child == 0) {
    // The middle process: start the grandchild and leave at once, so the grandchild is
    // adopted and reaped by the system, not by us.
    ::close(pipeFds[0]);
    const pid_t grandchild = ::_Fork();
    if (grandchild < 0) reportAndExit(pipeFds[1], errno);
    if (grandchild == 0) execProgram(pipeFds[1], program.c_str(), argv.data());
    ::_exit(0);
  }

  ::close(pipeFds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  // End of file: the exec closed the pipe. A number: the errno of the step that failed.
  int err = 0;
  ssize_t got;
  while ((got = ::read(pipeFds[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(pipeFds[0]);
  if (got == static_cast<ssize_t>(sizeof err)) return spawnFailure(program, err);
  return {};
}

}  // namespace lumoset::platform
