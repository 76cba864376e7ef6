#pragma once
// A proxy on a loopback port in front of a real WebDAV server, which the test tells, request
// by request, what to do: pass it on, answer with bytes of its own, answer with a head of its
// own and then a byte each half second for ever (a server that drips), hold the connection open
// and never answer, or pass it on and cut the answer's body short. Each connection carries one
// exchange (the request goes on with "Connection: close"). The rule runs on the proxy's thread
// before the request goes on, so a test can change the world at that moment too. The
// destructor stops every thread and closes every socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_listener.h"

namespace lumoset::testsupport {

struct ProxiedRequest {
  std::string method;
  std::string path;  // as the request line has it
};

struct ProxyFault {
  enum Kind { Forward, Answer, Hang, CutShort, Drip };
  Kind kind = Forward;
  std::string answer;  // for Answer and Drip: the bytes sent back (first)
};

using ProxyRule = std::function<ProxyFault(const ProxiedRequest&)>;

// An answer of the status line's, with body.
inline std::string httpAnswer(const std::string& statusLine, const std::string& body,
                              const std::string& type = "text/plain") {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class DavProxy {
 public:
  explicit DavProxy(int upstreamPort) : upstreamPort_(upstreamPort) {
    const LoopbackListener listener = listenOnLoopback(16, "the proxy");
    listener_ = listener.fd;
    port_ = listener.port;
    acceptor_ = std::thread([this] { acceptAll(); });
  }
  ~DavProxy() {
    stopping_ = true;
    acceptor_.join();
    std::vector<std::thread> running;
    {
      std::lock_guard lock(mutex_);
      running.swap(connections_);
    }
    for (std::thread& thread : running) thread.join();
    ::close(listener_);
  }
  DavProxy(const DavProxy&) = delete;
  DavProxy& operator=(const DavProxy&) = delete;

  // The URL of the server's path (beginning with '/') through the proxy.
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // What is done with each request from now on; no rule passes every request on.
  void setRule(ProxyRule rule) {
    std::lock_guard lock(mutex_);
    rule_ = std::move(rule);
  }
  void clearRule() { setRule({}); }

  // Every request seen so far.
  std::vector<ProxiedRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Waits for fd to be readable, looking every 20 ms whether the proxy is stopping.
  bool readable(int fd) const {
    while (!stopping_) {
      pollfd watched{fd, POLLIN, 0};
      if (::poll(&watched, 1, 20) > 0) return true;
    }
    return false;
  }

  static bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void acceptAll() {
    while (readable(listener_)) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, client] {
        serve(client);
        ::close(client);
      });
    }
  }

  static std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  // The request's head with its Connection header replaced by "Connection: close".
  static std::string closingHead(const std::string& head) {
    std::string out;
    std::size_t at = 0;
    while (at < head.size()) {
      std::size_t end = head.find("\r\n", at);
      if (end == std::string::npos) end = head.size();
      const std::string line = head.substr(at, end - at);
      at = end + 2;
      if (line.empty()) break;
      if (lower(line).starts_with("connection:")) continue;
      out += line + "\r\n";
    }
    return out + "Connection: close\r\n\r\n";
  }

  void serve(int client) {
    std::string head;
    char buffer[16384];
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (!readable(client)) return;
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t headEnd = head.find("\r\n\r\n") + 4;
    std::string early = head.substr(headEnd);  // body bytes that came with the head
    head.resize(headEnd);
    ProxiedRequest request;
    const std::size_t space = head.find(' ');
    request.method = head.substr(0, space);
    request.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    ProxyRule rule;
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(request);
      rule = rule_;
    }
    const ProxyFault fault = rule ? rule(request) : ProxyFault{};
    if (fault.kind == ProxyFault::Hang) {
      // Held until the client gives up or the proxy stops.
      while (readable(client) && ::recv(client, buffer, sizeof buffer, 0) > 0) {
      }
      return;
    }
    if (fault.kind == ProxyFault::Drip) {
      // Two bytes a second until the client gives up (a send fails) or the proxy stops.
      if (!sendAll(client, fault.answer.data(), fault.answer.size())) return;
      while (!stopping_) {
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 500);
        if (!sendAll(client, "x", 1)) return;
      }
      return;
    }
    if (fault.kind == ProxyFault::Answer) {
      sendAll(client, fault.answer.data(), fault.answer.size());
      ::shutdown(client, SHUT_WR);
      // The rest of the request is read and dropped, so that the client reads the answer.
      while (readable(client) && ::recv(client, buffer, sizeof buffer, 0) > 0) {
      }
      return;
    }
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(upstreamPort_));
    if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (upstream >= 0) ::close(upstream);
      return;
    }
    const std::string sent = closingHead(head) + early;
    if (sendAll(upstream, sent.data(), sent.size())) pump(client, upstream, fault.kind == ProxyFault::CutShort);
    ::close(upstream);
  }

  // Carries bytes both ways until the server has answered and closed; cut: the answer's body
  // ends halfway through its Content-Length and the connection closes.
  void pump(int client, int upstream, bool cut) {
    char buffer[16384];
    std::string answerHead;
    bool headDone = false;
    long long allowed = -1;  // body bytes still to pass on when cutting
    bool clientOpen = true;
    while (!stopping_) {
      pollfd fds[2] = {{upstream, POLLIN, 0}, {client, static_cast<short>(clientOpen ? POLLIN : 0), 0}};
      if (::poll(fds, 2, 20) <= 0) continue;
      if (clientOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
          clientOpen = false;
          ::shutdown(upstream, SHUT_WR);
        } else if (!sendAll(upstream, buffer, static_cast<std::size_t>(got))) {
          return;
        }
      }
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        const ssize_t got = ::recv(upstream, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        std::string chunk(buffer, static_cast<std::size_t>(got));
        if (cut && !headDone) {
          answerHead += chunk;
          const std::size_t end = answerHead.find("\r\n\r\n");
          if (end == std::string::npos) continue;
          headDone = true;
          const std::string lowered = lower(answerHead.substr(0, end));
          const std::size_t length = lowered.find("content-length:");
          allowed = length == std::string::npos ? 0 : std::stoll(lowered.substr(length + 15)) / 2;
          chunk = answerHead.substr(end + 4);
          if (!sendAll(client, answerHead.data(), end + 4)) return;
        }
        if (cut) {
          const std::size_t pass = std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(allowed));
          sendAll(client, chunk.data(), pass);
          allowed -= static_cast<long long>(pass);
          if (allowed <= 0) return;
          continue;
        }
        if (!sendAll(client, chunk.data(), chunk.size())) return;
      }
    }
  }

  int upstreamPort_ = 0;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  ProxyRule rule_;
  std::vector<ProxiedRequest> seen_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace lumoset::testsupport
