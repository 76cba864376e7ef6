#pragma once
// A fake HTTP server for what a real one will not do: a thread on a loopback socket that
// answers every connection with the same bytes (any answer at all, a body cut short of its
// Content-Length) or with nothing, holding the connection open until the server is stopped;
// or, dripping, sends the bytes and then a byte each half second for ever (two a second: enough
// to pass any stall limit) until the client gives up. It keeps the head of every request it got
// (its lines up to the empty one), so that a test can see what reached it. The destructor stops
// the thread and closes every socket.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_listener.h"

namespace lumoset::testsupport {

class FakeHttpServer {
 public:
  // answer: the bytes sent once the request's headers have come; nullopt sends nothing.
  enum class Pace { AtOnce, Dripping };
  explicit FakeHttpServer(std::optional<std::string> answer, Pace pace = Pace::AtOnce)
      : answer_(std::move(answer)), pace_(pace) {
    const LoopbackListener listener = listenOnLoopback(8, "the fake server");
    listener_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeHttpServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/dav/"; }
  int port() const { return port_; }

  // The heads of the requests that came so far, in the order they came.
  std::vector<std::string> requests() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  // Waits for a descriptor to be readable, looking every 20 ms whether the server is stopping.
  bool readable(int fd) {
    while (!stopping_) {
      pollfd watched{fd, POLLIN, 0};
      if (::poll(&watched, 1, 20) > 0) return true;
    }
    return false;
  }

  void serve() {
    std::vector<int> held;
    while (readable(listener_)) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      held.push_back(connection);
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos && readable(connection)) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
      }
      if (!answer_) continue;  // held open, never answered
      std::size_t sent = 0;
      while (sent < answer_->size()) {
        const ssize_t n = ::send(connection, answer_->data() + sent, answer_->size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      while (pace_ == Pace::Dripping && !stopping_) {
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 500);
        if (::send(connection, "x", 1, MSG_NOSIGNAL) <= 0) break;
      }
      ::shutdown(connection, SHUT_WR);
    }
    for (const int fd : held) ::close(fd);
  }

  std::optional<std::string> answer_;
  Pace pace_ = Pace::AtOnce;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace lumoset::testsupport
