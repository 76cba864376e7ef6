// Facts about files on POSIX systems: readlink, the fcntl record lock's holder (F_GETLK), stat
// for the same file and the size, statvfs for the free space.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/errors.h"
#include "platform/file_info.h"

namespace lumoset::platform {

Result<std::string> readSymlink(const std::string& path) {
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n < 0) {
    const int err = errno;
    return fail(stepError("readlink", path, err));
  }
  target.resize(static_cast<std::size_t>(n));
  return target;
}

int recordLockHolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  query.l_len = 0;  // the whole file
  int holder = 0;
  if (::fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK) holder = query.l_pid;
  ::close(fd);
  return holder;
}

// Chromium and Firefox on POSIX systems keep no file open to themselves: they lock with a
// symbolic link and an fcntl record lock, which readSymlink and recordLockHolder read.
bool fileHeldOpen(const std::string&) { return false; }

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Result<std::uint64_t> fileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    return fail(Error{err, "stat", path, "stat " + path + ": " + errorText(err)});
  }
  return static_cast<std::uint64_t>(st.st_size);
}

// The blocks free to a user without the privilege of the file system's reserve.
Result<std::uint64_t> freeSpace(const std::string& path) {
  struct statvfs facts {};
  if (::statvfs(path.c_str(), &facts) != 0) {
    const int err = errno;
    return fail(stepError("statvfs", path, err));
  }
  return static_cast<std::uint64_t>(facts.f_bavail) * static_cast<std::uint64_t>(facts.f_frsize);
}

}  // namespace lumoset::platform
