// Which addresses are this machine's (platform/host.h), the same on every system: a loopback
// address, or one of its interfaces' (platform/host_address.h).
#include "platform/host_address.h"

#include <algorithm>
#include <optional>

#include "platform/host.h"

namespace lumoset::platform {
namespace {

// The address the text writes, IPv4 first, or none.
std::optional<host::IpAddress> parsed(const std::string& text) {
  host::IpAddress address;
  if (host::readAddress(text, false, address.bytes.data())) return address;
  address.v6 = true;
  if (host::readAddress(text, true, address.bytes.data())) return address;
  return std::nullopt;
}

// 127.0.0.0/8, or ::1.
bool isLoopback(const host::IpAddress& address) {
  if (!address.v6) return address.bytes[0] == 127;
  return std::all_of(address.bytes.begin(), address.bytes.end() - 1, [](unsigned char b) { return b == 0; }) &&
         address.bytes.back() == 1;
}

}  // namespace

bool isLocalAddress(const std::string& text) {
  const std::optional<host::IpAddress> address = parsed(text);
  if (!address) return false;
  if (isLoopback(*address)) return true;
  return host::onAnInterface(*address);
}

}  // namespace lumoset::platform
