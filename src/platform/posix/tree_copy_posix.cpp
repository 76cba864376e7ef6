// Copies of a tree with the *at calls: every directory is opened with O_NOFOLLOW from the one
// that holds it, every file read and written through those descriptors; links are counted and
// left out.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/libarchive/tree_archive_entries.h"
#include "platform/posix/tree_walk.h"
#include "platform/tree_copy.h"

namespace lumoset::platform {
namespace {

using posix::Fd;
using tree_entries::cancelled;

constexpr std::size_t kChunk = 1 << 20;

Failed<ErrorOf<ArchiveFailure>> ioFailure(const char* op, const std::string& path, int err) {
  return fail(ArchiveFailure::Io, stepError(op, path, err));
}

std::string childOf(const std::string& relative, const std::string& name) {
  return relative.empty() ? name : relative + "/" + name;
}

int openDirectoryAt(int parent, const char* name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in the directory open at fd (which stays open), sorted; false when it cannot be read.
bool namesIn(int fd, std::vector<std::string>& names) {
  const int own = ::dup(fd);
  if (own < 0) return false;
  DIR* stream = ::fdopendir(own);
  if (stream == nullptr) {
    ::close(own);
    return false;
  }
  // The duplicate shares the position of fd's reading: from the start, whoever read it before.
  ::rewinddir(stream);
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    names.emplace_back(name);
  }
  const bool ok = errno == 0;
  ::closedir(stream);
  std::sort(names.begin(), names.end());
  return ok;
}

void measureAt(int dirFd, const std::string& relative, const std::function<bool(std::string_view)>& leftOut,
               TreeSize& size) {
  std::vector<std::string> names;
  if (!namesIn(dirFd, names)) return;
  for (const std::string& name : names) {
    const std::string child = childOf(relative, name);
    if (leftOut && leftOut(child)) continue;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      size.bytes += static_cast<std::uint64_t>(st.st_size);
      ++size.files;
    } else if (S_ISDIR(st.st_mode)) {
      const Fd sub(openDirectoryAt(dirFd, name.c_str()));
      if (sub.fd >= 0) measureAt(sub.fd, child, leftOut, size);
    }
  }
}

struct Copy {
  const std::string& source;
  const std::function<bool(std::string_view)>& leftOut;
  const ArchiveProgressFn& progress;
  ArchiveProgress done;
  TreeLeftOut passed;
  std::vector<char> buffer = std::vector<char>(kChunk);

  bool tell() { return !progress || progress(done); }

  ArchiveResult file(int from, int to, const std::string& name, const std::string& child) {
    const std::string path = source + "/" + child;
    // O_NONBLOCK: a file that became a FIFO since it was looked at does not hold the copy up.
    const Fd in(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.fd < 0) {
      if (errno == ELOOP) ++passed.links;  // a link now
      if (errno == ENOENT || errno == ELOOP) return {};
      return ioFailure("open", path, errno);
    }
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) return ioFailure("fstat", path, errno);
    if (!S_ISREG(st.st_mode)) return {};
    const mode_t perm = (st.st_mode & 0700) | 0600;
    const Fd out(::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm));
    if (out.fd < 0) return ioFailure("open", child, errno);
    for (;;) {
      const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return ioFailure("read", path, errno);
      if (n == 0) break;
      for (ssize_t written = 0; written < n;) {
        const ssize_t w = ::write(out.fd, buffer.data() + written, static_cast<std::size_t>(n - written));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return ioFailure("write", child, errno);
        written += w;
      }
      done.bytesDone += static_cast<std::uint64_t>(n);
      if (!tell()) return cancelled();
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::futimens(out.fd, times);
    ++done.filesDone;
    if (!tell()) return cancelled();
    return {};
  }

  ArchiveResult directory(int from, int to, const std::string& relative) {
    std::vector<std::string> names;
    if (!namesIn(from, names)) return ioFailure("readdir", relative.empty() ? source : source + "/" + relative, errno);
    for (const std::string& name : names) {
      const std::string child = childOf(relative, name);
      if (leftOut && leftOut(child)) continue;
      struct stat st {};
      if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone since the listing
        return ioFailure("stat", source + "/" + child, errno);
      }
      if (S_ISDIR(st.st_mode)) {
        const Fd sub(openDirectoryAt(from, name.c_str()));
        if (sub.fd < 0) {
          if (errno == ELOOP) ++passed.links;  // a link now
          if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;
          return ioFailure("open", source + "/" + child, errno);
        }
        if (::mkdirat(to, name.c_str(), 0700) != 0) return ioFailure("mkdir", child, errno);
        const Fd made(openDirectoryAt(to, name.c_str()));
        if (made.fd < 0) return ioFailure("open", child, errno);
        if (ArchiveResult copied = directory(sub.fd, made.fd, child); !copied) return copied;
      } else if (S_ISREG(st.st_mode)) {
        if (ArchiveResult copied = file(from, to, name, child); !copied) return copied;
      } else if (S_ISLNK(st.st_mode)) {
        ++passed.links;
      }
    }
    return {};
  }
};

}  // namespace

Result<TreeSize> measureTree(const std::string& dir, const std::function<bool(std::string_view)>& leftOut) {
  const Fd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.fd < 0) return fail(stepError("open", dir, errno));
  std::vector<std::string> names;
  if (!namesIn(root.fd, names)) return fail(stepError("readdir", dir, errno));
  TreeSize size;
  measureAt(root.fd, "", leftOut, size);
  return size;
}

TreeResult copyTree(const std::string& source, const std::string& target,
                    const std::function<bool(std::string_view)>& leftOut, const ArchiveProgressFn& progress) {
  const Fd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (from.fd < 0) return ioFailure("open", source, errno);
  Copy copy{source, leftOut, progress, {}, {}};
  TreeSize size;
  measureAt(from.fd, "", leftOut, size);
  copy.done.bytesTotal = size.bytes;
  copy.done.filesTotal = size.files;
  if (!copy.tell()) return cancelled();
  if (::mkdir(target.c_str(), 0700) != 0) return ioFailure("mkdir", target, errno);
  const Fd to(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (to.fd < 0) return ioFailure("open", target, errno);
  if (ArchiveResult copied = copy.directory(from.fd, to.fd, ""); !copied) return fail(std::move(copied).error());
  // What changed while it was copied: the end is told as everything done.
  copy.done.bytesTotal = std::max(copy.done.bytesTotal, copy.done.bytesDone);
  copy.done.filesTotal = copy.done.filesDone;
  if (!copy.tell()) return cancelled();
  return copy.passed;
}

}  // namespace lumoset::platform
