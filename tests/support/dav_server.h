#pragma once
// A real WebDAV server for a test: Apache's mod_dav and mod_dav_fs with basic authentication,
// run in the foreground as a child of the test in a temporary directory of its own, on
// 127.0.0.1 and a free port. It is started in the constructor (which waits until it accepts
// connections) and ended in the destructor, its whole process group killed and waited for, so
// that no server outlives the test, failed or not. As root, Apache's workers run as nobody
// (Apache refuses to serve as root), and the served directory is theirs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

#include "platform/network.h"
#include "support/sandbox.h"

extern char** environ;

namespace lumoset::testsupport {

// A TCP port of 127.0.0.1 that nothing listens on just now.
inline int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

class DavServer {
 public:
  // The users it knows, with their passwords.
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "wonder-land";
  static constexpr const char* kOtherUser = "bob";
  static constexpr const char* kOtherPassword = "builder";

  DavServer() {
    std::string pattern = (fs::temp_directory_path() / "lumoset-dav-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    // Apache's workers (nobody, when the test runs as root) pass through to the served files.
    fs::permissions(dir_, fs::perms(0755));
    fs::create_directories(dir_ / "root");
    fs::create_directories(dir_ / "lock");
    makeUsers();
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr) throw std::runtime_error("no user nobody");
      for (const auto& served : {dir_ / "root", dir_ / "lock"}) {
        if (::chown(served.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) throw std::runtime_error("chown failed");
      }
    }
    // The port was free when it was chosen; a server of another test may take it before this one
    // does, and then this one ends at its start: another port is chosen.
    for (int attempt = 1;; ++attempt) {
      port_ = freeLoopbackPort();
      writeConfig();
      if (start()) break;
      if (attempt == 3) throw std::runtime_error("apache2 ended at its start: " + startLog_);
    }
  }
  ~DavServer() {
    stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  DavServer(const DavServer&) = delete;
  DavServer& operator=(const DavServer&) = delete;

  // The served folder's URL, ending in '/'.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/dav/"; }
  int port() const { return port_; }
  // Where the served files are on disk.
  fs::path files() const { return dir_ / "root"; }

  // A served folder made on disk, Apache's workers' as the served directory is.
  void makeFolder(const std::string& name) const {
    const fs::path folder = files() / name;
    fs::create_directories(folder);
    if (::geteuid() != 0) return;
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || ::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      throw std::runtime_error("chown failed");
    }
  }

  // Ends the server, and starts it again on the same port with the same files and locks: a
  // server that goes away for a while.
  void pause() { stop(); }
  void resume() {
    if (!start()) throw std::runtime_error("apache2 ended at its start: " + startLog_);
  }

 private:
  void makeUsers() {
    const fs::path users = dir_ / "users";
    // htpasswd reads the password from its standard input (-i), never from its arguments.
    for (const auto& [user, password, create] :
         {std::tuple{kUser, kPassword, true}, std::tuple{kOtherUser, kOtherPassword, false}}) {
      const std::string command = std::string(LUMOSET_HTPASSWD) + " -i -m " + (create ? "-c " : "") + "'" +
                                  users.string() + "' " + user + " 2>/dev/null";
      std::FILE* in = ::popen(command.c_str(), "w");
      if (in == nullptr) throw std::runtime_error("htpasswd could not be started");
      std::fputs(password, in);
      if (::pclose(in) != 0) throw std::runtime_error("htpasswd failed");
    }
    fs::permissions(users, fs::perms(0644));
  }

  void writeConfig() {
    const std::string modules = "/usr/lib/apache2/modules/";
    std::string config;
    config += "ServerRoot " + dir_.string() + "\n";
    config += "ServerName 127.0.0.1\n";
    config += "Listen 127.0.0.1:" + std::to_string(port_) + "\n";
    config += "PidFile " + (dir_ / "httpd.pid").string() + "\n";
    config += "ErrorLog " + (dir_ / "error.log").string() + "\n";
    config += "LogLevel warn\n";
    for (const char* module : {"mpm_event", "authn_core", "authn_file", "auth_basic", "authz_core", "authz_user",
                               "alias", "dav", "dav_fs"}) {
      config += std::string("LoadModule ") + module + "_module " + modules + "mod_" + module + ".so\n";
    }
    if (::geteuid() == 0) config += "User nobody\nGroup nogroup\n";
    config += "DavLockDB " + (dir_ / "lock" / "db").string() + "\n";
    config += "Alias /dav " + files().string() + "\n";
    config += "<Directory " + files().string() + ">\n";
    config += "  Dav On\n  AuthType Basic\n  AuthName lumoset\n";
    config += "  AuthUserFile " + (dir_ / "users").string() + "\n";
    config += "  Require valid-user\n</Directory>\n";
    writeText(dir_ / "httpd.conf", config);
  }

  // Starts the server and waits until it is this server that answers on the port (its pid file,
  // written once it listens, names it); false when it ended at its start.
  bool start() {
    const fs::path pidFile = dir_ / "httpd.pid";
    std::error_code ec;
    fs::remove(pidFile, ec);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (dir_ / "server.log").string();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A process group of its own, so that its workers end with it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const std::string config = (dir_ / "httpd.conf").string();
    std::string program = LUMOSET_APACHE2;
    std::string f = "-f", foreground = "-DFOREGROUND";
    char* argv[] = {program.data(), f.data(), const_cast<char*>(config.c_str()), foreground.data(), nullptr};
    const int err = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (err != 0) throw std::runtime_error("apache2 could not be started");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto ours = [&] {
      std::error_code missing;
      return fs::exists(pidFile, missing) && std::atoi(readText(pidFile).c_str()) == pid_ &&
             platform::acceptsConnections("127.0.0.1", port_);
    };
    while (!ours()) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        startLog_ = readText(dir_ / "server.log") + readText(dir_ / "error.log");
        return false;
      }
      if (std::chrono::steady_clock::now() > giveUp) {
        stop();
        throw std::runtime_error("apache2 did not answer within 10 s: " + readText(dir_ / "error.log"));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  void stop() {
    if (pid_ <= 0) return;
    // Apache ends its workers on SIGTERM; whatever is left of its group is killed after a while.
    ::kill(pid_, SIGTERM);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > giveUp) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid_, SIGKILL);  // any worker that outlived its parent
    pid_ = -1;
  }

  fs::path dir_;
  int port_ = 0;
  std::string startLog_;  // what the server wrote when it last ended at its start
  pid_t pid_ = -1;
};

}  // namespace lumoset::testsupport
