// Directories on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/directories.h"
#include "platform/errors.h"

namespace lumoset::platform {

namespace {

enum class EntryKind { Directory, File };

// Whether a directory entry is a directory (or a regular file) of its own. The type comes
// with the entry from the directory read; only a file system that does not give it
// (DT_UNKNOWN) costs an lstat. A symbolic link is neither here, whatever it points to.
// nullopt: the entry is gone since it was read.
std::optional<bool> isEntryOf(EntryKind kind, int dirFd, const struct dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == (kind == EntryKind::Directory ? DT_DIR : DT_REG);
  struct stat st {};
  if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return false;
  }
  return kind == EntryKind::Directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The names of the entries of the kind directly inside dir, sorted by their bytes.
Result<std::vector<std::string>> listEntries(const std::string& dir, EntryKind kind) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(stepError("open", dir, errno));
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int err = errno;
    ::close(fd);
    return fail(stepError("open", dir, err));
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      const int err = errno;
      if (err != 0) {
        ::closedir(stream);
        return fail(stepError("open", dir, err));
      }
      break;
    }
    if (isDotOrDotDot(entry->d_name)) continue;
    if (isEntryOf(kind, fd, *entry).value_or(false)) names.emplace_back(entry->d_name);
  }
  ::closedir(stream);
  // std::string compares as unsigned bytes: "Alpha" < "team" < "工作".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

Result<void> makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return fail(stepError("mkdir", path, errno));
  return {};
}

Result<void> ensureDirectory(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
  } else if (!isNotFound(errno)) {
    return fail(stepError("stat", path, errno));
  }
  // Missing, or taken by something that is not a directory (then this fails with EEXIST).
  if (::mkdir(path.c_str(), 0777) != 0) {
    const int err = errno;
    if (err == EEXIST && isDirectory(path)) return {};
    return fail(stepError("mkdir", path, err));
  }
  return {};
}

Result<void> removeEmptyDirectory(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return fail(stepError("rmdir", path, errno));
  return {};
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::vector<std::string>> listDirectories(const std::string& dir) {
  return listEntries(dir, EntryKind::Directory);
}

Result<std::vector<std::string>> listFiles(const std::string& dir) { return listEntries(dir, EntryKind::File); }

}  // namespace lumoset::platform
