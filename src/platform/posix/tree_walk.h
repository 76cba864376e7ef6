#pragma once
// What the tree archive and the tree copy share: a descriptor closed with its scope, the
// failure of a cancelled walk, and whether a symbolic link of the tree stays inside it.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "base/result.h"
#include "platform/tree_archive.h"

namespace lumoset::platform::posix {

struct Fd {
  int fd = -1;
  explicit Fd(int fd) : fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

inline Failed<ErrorOf<ArchiveFailure>> cancelled() {
  return fail(ArchiveFailure::Cancelled, Error{ECANCELED, "", "", "cancelled"});
}

// Whether a link in the directory `depth` levels below the tree's top (0: the top itself)
// whose target is `target` leads to a place inside the tree: a relative target whose ".."
// elements never climb above the top.
inline bool linkStaysInside(long depth, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  for (std::size_t start = 0; start <= target.size();) {
    const std::size_t slash = target.find('/', start);
    const std::string_view part =
        target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

}  // namespace lumoset::platform::posix
