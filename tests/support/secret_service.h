#pragma once
// A real Secret Service for the secret store's tests: a D-Bus session bus of the test's own and
// gnome-keyring's daemon on it, its keyring created and unlocked with a password fed on its
// standard input, below the test's sandbox (HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR), so the
// user's own keyring and bus are never touched.
//
// Every process started here is a child of the test in a process group of its own, killed with
// the test should the test die (PR_SET_PDEATHSIG), and stopped and waited for when its object
// goes, a test that fails included. Nothing here waits longer than a few seconds.
#include <fcntl.h>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/sandbox.h"

namespace lumoset::testsupport {

// A program of the test's own, started with the test's environment. Its standard input is a
// pipe (stdinPipe()) or the null device, its output a pipe (outputPipe()) or the null device.
class Child {
 public:
  Child(const std::vector<std::string>& argv, bool withInput, bool withOutput) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (withInput && ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (withOutput && ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      // Only what is safe between fork and exec in a process with threads.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::setpgid(0, 0);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(withInput ? in[0] : null, 0);
      ::dup2(withOutput ? out[1] : null, 1);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);
    if (withInput) ::close(in[0]), input_ = in[1];
    if (withOutput) ::close(out[1]), output_ = out[0];
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  int stdinPipe() const { return input_; }
  int outputPipe() const { return output_; }
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // Whether the program still runs (it has not ended, or has not been waited for).
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  // Asks the program's process group to end, kills it after 3 s, and waits for the program.
  void stop() {
    closeInput();
    if (output_ >= 0) ::close(output_), output_ = -1;
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // What it may have started in its group goes too.
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

// The first line a child writes to its output, waiting at most `limit`; nullopt when none comes.
inline std::optional<std::string> firstLine(int fd, std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
}

// Lets go of what GLib and libsecret keep for the session bus in this process: libsecret's
// service, then the bus's connection, closed from this side, so that the test's bus going away
// does not end the process (GLib raises SIGTERM when the other side closes the shared session
// connection).
inline void forgetSessionBus() {
  secret_service_disconnect();
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

// Whether this process may still reach a session bus of a test's own. GLib keeps one session
// connection per process, which libsecret holds on to: once a test's bus has gone, the process
// reaches no other. CTest runs each case in a process of its own; a run of several cases in
// one process runs the first that needs a bus and skips the others. Answers true once.
inline bool firstSessionBusOfThisProcess() {
  static bool used = false;
  return !std::exchange(used, true);
}

// A session bus of the test's own that starts no service: no service directories, so whatever
// is on it was put there by the test. DBUS_SESSION_BUS_ADDRESS names it while it lives.
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(Sandbox& sandbox) : sandbox_(sandbox) {
    const fs::path dir = sandbox.root() / "bus";
    fs::create_directories(dir);
    writeText(dir / "session.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:path=" +
                  (dir / "socket").string() +
                  "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
    daemon_.emplace(std::vector<std::string>{LUMOSET_DBUS_DAEMON, "--nofork", "--nosyslog",
                                             "--config-file=" + (dir / "session.conf").string(), "--print-address=1"},
                    false, true);
    const std::optional<std::string> address = firstLine(daemon_->outputPipe(), std::chrono::seconds(10));
    if (!address || address->empty()) throw std::runtime_error("dbus-daemon gave no address");
    address_ = *address;
    sandbox_.setText("DBUS_SESSION_BUS_ADDRESS", address_);
  }
  ~PrivateSessionBus() {
    forgetSessionBus();
    daemon_.reset();
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& address() const { return address_; }

  // Whether someone owns the name on this bus, asked on a connection of its own.
  bool hasOwner(const char* name) const {
    GDBusConnection* bus = connect();
    if (bus == nullptr) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return owned != FALSE;
  }

  // Calls a method with no reply body on this bus on a connection of its own; true when it
  // answered without an error.
  bool call(const char* name, const char* object, const char* interface, const char* method, GVariant* args) const {
    GDBusConnection* bus = connect();
    if (bus == nullptr) return false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, name, object, interface, method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply != nullptr) g_variant_unref(reply);
    if (error != nullptr) g_error_free(error);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return reply != nullptr;
  }

 private:
  GDBusConnection* connect() const {
    return g_dbus_connection_new_for_address_sync(address_.c_str(),
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, nullptr);
  }

  Sandbox& sandbox_;
  std::optional<Child> daemon_;
  std::string address_;
};

// gnome-keyring's Secret Service on the bus, its login keyring (the default collection) created
// under the sandbox's XDG_DATA_HOME and unlocked with keyringPassword.
class KeyringDaemon {
 public:
  KeyringDaemon(Sandbox& sandbox, PrivateSessionBus& bus, const std::string& keyringPassword) {
    const fs::path runtime = sandbox.root() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    sandbox.set("XDG_RUNTIME_DIR", runtime);
    daemon_.emplace(
        std::vector<std::string>{LUMOSET_GNOME_KEYRING_DAEMON, "--foreground", "--unlock", "--components=secrets"},
        true, false);
    const std::string& text = keyringPassword;
    if (::write(daemon_->stdinPipe(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("gnome-keyring-daemon took no password");
    }
    daemon_->closeInput();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!bus.hasOwner("org.freedesktop.secrets")) {
      if (!daemon_->running() || std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("gnome-keyring-daemon did not come on the bus");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~KeyringDaemon() {
    forgetSessionBus();
    daemon_.reset();
  }
  KeyringDaemon(const KeyringDaemon&) = delete;
  KeyringDaemon& operator=(const KeyringDaemon&) = delete;

  pid_t pid() const { return daemon_->pid(); }

 private:
  std::optional<Child> daemon_;
};

}  // namespace lumoset::testsupport
