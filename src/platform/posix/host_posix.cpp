// This machine on POSIX systems: its host name (gethostname), address texts read with
// inet_pton, and the addresses of its interfaces from getifaddrs.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>

#include "platform/host.h"
#include "platform/host_address.h"

namespace lumoset::platform {

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

namespace host {

bool readAddress(const std::string& text, bool v6, unsigned char* bytes) {
  return ::inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), bytes) == 1;
}

bool onAnInterface(const IpAddress& address) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (const ifaddrs* it = list; it != nullptr && !found; it = it->ifa_next) {
    if (it->ifa_addr == nullptr) continue;
    if (!address.v6 && it->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      found = std::memcmp(&in->sin_addr, address.bytes.data(), sizeof(in_addr)) == 0;
    } else if (address.v6 && it->ifa_addr->sa_family == AF_INET6) {
      const auto* in = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
      found = std::memcmp(&in->sin6_addr, address.bytes.data(), sizeof(in6_addr)) == 0;
    }
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace host

}  // namespace lumoset::platform
