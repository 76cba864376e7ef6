// Appending to a file on POSIX systems: one write(2) on a descriptor opened O_APPEND, so that
// writers of the same file never interleave inside one call's bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/append_file.h"
#include "platform/errors.h"

namespace lumoset::platform {

Result<void> appendToFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail(stepError("open", path, errno));
  const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  const int err = errno;
  ::close(fd);
  if (written < 0 || static_cast<std::size_t>(written) != bytes.size()) return fail(stepError("write", path, err));
  return {};
}

}  // namespace lumoset::platform
