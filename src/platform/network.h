#pragma once
// What the program asks of the network: only whether a program of this machine listens on a
// port.
#include <string>

namespace lumoset::platform {

// True when a TCP connection to the host's port is accepted; the connection is closed at once.
// The host is a numeric IPv4 or IPv6 address or "localhost", never looked up elsewhere.
bool acceptsConnections(const std::string& host, int port);

}  // namespace lumoset::platform
