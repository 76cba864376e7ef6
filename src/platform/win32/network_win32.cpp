// Whether a port listens, on Windows: a non-blocking connect through Winsock, waited for a
// short while and closed at once. Windows answers a refused connection only after it has sent
// its request again a few times (about two seconds even on the loopback interface), so the
// wait is bounded: a port that has not taken the connection by then counts as not listening.
#include <winsock2.h>
#include <ws2tcpip.h>
// After Winsock's headers, which must come before windows.h.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/network.h"
#include "platform/win32/support.h"

namespace lumoset::platform {
namespace {

// A program on this machine takes a connection within a few milliseconds.
constexpr long kWaitMicroseconds = 250 * 1000;

// Winsock is started once for the process, by the first thread that asks (a function-local
// static is made exactly once), and stays started: sockets may be in use until the end.
bool winsockStarted() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// A connection to one address: taken at once, or within the wait.
bool connects(const ADDRINFOW& at) {
  // Not inherited: a program started meanwhile by another thread must not keep it open.
  const SOCKET s = ::WSASocketW(at.ai_family, at.ai_socktype, at.ai_protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return false;
  bool accepted = false;
  u_long nonBlocking = 1;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) == 0) {
    if (::connect(s, at.ai_addr, static_cast<int>(at.ai_addrlen)) == 0) {
      accepted = true;
    } else if (::WSAGetLastError() == WSAEWOULDBLOCK) {
      // Winsock tells a connection made by the socket being writable, a failed one by an
      // exception on it.
      fd_set writable;
      fd_set failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      timeval wait{0, kWaitMicroseconds};
      accepted = ::select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(s, &writable) != 0;
    }
  }
  ::closesocket(s);
  return accepted;
}

bool connectsTo(const std::string& address, const std::wstring& port) {
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  ADDRINFOW* found = nullptr;
  if (::GetAddrInfoW(win32::widen(address).c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool accepted = false;
  for (const ADDRINFOW* at = found; at != nullptr && !accepted; at = at->ai_next) accepted = connects(*at);
  ::FreeAddrInfoW(found);
  return accepted;
}

}  // namespace

bool acceptsConnections(const std::string& host, int port) {
  if (host.empty() || port <= 0 || port > 65535 || !winsockStarted()) return false;
  // "localhost" is the loopback addresses, never a name to look up.
  const std::vector<std::string> addresses =
      host == "localhost" ? std::vector<std::string>{"127.0.0.1", "::1"} : std::vector<std::string>{host};
  const std::wstring service = std::to_wstring(port);
  for (const std::string& address : addresses) {
    if (connectsTo(address, service)) return true;
  }
  return false;
}

}  // namespace lumoset::platform
