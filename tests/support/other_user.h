#pragma once
// A second local user for the tests of what another user of this machine can do to ours: made
// with useradd when the test starts (as root only; the fixture skips the test with a message
// otherwise) and removed with userdel when it ends. Programs run as that user through setpriv,
// with no supplementary groups, and a program started in the background is ended with its
// process group when its handle goes, so none outlives the test (POSIX only).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace lumoset::testsupport {

// A program running as the other user in a process group of its own; ended (SIGKILL to the
// group) and waited for when the handle goes.
class OtherUserProcess {
 public:
  OtherUserProcess() = default;
  explicit OtherUserProcess(pid_t pid) : pid_(pid) {}
  OtherUserProcess(const OtherUserProcess&) = delete;
  OtherUserProcess& operator=(const OtherUserProcess&) = delete;
  OtherUserProcess(OtherUserProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  ~OtherUserProcess() { stop(); }
  pid_t pid() const { return pid_; }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class OtherUser {
 public:
  // Makes the user; skipped() tells whether that could not be done (not root, no useradd).
  OtherUser() {
    if (::geteuid() != 0) {
      why_ = "another user can only be made as root";
      return;
    }
    static std::atomic<int> counter{0};
    name_ = "lumoset-t" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const ProgramRun made =
        runProgram("/usr/sbin/useradd", {"--no-create-home", "--user-group", "--shell", "/bin/sh", name_});
    if (made.status != 0) {
      why_ = "useradd failed: " + made.err;
      name_.clear();
      return;
    }
    const passwd* entry = ::getpwnam(name_.c_str());
    if (entry == nullptr) {
      why_ = "the new user cannot be found";
      return;
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;
  ~OtherUser() {
    if (name_.empty()) return;
    // Whatever still runs as that user first: userdel refuses a user with processes.
    runProgram("/usr/bin/pkill", {"-KILL", "-u", name_});
    runProgram("/usr/sbin/userdel", {"--force", name_});
  }

  bool skipped() const { return uid_ == static_cast<uid_t>(-1); }
  const std::string& why() const { return why_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  // Runs a program to its end as the other user.
  ProgramRun run(const std::string& program, const std::vector<std::string>& args) const {
    return runProgram("/usr/bin/setpriv", asUser(program, args));
  }
  // A shell command line run to its end as the other user.
  ProgramRun shell(const std::string& command) const { return run("/bin/sh", {"-c", command}); }

  // Starts a program as the other user in the background, its output on /dev/null.
  OtherUserProcess start(const std::string& program, const std::vector<std::string>& args) const {
    const std::vector<std::string> full = asUser(program, args);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<char*> argv{const_cast<char*>("/usr/bin/setpriv")};
      for (const std::string& arg : full) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv("/usr/bin/setpriv", argv.data());
      ::_exit(127);
    }
    ::setpgid(pid, pid);
    return OtherUserProcess(pid);
  }

  // Lets the other user pass through every directory from / down to `path` (adds the others'
  // search bit, nothing else), so that what stops it is the mode of `path` and below alone.
  static void letThrough(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    for (fs::path at = fs::absolute(path).parent_path(); !at.empty(); at = at.parent_path()) {
      struct stat st {};
      if (::stat(at.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0)
        ::chmod(at.c_str(), (st.st_mode & 07777) | S_IXOTH);
      if (at == at.root_path()) break;
    }
  }

 private:
  std::vector<std::string> asUser(const std::string& program, const std::vector<std::string>& args) const {
    std::vector<std::string> full{"--reuid",        std::to_string(uid_), "--regid", std::to_string(gid_),
                                  "--clear-groups", "--reset-env",        "--",      program};
    full.insert(full.end(), args.begin(), args.end());
    return full;
  }

  std::string name_;
  std::string why_;
  uid_t uid_ = static_cast<uid_t>(-1);
  gid_t gid_ = static_cast<gid_t>(-1);
};

// Makes the other user for a test, or skips the test with the reason.
#define LUMOSET_OTHER_USER(variable)          \
  ::lumoset::testsupport::OtherUser variable; \
  if (variable.skipped()) GTEST_SKIP() << variable.why()

}  // namespace lumoset::testsupport
