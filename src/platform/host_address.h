#pragma once
// The parts of platform/host.h's address test that each system gives: an address text read as
// its bytes, and whether one of the machine's network interfaces has the address. Which address is this
// machine's is decided once beside them (host_address.cpp).
#include <array>
#include <string>

namespace lumoset::platform::host {

// An IPv4 or IPv6 address: its bytes in network order, the first 4 of them for IPv4.
struct IpAddress {
  bool v6 = false;
  std::array<unsigned char, 16> bytes{};
};

// Reads the text as an IPv6 address (v6) or an IPv4 one into bytes (16 or 4 of them), as the
// system's inet_pton does; false when it is none.
bool readAddress(const std::string& text, bool v6, unsigned char* bytes);

// True when one of the machine's network interfaces has the address.
bool onAnInterface(const IpAddress& address);

}  // namespace lumoset::platform::host
