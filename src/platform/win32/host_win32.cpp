// This machine on Windows: its DNS host name, and its addresses from the interfaces the IP
// helper lists. Parsing an address text needs no Winsock start-up.
#include <winsock2.h>
#include <ws2tcpip.h>
// After Winsock's headers, which must come before windows.h.
#include <iphlpapi.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/host.h"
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

bool isLocalAddress(const std::string& address) {
  in_addr v4{};
  in6_addr v6{};
  const bool isV4 = ::inet_pton(AF_INET, address.c_str(), &v4) == 1;
  const bool isV6 = !isV4 && ::inet_pton(AF_INET6, address.c_str(), &v6) == 1;
  if (!isV4 && !isV6) return false;
  if (isV4 && (ntohl(v4.s_addr) >> 24) == 127) return true;
  if (isV6 && IN6_IS_ADDR_LOOPBACK(&v6)) return true;

  std::vector<unsigned char> storage;
  if (!interfaceAddresses(storage)) return false;
  const int family = isV4 ? AF_INET : AF_INET6;
  const void* wanted = isV4 ? static_cast<const void*>(&v4) : static_cast<const void*>(&v6);
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(storage.data()); adapter != nullptr;
       adapter = adapter->Next) {
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      if (sameAddress(unicast->Address.lpSockaddr, family, wanted)) return true;
    }
  }
  return false;
}

}  // namespace lumoset::platform
