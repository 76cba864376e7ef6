#pragma once
// A TCP socket of the test's own listening on 127.0.0.1 and a port the system chose, for the
// servers the tests stand up themselves.
#include <netinet/in.h>
#include <sys/socket.h>

#include <stdexcept>
#include <string>

namespace lumoset::testsupport {

struct LoopbackListener {
  int fd = -1;
  int port = 0;
};

// Throws naming `what` when there is no such socket.
inline LoopbackListener listenOnLoopback(int backlog, const std::string& what) {
  LoopbackListener made;
  made.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (made.fd < 0 || ::bind(made.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(made.fd, backlog) != 0 || ::getsockname(made.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error(what + " has no socket");
  }
  made.port = ntohs(address.sin_port);
  return made;
}

}  // namespace lumoset::testsupport
