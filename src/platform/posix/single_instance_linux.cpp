// The directory claim on Linux: a stream socket bound to an abstract name (no file), with the
// peer's credentials checked on both ends.
//
// A request is the bytes "present", NUL, the directory, NUL, the startup id, NUL, sent and
// then the writing side shut. The holder answers "presented" when the directory is its own
// and it has handed the request on, "ending" when it is about to end without a window to
// bring forward, and "other" when the name's hash matched but the directory did not.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/errors.h"
#include "platform/single_instance.h"

namespace lumoset::platform {
namespace {

constexpr std::string_view kPresent = "present";
constexpr std::string_view kPresented = "presented";
constexpr std::string_view kEnding = "ending";
constexpr std::string_view kOther = "other";
constexpr std::size_t kMaxRequest = 64 * 1024;

// FNV-1a, 64 bits: spreads paths over names; the holder compares the whole path anyway.
std::uint64_t pathHash(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::pair<sockaddr_un, socklen_t> address(const std::string& name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The first byte of sun_path stays 0: an abstract name, of exactly this length.
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  return {addr, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())};
}

bool sameUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::getuid();
}

void setTimeouts(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer shuts its side, at most `limit` bytes; false on error or overflow.
bool readAll(int fd, std::string& out, std::size_t limit) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > limit) return false;
  }
}

}  // namespace

struct DirectoryClaim::Listener {
  explicit Listener(int fd, std::string directory) : fd(fd), directory(std::move(directory)) {}
  ~Listener() {
    stopping = true;
    ::shutdown(fd, SHUT_RDWR);  // wakes a thread waiting in accept
    if (thread.joinable()) thread.join();
    ::close(fd);
  }

  void answer(int connection, const std::function<bool(const std::string&)>& onPresent) const {
    Fd conn(connection);
    setTimeouts(conn.get(), 2000);
    if (!sameUser(conn.get())) return;
    std::string request;
    if (!readAll(conn.get(), request, kMaxRequest)) return;
    // present \0 directory \0 startup id \0
    const std::size_t a = request.find('\0');
    const std::size_t b = a == std::string::npos ? a : request.find('\0', a + 1);
    const std::size_t c = b == std::string::npos ? b : request.find('\0', b + 1);
    if (c == std::string::npos || c + 1 != request.size() || std::string_view(request).substr(0, a) != kPresent) {
      return;
    }
    if (request.substr(a + 1, b - a - 1) != directory) {
      sendAll(conn.get(), kOther);
      return;
    }
    const bool present = !onPresent || onPresent(request.substr(b + 1, c - b - 1));
    sendAll(conn.get(), present ? kPresented : kEnding);
  }

  int fd;
  std::string directory;
  std::atomic<bool> stopping{false};
  std::thread thread;
};

std::string DirectoryClaim::socketName(unsigned uid, const std::string& directory) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(pathHash(directory)));
  return "lumoset/" + std::to_string(uid) + "/" + hex;
}

std::unique_ptr<DirectoryClaim> DirectoryClaim::claim(const std::string& directory, const std::string& startupId,
                                                      int timeoutMs) {
  const auto unclaimed = [](std::string why) {
    return std::unique_ptr<DirectoryClaim>(new DirectoryClaim(State::Unclaimed, std::move(why)));
  };
  const auto [addr, length] = address(socketName(::getuid(), directory));

  // A holder that ends between our bind and our connect, or that answers that it is ending,
  // frees the name soon: try again until the time is up.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto timeLeftMs = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
  };
  const auto retry = [&] {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  };
  for (;;) {
    Fd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (server.get() < 0) return unclaimed("socket: " + errorText(errno));
    if (::bind(server.get(), reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
      if (::listen(server.get(), 8) != 0) return unclaimed("listen: " + errorText(errno));
      std::unique_ptr<DirectoryClaim> held(new DirectoryClaim(State::Held, ""));
      held->listener_ = std::make_shared<Listener>(server.release(), directory);
      return held;
    }
    if (errno != EADDRINUSE) return unclaimed("bind: " + errorText(errno));

    Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0) return unclaimed("socket: " + errorText(errno));
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
      if (errno == ECONNREFUSED && retry()) continue;
      return unclaimed("connect: " + errorText(errno));
    }
    if (!sameUser(client.get())) return unclaimed("the directory's claim is held by another user");
    setTimeouts(client.get(), timeLeftMs());
    std::string request(kPresent);
    request.append(1, '\0').append(directory).append(1, '\0').append(startupId).append(1, '\0');
    std::string reply;
    if (!sendAll(client.get(), request) || ::shutdown(client.get(), SHUT_WR) != 0 ||
        !readAll(client.get(), reply, 64)) {
      return unclaimed("the copy holding the directory did not answer");
    }
    if (reply == kPresented) {
      return std::unique_ptr<DirectoryClaim>(new DirectoryClaim(State::Forwarded, ""));
    }
    if (reply == kEnding) {
      if (retry()) continue;
      return unclaimed("the copy holding the directory is ending");
    }
    return unclaimed(reply == kOther ? "another directory's claim has the same name"
                                     : "the copy holding the directory did not answer");
  }
}

DirectoryClaim::~DirectoryClaim() = default;

void DirectoryClaim::serve(std::function<bool(const std::string&)> onPresent) {
  if (!listener_ || listener_->thread.joinable()) return;
  Listener* listener = listener_.get();
  listener->thread = std::thread([listener, onPresent = std::move(onPresent)] {
    while (!listener->stopping) {
      const int connection = ::accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (listener->stopping) break;
        // Out of descriptors or memory for a moment: wait a little rather than spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      listener->answer(connection, onPresent);
    }
  });
}

}  // namespace lumoset::platform
