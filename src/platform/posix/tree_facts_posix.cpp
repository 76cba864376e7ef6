// The facts of a tree on POSIX systems: each directory opened below the one before it
// (openat with O_NOFOLLOW | O_DIRECTORY), each entry looked at without following a link.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"
#include "platform/posix/tree_walk.h"
#include "platform/tree_facts.h"

namespace lumoset::platform {
namespace {

using posix::Fd;

// Lists a tree's regular files and directories as one flat vector. treeFacts opens the root, and
// walk appends to out, recursing into a directory right after adding it; names are sorted within
// each directory only, so a, a/b, a.txt come in that order though a.txt sorts before a/b as a
// string. shown is the path for error texts, prefix the relative one for leftOut and the facts.
// Entries that vanish meanwhile are skipped; other failures end the walk, and no partial list is
// returned.
Result<void> walk(int dirFd, const std::string& shown, const std::string& prefix,
                  const std::function<bool(std::string_view)>& leftOut, std::vector<TreeFact>& out) {
  // closedir will close the stream's descriptor; dirFd must stay open for the fstatat and openat
  // calls below.
  const int listed = ::dup(dirFd);
  if (listed < 0) return fail(stepError("open", shown, errno));
  DIR* dir = ::fdopendir(listed);
  if (dir == nullptr) {
    const int err = errno;
    ::close(listed);
    return fail(stepError("readdir", shown, err));
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    // push_back may change errno, which would then pass for a failed readdir at the end of the
    // loop.
    errno = 0;
  }
  const int readErr = errno;
  ::closedir(dir);
  if (readErr != 0) return fail(stepError("readdir", shown, readErr));
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    if (leftOut(relative)) continue;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return fail(stepError("stat", shown + "/" + name, errno));
    }
    if (S_ISREG(st.st_mode)) {
      // Seconds and nanoseconds become one number: 12 s and 5 ns give 12000000005.
      out.push_back({relative, false, static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec});
      continue;
    }
    if (!S_ISDIR(st.st_mode)) continue;
    const Fd child(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child.fd < 0) {
      if (errno == ENOENT) continue;
      return fail(stepError("open", shown + "/" + name, errno));
    }
    out.push_back({relative, true, 0, 0});
    if (Result<void> inner = walk(child.fd, shown + "/" + name, relative, leftOut, out); !inner) return inner;
  }
  return {};
}

}  // namespace

Result<std::vector<TreeFact>> treeFacts(const std::string& dir, const std::function<bool(std::string_view)>& leftOut) {
  const Fd top(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.fd < 0) return fail(stepError("open", dir, errno));
  std::vector<TreeFact> out;
  if (Result<void> walked = walk(top.fd, dir, "", leftOut, out); !walked) return fail(walked.error());
  return out;
}

}  // namespace lumoset::platform
