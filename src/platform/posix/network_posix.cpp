// Whether a port of this machine takes connections, on POSIX systems: getaddrinfo, then a
// blocking connect(2) to each address it gives until one is taken.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/network.h"

namespace lumoset::platform {

bool acceptsConnections(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (host == "localhost" ? 0 : AI_NUMERICHOST);
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool accepted = false;
  for (const addrinfo* at = found; at != nullptr && !accepted; at = at->ai_next) {
    const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    // On this machine a connection is taken or refused at once.
    accepted = ::connect(fd, at->ai_addr, at->ai_addrlen) == 0;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return accepted;
}

}  // namespace lumoset::platform
