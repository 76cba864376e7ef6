// Files on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace lumoset::platform {

namespace {

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes every byte, going on after short and interrupted writes; false (errno set) when a
// write fails.
bool writeAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

Result<void> removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(stepError("remove", path, errno));
  return {};
}

Result<void> statPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(stepError("stat", path, errno));
  return {};
}

Result<std::string> readFile(const std::string& path) {
  const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(stepError("open", path, errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(stepError("read", path, err));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

// ---- OpenFile ----

OpenFile::OpenFile(OpenFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

OpenFile::~OpenFile() { close(); }

void OpenFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

Result<OpenFile> createEmptyFile(const std::string& path) {
  const int fd = openRetrying(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(stepError("open", path, errno));
  OpenFile file;
  file.handle_ = fd;
  return file;
}

// ---- replaceFile ----

Result<void> replaceFile(const std::string& path, std::string_view bytes) {
  const std::string dir = directoryPart(path);

  bool existed = false;
  mode_t mode = 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    existed = true;
    mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode) && (mode & 0222) == 0) return fail(stepError("open", path, EACCES));
  } else if (errno != ENOENT) {
    return fail(stepError("open", path, errno));
  }

  // One temporary name per file, in the same directory so that the rename stays within one
  // file system. Every writer of the file holds its change lock, so a temporary file found
  // here was left by a writer that died between creating and renaming it: it is removed, and
  // no more than one can ever be left behind.
  const std::string temporary = joinPath({dir, "." + lastElement(path) + ".tmp"});
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return fail(stepError("open", path, errno));
  // Never through a link: the name is created afresh, and anything that takes it meanwhile
  // makes the write fail instead of being written through.
  int fd = openRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail(stepError("open", path, errno));

  const auto abandon = [&](std::string_view op, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return fail(stepError(op, path, err));
  };

  if (existed && ::fchmod(fd, mode) != 0) return abandon("open", errno);
  if (!writeAllTo(fd, bytes)) return abandon("write", errno);
  if (::fsync(fd) != 0) return abandon("write", errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return abandon("write", errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return abandon("rename", errno);

  // Make the rename itself durable; the new content is in place either way.
  const int dirFd = openRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

// ---- ChangeLock ----

ChangeLock::ChangeLock(ChangeLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

ChangeLock& ChangeLock::operator=(ChangeLock&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

ChangeLock::~ChangeLock() {
  // Closing the descriptor releases the lock.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<ChangeLock> lockForChange(const std::string& filePath) {
  const std::string dir = directoryPart(filePath);
  // Each lock opens the directory afresh: flock excludes between separate opens, so threads
  // of one process exclude each other just as processes do.
  const int fd = openRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(stepError("open", filePath, errno));
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    return fail(stepError("lock", dir, err));
  }
  ChangeLock lock;
  lock.handle_ = fd;
  return lock;
}

// ---- standard streams ----

bool writeAll(StandardStream stream, std::string_view bytes) {
  return writeAllTo(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO, bytes);
}

bool isTerminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

}  // namespace lumoset::platform
