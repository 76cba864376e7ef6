// Removing a whole directory on POSIX systems: each directory opened with O_NOFOLLOW from the
// one above it and emptied through its descriptor (fdopendir, unlinkat), so a link inside is
// removed as a link and nothing outside the tree is reached; what is left is told as on every
// system (platform/removal_leftovers.h). The rename that never replaces is
// Linux's (linux/rename_no_replace_linux.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/removal.h"
#include "platform/removal_leftovers.h"

namespace lumoset::platform {
namespace {

using removal::Leftovers;

// One more entry left, the step that failed on it and the error number.
void leave(Leftovers& left, const char* op, const std::string& path, int err) {
  removal::noteLeft(left, stepError(op, path, err));
}

// Empties the directory open at dirFd (which this call closes). path is for messages only:
// every step goes through the descriptors, so a directory swapped for a link meanwhile is
// never followed.
void emptyDirectory(int dirFd, const std::string& path, Leftovers& left) {
  DIR* stream = ::fdopendir(dirFd);
  if (stream == nullptr) {
    leave(left, "open", path, errno);
    ::close(dirFd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(stream)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    names.emplace_back(name);
  }
  for (const std::string& name : names) {
    const std::string entryPath = path + "/" + name;
    if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR && errno != EPERM) {
      leave(left, "unlink", entryPath, errno);
      continue;
    }
    // A directory (unlink says EISDIR on Linux, EPERM elsewhere): empty it, then remove it.
    const int child = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      leave(left, "open", entryPath, errno);
      continue;
    }
    emptyDirectory(child, entryPath, left);
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      leave(left, "rmdir", entryPath, errno);
    }
  }
  ::closedir(stream);
}

}  // namespace

Result<void> removeTree(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(stepError("open", path, errno));
  Leftovers left;
  emptyDirectory(fd, path, left);
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) leave(left, "rmdir", path, errno);
  return removal::outcome(left, path);
}

}  // namespace lumoset::platform
