// What is this user's alone, on POSIX systems: modes 0700 and 0600, names from getrandom, files
// made with O_EXCL|O_NOFOLLOW, and a rename that looks at what it replaces with lstat just
// before (and, where nothing was there, renameat2's RENAME_NOREPLACE, so that a name planted in
// between is not replaced either).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "platform/removal.h"

namespace lumoset::platform {

namespace {

std::uint64_t systemRandom() {
  std::uint64_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  for (std::size_t done = 0; done < sizeof value;) {
    const ssize_t n = ::getrandom(bytes + done, sizeof value - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ::abort();  // no random source at all: no name can be made safely
    done += static_cast<std::size_t>(n);
  }
  return value;
}

bool runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Whether users other than the owner may add or remove names in the directory holding path.
bool othersMayWrite(const std::string& path) {
  const std::string parent = directoryPart(path);
  struct stat st {};
  if (::stat(parent.empty() ? "." : parent.c_str(), &st) != 0) return true;
  return (st.st_mode & (S_ISVTX | S_IWOTH)) != 0;
}

}  // namespace

std::string temporaryName(const std::string& path, std::string_view what) {
  return path + "." + std::string(what) + "-" + std::to_string(::getpid()) + "-" + std::to_string(systemRandom());
}

Result<void> createPrivateFile(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(stepError("open", path, errno));
  ::close(fd);
  return {};
}

Result<void> makePrivateDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return fail(stepError("mkdir", path, errno));
  return {};
}

Result<void> closeToOthers(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(stepError("open", path, errno));
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    err = errno;
  }
  ::close(fd);
  if (err != 0) return fail(stepError("chmod", path, err));
  return {};
}

Result<void> replaceWithTemporary(const std::string& temporary, const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    const bool ours = S_ISREG(st.st_mode) && (st.st_uid == ::geteuid() || !othersMayWrite(path));
    if (!ours) return fail(stepError("rename", path, EEXIST));
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(stepError("rename", path, errno));
    return {};
  }
  if (errno != ENOENT) return fail(stepError("rename", path, errno));
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return fail(stepError("rename", path, errno));
  // A file system without RENAME_NOREPLACE: a hard link is made only where nothing is.
  if (::link(temporary.c_str(), path.c_str()) != 0) return fail(stepError("rename", path, errno));
  ::unlink(temporary.c_str());
  return {};
}

void removeAbandoned(const std::string& dir, std::string_view stem, std::string_view mark) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    ::close(fd);
    return;
  }
  const uid_t self = ::geteuid();
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    const std::optional<long> maker = leftoverMaker(name, stem, mark);
    if (!maker || *maker > std::numeric_limits<pid_t>::max() || runs(static_cast<pid_t>(*maker))) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != self) continue;
    if (S_ISDIR(st.st_mode)) {
      (void)removeTree(joinPath({dir, name}));
    } else {
      ::unlinkat(fd, entry->d_name, 0);
    }
  }
  ::closedir(stream);
}

}  // namespace lumoset::platform
