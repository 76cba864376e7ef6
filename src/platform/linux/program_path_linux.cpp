// The program file this process runs, on Linux: the link /proc/self/exe, read until it fits.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/process.h"

namespace lumoset::platform {

Result<std::string> programPath() {
  constexpr char kSelf[] = "/proc/self/exe";
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(kSelf, target.data(), target.size());
    if (n < 0) return fail(stepError("readlink", kSelf, errno));
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  // A program file replaced while it runs (a package upgrade) is named with this suffix; the
  // new file at the path is the same program.
  constexpr std::string_view kReplaced = " (deleted)";
  if (target.ends_with(kReplaced) && ::access(target.c_str(), X_OK) != 0) {
    target.resize(target.size() - kReplaced.size());
  }
  return target;
}

}  // namespace lumoset::platform
