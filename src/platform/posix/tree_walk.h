#pragma once
// What the POSIX tree archive and tree copy share beside
// platform/libarchive/tree_archive_entries.h (the failure of a cancelled walk, whether a link
// stays inside the tree): a descriptor closed with its scope.
#include <unistd.h>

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

}  // namespace lumoset::platform::posix
