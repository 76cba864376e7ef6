// This machine on Windows: its DNS host name, address texts read with inet_pton (which needs
// no Winsock start-up), and the addresses of its interfaces as the IP helper lists them.
#include <winsock2.h>
#include <ws2tcpip.h>
// After Winsock's headers, which must come before windows.h.
#include <iphlpapi.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/host.h"
#include "platform/host_address.h"
#include "platform/win32/support.h"

namespace lumoset::platform {
namespace {

// The unicast addresses of every interface, up or not; false when they cannot be had.
bool interfaceAddresses(std::vector<unsigned char>& storage) {
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  // The list may grow between the call that sizes it and the one that fills it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    storage.resize(size);
    const ULONG got = ::GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                             reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data()), &size);
    if (got == ERROR_SUCCESS) return true;
    if (got != ERROR_BUFFER_OVERFLOW) return false;
  }
  return false;
}

bool sameAddress(const SOCKADDR* address, int family, const void* wanted) {
  if (address == nullptr || address->sa_family != family) return false;
  if (family == AF_INET) {
    return std::memcmp(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr, wanted, sizeof(in_addr)) == 0;
  }
  return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, wanted, sizeof(in6_addr)) == 0;
}

}  // namespace

std::string hostName() {
  DWORD size = 0;
  ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);  // the size, with the NUL
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  if (!::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) return {};
  name.resize(size);  // without the NUL
  return win32::narrow(name);
}

namespace host {

bool readAddress(const std::string& text, bool v6, unsigned char* bytes) {
  return ::inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), bytes) == 1;
}

bool onAnInterface(const IpAddress& address) {
  std::vector<unsigned char> storage;
  if (!interfaceAddresses(storage)) return false;
  const int family = address.v6 ? AF_INET6 : AF_INET;
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(storage.data()); adapter != nullptr;
       adapter = adapter->Next) {
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      if (sameAddress(unicast->Address.lpSockaddr, family, address.bytes.data())) return true;
    }
  }
  return false;
}

}  // namespace host

}  // namespace lumoset::platform
