// The directory claim on Linux: a stream socket bound to a file in the user's own runtime
// directory (linux/user_runtime_directory.h), named after a hash of the directory's path,
// with the peer's credentials checked on both ends. No other user can bind that name, remove
// it or reach it: the runtime directory is this user's alone.
//
// The socket's file outlives a holder that was killed. A copy that finds no one listening
// under the name takes it over under an exclusive flock of the runtime directory itself (a
// lock that leaves no file behind): it connects once more, and only when that is refused
// removes the file, binds and listens, then lets go of the lock, so that of two copies
// starting together only one holds the claim. The holder removes its file as it ends, under
// the same lock and only while the file is still its own.
//
// A request is the bytes "present", NUL, the directory, NUL, the startup id, NUL, sent and
// then the writing side shut. The holder answers "presented" when the directory is its own
// and it has handed the request on, "ending" when it is about to end without a window to
// bring forward, and "other" when the name's hash matched but the directory did not.
//
// A link is handed over as "open", NUL, the directory, NUL, the startup id, NUL, the link,
// NUL. The holder answers "ending" or "other" at once as above; otherwise "offered", NUL, as
// soon as the link is offered to the user, and "opened" or "declined" when the user has
// chosen.
//
// Nothing a client does holds up the others: the holder reads the requests of many clients
// at once, each for at most kRequestMs, and a client waits for each answer only so long,
// except for the user's choice once the link is offered.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/linux/user_runtime_directory.h"
#include "platform/single_instance.h"

namespace lumoset::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kPresent = "present";
constexpr std::string_view kPresented = "presented";
constexpr std::string_view kEnding = "ending";
constexpr std::string_view kOther = "other";
constexpr std::string_view kOpen = "open";
constexpr std::string_view kOffered = "offered";
constexpr std::string_view kOpened = "opened";
constexpr std::string_view kDeclined = "declined";
constexpr std::size_t kMaxRequest = 64 * 1024;
// How long a client has to send its whole request, from the holder's accept.
constexpr int kRequestMs = 2000;
// How long a link's requester waits to reach the holder and for it to offer the link (the
// holder's window takes up to 2 s to say whether it can).
constexpr int kOfferMs = 5000;
// Requests read at once; more clients wait to be accepted until one of these is done.
constexpr std::size_t kMaxPending = 64;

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
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::string socketFile(const std::string& runtime, const std::string& directory) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(pathHash(directory)));
  return runtime + "/lumoset-claim-" + hex;
}

// The address of a socket file; nullopt when the path does not fit.
std::optional<sockaddr_un> address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

bool sameUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::getuid();
}

// Time limits of a blocking socket's sends (a connect's too) and receives; 0: none.
void setTimeouts(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int msUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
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

// Reads until the peer shuts its side, or with stopAtNul until a NUL has come too, at most
// `limit` bytes; false on error, time-out or overflow.
bool readReply(int fd, std::string& out, std::size_t limit, bool stopAtNul = false) {
  char buffer[4096];
  for (;;) {
    if (stopAtNul && out.find('\0') != std::string::npos) return true;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > limit) return false;
  }
}

// A client socket connected to `addr` within ms; otherwise the connect's errno (EAGAIN when
// the holder did not accept in time).
std::optional<Fd> connectTo(const sockaddr_un& addr, int ms, int& err) {
  Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (client.get() < 0) {
    err = errno;
    return std::nullopt;
  }
  setTimeouts(client.get(), ms);
  int result;
  do {
    result = ::connect(client.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    err = errno;
    return std::nullopt;
  }
  return client;
}

// An exclusive flock of the directory `path` (not through a link), waited for until the
// deadline.
std::optional<Fd> lockDirectory(const std::string& path, Clock::time_point deadline) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return std::nullopt;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool sameFile(const std::string& path, const struct stat& known) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && st.st_dev == known.st_dev && st.st_ino == known.st_ino;
}

std::string request(std::string_view kind, const std::string& directory, const std::string& startupId) {
  std::string bytes(kind);
  bytes.append(1, '\0').append(directory).append(1, '\0').append(startupId).append(1, '\0');
  return bytes;
}

