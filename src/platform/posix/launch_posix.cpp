// Process start on POSIX systems: posix_spawn (a vfork-like clone that copies no page tables)
// into a session of its own, with a clean signal state, the standard streams on /dev/null (or
// standard error on the caller's error log) and no other descriptor of ours. glibc reports a
// failed exec as the spawn's own error. The started program is our child until it ends; a
// small detached thread waits for it then, so it never stays behind as a zombie, and keeps its
// exit status: only the waiter can have it, and the caller asks for it by the pid.
//
// The error log is a file rather than a pipe read by us: the browser outlives the command that
// started it, and a pipe whose reader is gone would end a browser that writes to it.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/errors.h"
#include "platform/launch.h"
#include "platform/program_errors.h"

extern char** environ;

namespace lumoset::platform {
namespace {

// How the programs started here ended, by pid: a pid the system gives again is dropped at
// its start. Bounded: the oldest entries go first past kEndsKept.
constexpr std::size_t kEndsKept = 1024;
struct Ends {
  std::mutex mutex;
  std::map<pid_t, LaunchEnd> byPid;
  std::vector<pid_t> order;
};
// Never destroyed: a waiting thread may record an end while the process exits.
Ends& ends() {
  static Ends* const table = new Ends;
  return *table;
}

int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

void recordEnd(pid_t pid, int waitStatus) {
  Ends& table = ends();
  std::lock_guard lock(table.mutex);
  table.byPid[pid] = LaunchEnd{statusOf(waitStatus), std::chrono::steady_clock::now()};
  table.order.push_back(pid);
  if (table.order.size() > kEndsKept) {
    const pid_t oldest = table.order.front();
    table.order.erase(table.order.begin());
    if (std::find(table.order.begin(), table.order.end(), oldest) == table.order.end()) table.byPid.erase(oldest);
  }
}

void forgetEnd(pid_t pid) {
  Ends& table = ends();
  std::lock_guard lock(table.mutex);
  table.byPid.erase(pid);
}

// Programs whose waiting thread could not be started: reaped, if they have ended, at the
// next start.
std::mutex unwatchedMutex;
std::vector<pid_t> unwatched;

void reapUnwatched() {
  std::lock_guard lock(unwatchedMutex);
  std::erase_if(unwatched, [](pid_t pid) {
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == pid) recordEnd(pid, status);
    return got != 0;  // ended and reaped, or no longer ours to wait for
  });
}

void* waitForExit(void* arg) {
  const auto pid = static_cast<pid_t>(reinterpret_cast<std::intptr_t>(arg));
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (got == pid) recordEnd(pid, status);
  return nullptr;
}

// Waits for the program's end on a detached thread with a small stack, which receives no
// asynchronous signal meant for the rest of the process.
void reapWhenItEnds(pid_t pid) {
  pthread_attr_t attr;
  bool started = false;
  if (::pthread_attr_init(&attr) == 0) {
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, 64 * 1024);
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    started =
        ::pthread_create(&thread, &attr, waitForExit, reinterpret_cast<void*>(static_cast<std::intptr_t>(pid))) == 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::pthread_attr_destroy(&attr);
  }
  if (!started) {
    std::lock_guard lock(unwatchedMutex);
    unwatched.push_back(pid);
  }
}

// What the spawn does in the child before the exec.
class SpawnSetup {
 public:
  SpawnSetup() {
    attrOk_ = ::posix_spawnattr_init(&attr_) == 0;
    actionsOk_ = ::posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~SpawnSetup() {
    if (attrOk_) ::posix_spawnattr_destroy(&attr_);
    if (actionsOk_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0, or the error number of the step that failed. errorLog: the descriptor standard error
  // goes to, or -1 for the null device.
  int prepare(int errorLog) {
    if (!attrOk_ || !actionsOk_) return ENOMEM;
    // A session of its own, every signal at its default action and none blocked, whatever
    // the calling thread had.
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    if (int err =
            ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) {
      return err;
    }
    if (int err = ::posix_spawnattr_setsigmask(&attr_, &none)) return err;
    if (int err = ::posix_spawnattr_setsigdefault(&attr_, &all)) return err;
    // Standard streams on the null device, and no other descriptor handed on.
    if (int err = ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDWR, 0)) {
      return err;
    }
    if (int err = ::posix_spawn_file_actions_adddup2(&actions_, 0, 1)) return err;
    if (int err = ::posix_spawn_file_actions_adddup2(&actions_, errorLog >= 0 ? errorLog : 0, 2)) return err;
    return ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  bool attrOk_ = false;
  bool actionsOk_ = false;
};

// The error log made anew for a start: a descriptor of ours (closed on exec), or -1 where it
// cannot be made. Opened without blocking so that a FIFO put there cannot hold the start, and
// kept only when it is a regular file of this user's.
int openErrorLog(const std::string& path) {
  if (path.empty()) return -1;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || ::fchmod(fd, 0600) != 0 ||
      ::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The start itself, with the environment given (environ, or entries of the caller's).
Result<int> launchWith(const std::string& program, const std::vector<std::string>& arguments, char* const* env,
                       const std::string& errorLogPath = {}) {
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) {
    const int err = errno;
    return fail(programs::notExecutable(program, err, errorText(err)));
  }
  if (S_ISDIR(st.st_mode)) return fail(programs::notExecutable(program, 0, "is a directory"));
  if ((st.st_mode & 0111) == 0) return fail(programs::notExecutable(program, 0, "permission denied"));

  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.push_back(program);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (std::string& item : storage) argv.push_back(item.data());
  argv.push_back(nullptr);

  reapUnwatched();
  const int errorLog = openErrorLog(errorLogPath);
  SpawnSetup setup;
  pid_t child = 0;
  int err = setup.prepare(errorLog);
  if (err == 0) err = ::posix_spawn(&child, program.c_str(), setup.actions(), setup.attr(), argv.data(), env);
  if (errorLog >= 0) ::close(errorLog);
  if (err != 0) return fail(stepError("fork/exec", program, err));
  // Forgotten before its waiter starts, so that the end of an earlier process of this pid is
  // not taken for this one's.
  forgetEnd(child);
  reapWhenItEnds(child);
  return static_cast<int>(child);
}

}  // namespace

Result<int> launchDetached(const std::string& program, const std::vector<std::string>& arguments) {
  return launchWith(program, arguments, environ);
}

Result<int> launchDetached(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
  return launchDetached(program, arguments, environment, std::string());
}

Result<int> launchDetached(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::string& errorLog) {
  std::vector<std::string> storage = environment;
  std::vector<char*> env;
  env.reserve(storage.size() + 1);
  for (std::string& entry : storage) env.push_back(entry.data());
  env.push_back(nullptr);
  return launchWith(program, arguments, env.data(), errorLog);
}

std::optional<LaunchEnd> launchEnded(int pid) {
  Ends& table = ends();
  std::lock_guard lock(table.mutex);
  const auto found = table.byPid.find(static_cast<pid_t>(pid));
  if (found == table.byPid.end()) return std::nullopt;
  return found->second;
}

std::string errorLogTail(const std::string& path, std::size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t from = size > maxBytes ? size - maxBytes : 0;
    out.resize(size - from);
    std::size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(from + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
  }
  ::close(fd);
  return out;
}

}  // namespace lumoset::platform
