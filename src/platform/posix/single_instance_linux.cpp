// The directory claim on Linux: a stream socket bound to an abstract name (no file), with the
// peer's credentials checked on both ends.
//
// A request is the bytes "present", NUL, the directory, NUL, the startup id, NUL, sent and
// then the writing side shut. The holder answers "presented" when the directory is its own
// and it has handed the request on, "ending" when it is about to end without a window to
// bring forward, and "other" when the name's hash matched but the directory did not.
//
// A link is handed over as "open", NUL, the directory, NUL, the startup id, NUL, the link,
// NUL. The holder answers "ending" or "other" at once as above; otherwise it keeps the
// connection until the user has chosen, and answers "opened" or "declined" then.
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/single_instance.h"

namespace lumoset::platform {
namespace {

constexpr std::string_view kPresent = "present";
constexpr std::string_view kPresented = "presented";
constexpr std::string_view kEnding = "ending";
constexpr std::string_view kOther = "other";
constexpr std::string_view kOpen = "open";
constexpr std::string_view kOpened = "opened";
constexpr std::string_view kDeclined = "declined";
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

  void answer(int connection, const Handlers& handlers) const {
    auto conn = std::make_shared<Fd>(connection);
    setTimeouts(conn->get(), 2000);
    if (!sameUser(conn->get())) return;
    std::string request;
    if (!readAll(conn->get(), request, kMaxRequest)) return;
    // kind \0 directory \0 startup id \0 [link \0]
    if (request.empty() || request.back() != '\0') return;
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < request.size();) {
      const std::size_t end = request.find('\0', start);
      fields.push_back(request.substr(start, end - start));
      start = end + 1;
    }
    const bool present = fields.size() == 3 && fields[0] == kPresent;
    const bool open = fields.size() == 4 && fields[0] == kOpen;
    if (!present && !open) return;
    if (fields[1] != directory) {
      sendAll(conn->get(), kOther);
      return;
    }
    if (present) {
      const bool shown = !handlers.onPresent || handlers.onPresent(fields[2]);
      sendAll(conn->get(), shown ? kPresented : kEnding);
      return;
    }
    // The reply goes out when the user has chosen, from whatever thread that is told on.
    // Shut at once: the requester reads until the end, and whoever holds the reply may keep it.
    auto reply = [conn](bool opened) {
      sendAll(conn->get(), opened ? kOpened : kDeclined);
      ::shutdown(conn->get(), SHUT_RDWR);
    };
    if (!handlers.onOpen || !handlers.onOpen(fields[3], fields[2], reply)) sendAll(conn->get(), kEnding);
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
  // Once the holder has said it is ending, a later attempt that runs out of time is still about
  // a holder that is ending, not one that does not answer.
  bool holderEnding = false;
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
      return unclaimed(holderEnding ? "the copy holding the directory is ending"
                                    : "the copy holding the directory did not answer");
    }
    if (reply == kPresented) {
      return std::unique_ptr<DirectoryClaim>(new DirectoryClaim(State::Forwarded, ""));
    }
    if (reply == kEnding) {
      holderEnding = true;
      if (retry()) continue;
      return unclaimed("the copy holding the directory is ending");
    }
    return unclaimed(reply == kOther ? "another directory's claim has the same name"
                                     : "the copy holding the directory did not answer");
  }
}

DirectoryClaim::HandOver DirectoryClaim::handOverLink(const std::string& directory, const std::string& startupId,
                                                      const std::string& url) {
  const auto [addr, length] = address(socketName(::getuid(), directory));
  Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (client.get() < 0) return {LinkOutcome::Failed, "socket: " + errorText(errno)};
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
    // Nobody listens under the name: no copy holds the directory.
    if (errno == ECONNREFUSED || errno == ENOENT) return {LinkOutcome::NoHolder, ""};
    return {LinkOutcome::Failed, "connect: " + errorText(errno)};
  }
  if (!sameUser(client.get())) return {LinkOutcome::Failed, "the directory's claim is held by another user"};
  std::string request(kOpen);
  request.append(1, '\0').append(directory).append(1, '\0').append(startupId).append(1, '\0');
  request.append(url).append(1, '\0');
  setTimeouts(client.get(), 2000);
  if (!sendAll(client.get(), request) || ::shutdown(client.get(), SHUT_WR) != 0) {
    return {LinkOutcome::Failed, "the copy holding the directory did not take the link"};
  }
  // The answer comes when the user has chosen, however long that takes.
  setTimeouts(client.get(), 0);
  std::string reply;
  if (!readAll(client.get(), reply, 64)) return {LinkOutcome::Failed, "the copy holding the directory did not answer"};
  if (reply == kOpened) return {LinkOutcome::Opened, ""};
  if (reply == kDeclined) return {LinkOutcome::Declined, ""};
  if (reply == kEnding) return {LinkOutcome::NoHolder, ""};
  if (reply == kOther) return {LinkOutcome::Failed, "another directory's claim has the same name"};
  // Closed without a word: the holder ended while the choice was open.
  return {LinkOutcome::Failed, "the copy holding the directory ended before the link was opened"};
}

DirectoryClaim::~DirectoryClaim() = default;

void DirectoryClaim::serve(Handlers handlers) {
  if (!listener_ || listener_->thread.joinable()) return;
  Listener* listener = listener_.get();
  listener->thread = std::thread([listener, handlers = std::move(handlers)] {
    while (!listener->stopping) {
      const int connection = ::accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (listener->stopping) break;
        // Out of descriptors or memory for a moment: wait a little rather than spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      listener->answer(connection, handlers);
    }
  });
}

}  // namespace lumoset::platform
