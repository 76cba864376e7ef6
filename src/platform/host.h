#pragma once
// This machine as other programs name it in the files they leave: its host name and its
// network addresses.
#include <string>

namespace lumoset::platform {

// The host name, as the system reports it ("" when it cannot be had).
std::string hostName();

// True when the text is an IPv4 or IPv6 address of this machine: a loopback address or the
// address of one of its network interfaces.
bool isLocalAddress(const std::string& address);

}  // namespace lumoset::platform
