// Files inside a tree on POSIX systems: the top opened, then each directory on the way with
// openat(O_DIRECTORY | O_NOFOLLOW) from the one before it, the file itself with O_NOFOLLOW, so
// no link is ever followed; ELOOP (or ENOTDIR where a link stands for a directory) is told apart
// from a file that is not there by looking at the element itself (fstatat AT_SYMLINK_NOFOLLOW).
// What every system shares of it (the elements, the reading within a limit, the new file's
// name) is platform/files_inside_path.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files_inside.h"
#include "platform/files_inside_path.h"
#include "platform/posix/tree_walk.h"

namespace lumoset::platform {
using inside::elementsOf;
using inside::joinedPath;
using inside::linkError;
using inside::newFileName;
using inside::readUpTo;

namespace {

using posix::Fd;

bool isLinkAt(int dir, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Where the walk to a file ended: the directory that holds it, or why not (a missing directory
// is no failure: missing is set).
struct Holder {
  int fd = -1;
  bool missing = false;
};

Result<Holder> openHolder(const std::string& top, const std::vector<std::string>& parts) {
  int current = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) {
    if (errno == ENOENT) return Holder{-1, true};
    return fail(stepError("open", top, errno));
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = ::openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    if (next < 0) {
      const bool link = isLinkAt(current, parts[i]);
      ::close(current);
      const std::string path = joinedPath(top, parts, i + 1, '/');
      if (link) return fail(linkError(path));
      if (err == ENOENT) return Holder{-1, true};
      return fail(stepError("open", path, err));
    }
    ::close(current);
    current = next;
  }
  return Holder{current, false};
}

}  // namespace

Result<std::optional<std::string>> readFileInside(const std::string& top, std::string_view relative,
                                                  std::uint64_t maxBytes) {
  const std::vector<std::string> parts = elementsOf(relative);
  const std::string path = joinedPath(top, parts, parts.size(), '/');
  if (parts.empty()) return fail(stepError("open", path, EISDIR));
  Result<Holder> holder = openHolder(top, parts);
  if (!holder) return fail(holder.error());
  if (holder->missing) return std::optional<std::string>();
  const Fd dir(holder->fd);
  const Fd in(::openat(dir.fd, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.fd < 0) {
    const int err = errno;
    if (isLinkAt(dir.fd, parts.back())) return fail(linkError(path));
    if (err == ENOENT) return std::optional<std::string>();
    return fail(stepError("open", path, err));
  }
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return fail(stepError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return fail(stepError("open", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return fail(stepError("size", path, EFBIG));
  Result<std::string> bytes = readUpTo(path, maxBytes, [&](char* buffer, std::size_t size) -> Result<std::size_t> {
    for (;;) {
      const ssize_t n = ::read(in.fd, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(stepError("read", path, errno));
      return static_cast<std::size_t>(n);
    }
  });
  if (!bytes) return fail(std::move(bytes).error());
  return std::optional<std::string>(std::move(bytes).value());
}

Result<void> replaceFileInside(const std::string& top, std::string_view relative, std::string_view bytes) {
  const std::vector<std::string> parts = elementsOf(relative);
  const std::string path = joinedPath(top, parts, parts.size(), '/');
  if (parts.empty()) return fail(stepError("open", path, EISDIR));
  Result<Holder> holder = openHolder(top, parts);
  if (!holder) return fail(holder.error());
  if (holder->missing) return fail(stepError("open", path, ENOENT));
  const Fd dir(holder->fd);
  const std::string& name = parts.back();
  mode_t mode = 0600;
  struct stat st {};
  if (::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return fail(linkError(path));
    if (!S_ISREG(st.st_mode)) return fail(stepError("open", path, EISDIR));
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return fail(stepError("open", path, errno));
  }
  const std::string temporary = newFileName(name, static_cast<std::uint64_t>(::getpid()));
  int fd = ::openat(dir.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(stepError("open", path, errno));
  const auto abandon = [&](std::string_view op, int err) {
    if (fd >= 0) ::close(fd);
    ::unlinkat(dir.fd, temporary.c_str(), 0);
    return fail(stepError(op, path, err));
  };
  if (::fchmod(fd, mode) != 0) return abandon("open", errno);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon("write", errno);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon("write", errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return abandon("write", errno);
  // The rename replaces the name itself: a link put there meanwhile is replaced, not followed.
  if (::renameat(dir.fd, temporary.c_str(), dir.fd, name.c_str()) != 0) return abandon("rename", errno);
  (void)::fsync(dir.fd);
  return {};
}

}  // namespace lumoset::platform
