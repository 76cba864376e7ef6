// A stand-in for other programs at a directory claim's socket (platform/single_instance.h),
// for the tests to run as this user or as another one and end with SIGKILL:
//
//   claim_holder hold <directory>    claims the directory as the program does and answers
//                                    every request ("held" on standard output once it does)
//   claim_holder bind <address>...   binds and listens on each address ("@name": an abstract
//                                    name), one line each, "<address>: bound" or the error;
//                                    then, where any was bound, "ready", and accepts clients
//                                    and keeps them without ever reading or answering. Ends
//                                    with status 1 at once when none could be bound.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/single_instance.h"

namespace {

int hold(const std::string& directory) {
  using lumoset::platform::DirectoryClaim;
  auto claim = DirectoryClaim::claim(directory, "");
  if (claim->state() != DirectoryClaim::State::Held) {
    std::printf("not held: %s\n", claim->note().c_str());
    return 1;
  }
  claim->serve({[](const std::string&) { return true; },
                [](const std::string&, const std::string&, std::function<void(bool)> reply) {
                  reply(true);
                  return true;
                }});
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) ::pause();
}

int bindAll(const std::vector<std::string>& addresses) {
  std::vector<int> bound;
  for (const std::string& address : addresses) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const bool abstract = address.starts_with("@");
    const std::string name = abstract ? address.substr(1) : address;
    if (name.size() + 1 > sizeof addr.sun_path) {
      std::printf("%s: too long\n", address.c_str());
      continue;
    }
    std::memcpy(addr.sun_path + (abstract ? 1 : 0), name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 || ::listen(fd, 64) != 0) {
      std::printf("%s: %s\n", address.c_str(), std::strerror(errno));
      ::close(fd);
      continue;
    }
    std::printf("%s: bound\n", address.c_str());
    bound.push_back(fd);
  }
  if (bound.empty()) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  // Clients are taken from the first address and kept open, unread, until the end.
  for (;;) {
    const int client = ::accept(bound.front(), nullptr, nullptr);
    if (client < 0) ::pause();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "hold") return hold(args[1]);
  if (args.size() >= 2 && args[0] == "bind") return bindAll({args.begin() + 1, args.end()});
  std::fprintf(stderr, "usage: claim_holder hold <directory> | bind <address>...\n");
  return 2;
}
