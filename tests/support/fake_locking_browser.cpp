// A stand-in for a running browser that holds its profile the way real ones do, for the tests
// of the running status and of stopping. Its profile comes from its arguments as Lumoset
// passes them ("--user-data-dir=<dir>", or "--profile <dir>"); LUMOSET_FAKE_LOCK says which lock
// it makes:
//   chromium  the symbolic link SingletonLock -> "<host>-<pid>" (left behind as it ends and
//             taken over by the next start, as Chromium does; while its process lives, a
//             second start of the profile ends at once, its arguments handed over)
//   firefox   the symbolic link lock -> "127.0.0.1:+<pid>" and a record lock on .parentlock
//             (the link is removed as it ends, .parentlock stays)
//   none      no lock at all
// It ends on SIGTERM, SIGINT or SIGHUP, and writes the signal's name ("SIGINT") to the file
// LUMOSET_FAKE_ENDED_BY (if set) as it does.
// LUMOSET_FAKE_TERM=ignore makes it ignore all three; LUMOSET_FAKE_CHILD=1 starts a child that
// stays in its process group; LUMOSET_FAKE_LOCK_DELAY_MS delays the lock. It writes "ready"
// to the file LUMOSET_FAKE_READY (if set) once its lock is made, then waits to be ended.
// Given --remote-debugging-port=0 it listens on a port of 127.0.0.1 and, after
// LUMOSET_FAKE_PORT_DELAY_MS, writes it where the browser of its lock kind does: Chromium's
// DevToolsActivePort ("<port>\n/devtools/browser/fake") or Firefox's WebDriverBiDiServer.json;
// LUMOSET_FAKE_PORT=silent keeps the file unwritten. LUMOSET_FAKE_JOURNAL names a file it
// appends "start <ms>" to when it starts and "locked <ms>" once its lock is made, or "failed
// <ms>" when it ends without one (ms of the system's monotonic clock), so a test can tell how
// many browsers were starting at once.
// Asked only --version it prints "Fake Chromium $LUMOSET_FAKE_VERSION" and ends.
// LUMOSET_FAKE_FAIL_FOR names a profile directory for which it ends at once, with the status
// LUMOSET_FAKE_FAIL_STATUS (5 when unset), after writing each line of LUMOSET_FAKE_FAIL_SAYS
// ('|' between lines) to its standard error.
// LUMOSET_FAKE_TITLE=joined writes its arguments back as one text, blank-separated, as
// Chromium's process title may show them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t terminated = 0;
void onTerminate(int signal) { terminated = signal; }

std::string profileFrom(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--user-data-dir=", 0) == 0) return arg.substr(16);
    if ((arg == "--profile" || arg == "-profile") && i + 1 < argc) return argv[i + 1];
  }
  return {};
}

bool wantsPort(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--remote-debugging-port=0") return true;
  }
  return false;
}

// Listens on a port of the loopback address; answers it, or 0.
int listenOnLoopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

void writeFile(const std::string& path, const std::string& content) {
  const std::string partial = path + ".partial";
  if (FILE* file = std::fopen(partial.c_str(), "w")) {
    std::fputs(content.c_str(), file);
    std::fclose(file);
    std::rename(partial.c_str(), path.c_str());
  }
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A process that runs: one that has ended but is not yet waited for does not.
bool alive(int pid) {
  if (::kill(pid, 0) != 0) return false;
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!stat) return false;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, stat) != nullptr;
  std::fclose(stat);
  const char* end = read ? std::strrchr(line, ')') : nullptr;
  return end && end[1] == ' ' && end[2] != 'Z' && end[2] != 'X';
}