// A link's connection on the holder's side: "offered" goes out before the user's choice,
// whichever thread tells the choice and whenever.
struct Offer {
  explicit Offer(Fd fd) : fd(std::move(fd)) {}
  void finish(bool opened) {
    sendAll(fd.get(), opened ? kOpened : kDeclined);
    ::shutdown(fd.get(), SHUT_RDWR);
  }
  Fd fd;
  std::mutex mutex;
  bool offered = false;
  std::optional<bool> chosen;
};

}  // namespace

struct DirectoryClaim::Listener {
  Listener(Fd fd, std::string directory, std::string runtime, std::string path, struct stat file)
      : fd(std::move(fd)),
        directory(std::move(directory)),
        runtime(std::move(runtime)),
        path(std::move(path)),
        file(file) {}
  ~Listener() {
    // Later copies are refused from now on, and take the name over.
    stopping = true;
    ::shutdown(fd.get(), SHUT_RDWR);
    if (thread.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
      thread.join();
    }
    if (std::optional<Fd> lock = lockDirectory(runtime, Clock::now() + std::chrono::seconds(1))) {
      if (sameFile(path, file)) ::unlink(path.c_str());
    }
  }

  // Answers one whole request: an open connection, its request as read.
  void answer(Fd conn, const std::string& bytes, const Handlers& handlers) const {
    // kind \0 directory \0 startup id \0 [link \0]
    if (bytes.empty() || bytes.back() != '\0') return;
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < bytes.size();) {
      const std::size_t end = bytes.find('\0', start);
      fields.push_back(bytes.substr(start, end - start));
      start = end + 1;
    }
    const bool present = fields.size() == 3 && fields[0] == kPresent;
    const bool open = fields.size() == 4 && fields[0] == kOpen;
    if (!present && !open) return;
    // Answered blocking, each send within the time limit.
    ::fcntl(conn.get(), F_SETFL, ::fcntl(conn.get(), F_GETFL) & ~O_NONBLOCK);
    setTimeouts(conn.get(), kRequestMs);
    if (fields[1] != directory) {
      sendAll(conn.get(), kOther);
      return;
    }
    if (present) {
      const bool shown = !handlers.onPresent || handlers.onPresent(fields[2]);
      sendAll(conn.get(), shown ? kPresented : kEnding);
      return;
    }
    // The choice comes from whatever thread it is told on, perhaps before onOpen returns.
    auto offer = std::make_shared<Offer>(std::move(conn));
    auto reply = [offer](bool opened) {
      std::lock_guard lock(offer->mutex);
      if (offer->offered) {
        offer->finish(opened);
      } else {
        offer->chosen = opened;
      }
    };
    if (!handlers.onOpen || !handlers.onOpen(fields[3], fields[2], reply)) {
      sendAll(offer->fd.get(), kEnding);
      return;
    }
    std::lock_guard lock(offer->mutex);
    sendAll(offer->fd.get(), std::string(kOffered) + '\0');
    offer->offered = true;
    if (offer->chosen) offer->finish(*offer->chosen);
  }

  // Accepts and reads the requests of many clients at once until the listener is shut, each
  // for at most kRequestMs; whole requests are answered on this thread, one after another.
  void run(const Handlers& handlers) const {
    struct Pending {
      Fd conn;
      std::string bytes;
      Clock::time_point deadline;
    };
    std::list<Pending> pending;
    std::vector<pollfd> fds;
    while (!stopping) {
      fds.clear();
      fds.push_back({wake.get(), POLLIN, 0});
      // At the bound, further clients wait to be accepted.
      fds.push_back({pending.size() < kMaxPending ? fd.get() : -1, POLLIN, 0});
      int timeout = -1;
      for (const Pending& p : pending) {
        fds.push_back({p.conn.get(), POLLIN, 0});
        timeout = timeout < 0 ? msUntil(p.deadline) : std::min(timeout, msUntil(p.deadline));
      }
      if (::poll(fds.data(), fds.size(), timeout) < 0) {
        if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      if (stopping) return;

      // Everything that has come is read before a deadline counts: a handler that took its
      // time does not cost the clients that sent meanwhile.
      std::vector<Pending> whole;
      std::size_t at = 2;
      for (auto p = pending.begin(); p != pending.end(); ++at) {
        enum { Reading, Done, Dropped } state = Reading;
        while (fds[at].revents != 0 && state == Reading) {
          char buffer[4096];
          const ssize_t n = ::recv(p->conn.get(), buffer, sizeof buffer, 0);
          if (n > 0) {
            p->bytes.append(buffer, static_cast<std::size_t>(n));
            if (p->bytes.size() > kMaxRequest) state = Dropped;
          } else if (n == 0) {
            state = Done;
          } else if (errno == EAGAIN) {
            break;
          } else if (errno != EINTR) {
            state = Dropped;
          }
        }
        if (state == Done) {
          whole.push_back(std::move(*p));
          p = pending.erase(p);
        } else if (state == Dropped || Clock::now() >= p->deadline) {
          p = pending.erase(p);  // a client too slow, too long or gone: closed unanswered
        } else {
          ++p;
        }
      }

      if (fds[1].revents != 0) {
        Fd conn(::accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (conn.get() >= 0) {
          if (sameUser(conn.get())) {
            pending.push_back({std::move(conn), {}, Clock::now() + std::chrono::milliseconds(kRequestMs)});
          }
        } else if (stopping) {
          return;
        } else if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
          // Out of descriptors or memory for a moment: wait a little rather than spin.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }

      for (Pending& p : whole) answer(std::move(p.conn), p.bytes, handlers);
    }
  }

  Fd fd;                               // listening, non-blocking
  Fd wake{::eventfd(0, EFD_CLOEXEC)};  // told when the listener is shut
  std::atomic<bool> stopping{false};
  std::string directory;
  std::string runtime;  // the directory of the socket's file, and its lock
  std::string path;
  struct stat file;  // the socket file bound, to remove only that one
  std::thread thread;
};

std::string DirectoryClaim::socketPath(const std::string& directory) {
  Result<std::string> runtime = runtime::userRuntimeDirectory();
  return runtime ? socketFile(*runtime, directory) : std::string();
}

std::unique_ptr<DirectoryClaim> DirectoryClaim::claim(const std::string& directory, const std::string& startupId,
                                                      int timeoutMs) {
  const auto unclaimed = [](std::string why) {
    return std::unique_ptr<DirectoryClaim>(new DirectoryClaim(State::Unclaimed, std::move(why)));
  };
  Result<std::string> runtime = runtime::userRuntimeDirectory();
  if (!runtime) return unclaimed(runtime.error().text);
  const std::string path = socketFile(*runtime, directory);
  const std::optional<sockaddr_un> addr = address(path);
  if (!addr) return unclaimed("the socket's path is too long: " + path);

  // A holder that ends between our attempts, or that answers that it is ending, frees the
  // name soon: try again until the time is up.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Once the holder has said it is ending, a later attempt that runs out of time is still about
  // a holder that is ending, not one that does not answer.
  bool holderEnding = false;
  const auto retry = [&] {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  };
  const auto notAnswered = [&] {
    return unclaimed(holderEnding ? "the copy holding the directory is ending"
                                  : "the copy holding the directory did not answer");
  };
  for (;;) {
    int err = 0;
    std::optional<Fd> client = connectTo(*addr, msUntil(deadline), err);
    if (!client) {
      if (err == EAGAIN || err == ETIMEDOUT) return notAnswered();
      if (err != ENOENT && err != ECONNREFUSED) return unclaimed("connect: " + errorText(err));
      // No one listens: take the name, unless another copy has just done so.
      std::optional<Fd> lock = lockDirectory(*runtime, deadline);
      if (!lock) return unclaimed("the directory " + *runtime + " could not be locked");
      if (connectTo(*addr, msUntil(deadline), err)) continue;  // it has: ask it
      if (err != ENOENT && err != ECONNREFUSED) return notAnswered();
      if (err == ECONNREFUSED && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return unclaimed("unlink " + path + ": " + errorText(errno));
      }
      Fd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (server.get() < 0) return unclaimed("socket: " + errorText(errno));
      if (::bind(server.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
        return unclaimed("bind " + path + ": " + errorText(errno));
      }
      // Connecting takes write permission on the file, which the umask may have taken away.
      struct stat file {};
      if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &file) != 0 ||
          ::listen(server.get(), static_cast<int>(kMaxPending)) != 0) {
        const int bindErr = errno;
        ::unlink(path.c_str());
        return unclaimed("listen: " + errorText(bindErr));
      }
      std::unique_ptr<DirectoryClaim> held(new DirectoryClaim(State::Held, ""));
      held->listener_ = std::make_shared<Listener>(std::move(server), directory, *runtime, path, file);
      return held;
    }

    if (!sameUser(client->get())) return unclaimed("the directory's claim is held by another user");
    setTimeouts(client->get(), msUntil(deadline));
    std::string reply;
    if (!sendAll(client->get(), request(kPresent, directory, startupId)) || ::shutdown(client->get(), SHUT_WR) != 0 ||
        !readReply(client->get(), reply, 64)) {
      // Reset or out of time: a holder that is ending drops the clients it has not answered.
      if (retry()) continue;
      return notAnswered();
    }
    if (reply == kPresented) {
      return std::unique_ptr<DirectoryClaim>(new DirectoryClaim(State::Forwarded, ""));
    }
    if (reply == kEnding) {
      holderEnding = true;
      if (retry()) continue;
      return unclaimed("the copy holding the directory is ending");
    }
    if (reply == kOther) return unclaimed("another directory's claim has the same name");
    if (reply.empty() && retry()) continue;  // closed without a word, as above
    return notAnswered();
  }
}

DirectoryClaim::HandOver DirectoryClaim::handOverLink(const std::string& directory, const std::string& startupId,
                                                      const std::string& url) {
  // Without a runtime directory of the user's own, no copy can hold the directory.
  Result<std::string> runtime = runtime::userRuntimeDirectory();
  if (!runtime) return {LinkOutcome::NoHolder, ""};
  const std::string path = socketFile(*runtime, directory);
  const std::optional<sockaddr_un> addr = address(path);
  if (!addr) return {LinkOutcome::NoHolder, ""};

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kOfferMs);
  int err = 0;
  std::optional<Fd> client = connectTo(*addr, kOfferMs, err);
  if (!client) {
    // Nobody listens under the name: no copy holds the directory.
    if (err == ECONNREFUSED || err == ENOENT) return {LinkOutcome::NoHolder, ""};
    if (err == EAGAIN || err == ETIMEDOUT)
      return {LinkOutcome::Failed, "the copy holding the directory did not answer"};
    return {LinkOutcome::Failed, "connect: " + errorText(err)};
  }
  if (!sameUser(client->get())) return {LinkOutcome::Failed, "the directory's claim is held by another user"};
  std::string bytes = request(kOpen, directory, startupId);
  bytes.append(url).append(1, '\0');
  setTimeouts(client->get(), msUntil(deadline));
  if (!sendAll(client->get(), bytes) || ::shutdown(client->get(), SHUT_WR) != 0) {
    return {LinkOutcome::Failed, "the copy holding the directory did not take the link"};
  }
  setTimeouts(client->get(), msUntil(deadline));
  std::string reply;
  if (!readReply(client->get(), reply, 64, true)) {
    return {LinkOutcome::Failed, "the copy holding the directory did not answer"};
  }
  const std::string offered = std::string(kOffered) + '\0';
  if (reply.starts_with(offered)) {
    // Offered: the answer comes when the user has chosen, however long that takes.
    reply.erase(0, offered.size());
    setTimeouts(client->get(), 0);
    if (!readReply(client->get(), reply, 64)) {
      return {LinkOutcome::Failed, "the copy holding the directory did not answer"};
    }
    if (reply == kOpened) return {LinkOutcome::Opened, ""};
    if (reply == kDeclined) return {LinkOutcome::Declined, ""};
    // Closed without a word: the holder ended while the choice was open.
    return {LinkOutcome::Failed, "the copy holding the directory ended before the link was opened"};
  }
  if (reply == kEnding) return {LinkOutcome::NoHolder, ""};
  if (reply == kOther) return {LinkOutcome::Failed, "another directory's claim has the same name"};
  return {LinkOutcome::Failed, "the copy holding the directory did not answer"};
}

DirectoryClaim::~DirectoryClaim() = default;

void DirectoryClaim::serve(Handlers handlers) {
  if (!listener_ || listener_->thread.joinable()) return;
  Listener* listener = listener_.get();
  listener->thread = std::thread([listener, handlers = std::move(handlers)] { listener->run(handlers); });
}

}  // namespace lumoset::platform