void journal(const char* what) {
  const std::string path = env("LUMOSET_FAKE_JOURNAL");
  if (path.empty()) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::string line = std::string(what) + " " + std::to_string(now.tv_sec * 1000LL + now.tv_nsec / 1000000) + "\n";
  // One write of a few bytes to a file opened for appending lands whole.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  static_cast<void>(::write(fd, line.data(), line.size()));
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("Fake Chromium %s\n", env("LUMOSET_FAKE_VERSION").c_str());
    return 0;
  }
  const std::string profile = profileFrom(argc, argv);
  const std::string lock = env("LUMOSET_FAKE_LOCK");
  if (env("LUMOSET_FAKE_TITLE") == "joined") {
    // The arguments lie one after another: the ends between them become blanks.
    for (int i = 0; i + 1 < argc; ++i) argv[i][std::strlen(argv[i])] = ' ';
  }
  if (profile.empty()) return 2;
  journal("start");
  if (!env("LUMOSET_FAKE_FAIL_FOR").empty() && env("LUMOSET_FAKE_FAIL_FOR") == profile) {
    journal("failed");
    std::string says = env("LUMOSET_FAKE_FAIL_SAYS");
    std::replace(says.begin(), says.end(), '|', '\n');
    if (!says.empty()) says += '\n';
    static_cast<void>(::write(2, says.data(), says.size()));
    const std::string status = env("LUMOSET_FAKE_FAIL_STATUS");
    return status.empty() ? 5 : std::atoi(status.c_str());
  }

  for (const int asked : {SIGTERM, SIGINT, SIGHUP}) {
    if (env("LUMOSET_FAKE_TERM") == "ignore") {
      ::signal(asked, SIG_IGN);
    } else {
      struct sigaction action {};
      action.sa_handler = onTerminate;
      ::sigaction(asked, &action, nullptr);
    }
  }
  if (env("LUMOSET_FAKE_CHILD") == "1" && ::fork() == 0) {
    ::signal(SIGTERM, SIG_IGN);
    for (;;) ::pause();
  }
  if (const std::string delay = env("LUMOSET_FAKE_LOCK_DELAY_MS"); !delay.empty()) {
    ::usleep(static_cast<useconds_t>(std::atoi(delay.c_str())) * 1000);
  }

  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::string pid = std::to_string(::getpid());
  // A lock left behind by an earlier browser is removed and made anew, as the browsers do once
  // they find its process gone.
  const auto makeLink = [](const std::string& target, const std::string& link) {
    if (::symlink(target.c_str(), link.c_str()) != 0 && errno == EEXIST) {
      ::unlink(link.c_str());
      ::symlink(target.c_str(), link.c_str());
    }
  };
  if (lock == "chromium") {
    // A live browser holds the profile: this one hands its arguments over and ends, as a
    // second Chromium of one profile does.
    char target[512] = {};
    if (::readlink((profile + "/SingletonLock").c_str(), target, sizeof target - 1) > 0) {
      const std::string owner = target;
      const int holder = std::atoi(owner.substr(owner.rfind('-') + 1).c_str());
      if (holder > 0 && holder != ::getpid() && alive(holder)) {
        journal("handed");
        return 0;
      }
    }
    makeLink(std::string(host) + "-" + pid, profile + "/SingletonLock");
  } else if (lock == "firefox") {
    const int fd = ::open((profile + "/.parentlock").c_str(), O_RDWR | O_CREAT, 0644);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_SETLK, &whole) != 0) return 3;
    makeLink("127.0.0.1:+" + pid, profile + "/lock");
  }
  journal("locked");
  if (wantsPort(argc, argv)) {
    const int port = listenOnLoopback();
    if (port == 0) return 4;
    if (const std::string delay = env("LUMOSET_FAKE_PORT_DELAY_MS"); !delay.empty()) {
      ::usleep(static_cast<useconds_t>(std::atoi(delay.c_str())) * 1000);
    }
    if (env("LUMOSET_FAKE_PORT") != "silent") {
      if (lock == "firefox") {
        writeFile(profile + "/WebDriverBiDiServer.json",
                  "{\n  \"ws_host\": \"127.0.0.1\",\n  \"ws_port\": " + std::to_string(port) + "\n}");
      } else {
        writeFile(profile + "/DevToolsActivePort", std::to_string(port) + "\n/devtools/browser/fake");
      }
    }
  }
  // From here a request to end waits while the flag is looked at, so that one that comes between
  // the look and the wait is not lost: sigsuspend lets it in and waits in one step.
  sigset_t asking, before;
  sigemptyset(&asking);
  for (const int asked : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&asking, asked);
  ::sigprocmask(SIG_BLOCK, &asking, &before);
  if (const std::string ready = env("LUMOSET_FAKE_READY"); !ready.empty()) {
    if (FILE* file = std::fopen(ready.c_str(), "w")) {
      std::fputs("ready\n", file);
      std::fclose(file);
    }
  }

  while (!terminated) ::sigsuspend(&before);
  if (const std::string endedBy = env("LUMOSET_FAKE_ENDED_BY"); !endedBy.empty()) {
    writeFile(endedBy, terminated == SIGINT ? "SIGINT" : terminated == SIGHUP ? "SIGHUP" : "SIGTERM");
  }
  if (lock == "firefox") ::unlink((profile + "/lock").c_str());
  return 0;
}
