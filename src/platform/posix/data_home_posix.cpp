// The user's home and the data home's directories on POSIX systems: $HOME or the user
// database (getpwuid_r), mkdir with mode 0700 and chdir. Where the data home is comes from the
// desktop's rules (freedesktop/data_home_xdg.cpp).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/data_home.h"
#include "platform/errors.h"
#include "platform/posix/user_home.h"

namespace lumoset::platform {
namespace {

Failed<Error> systemFailure(int err, const std::string& op, const std::string& path) {
  return fail(stepError(op, path, err));
}

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

namespace posix {

Result<std::string> userHome(const char* missingText) {
  std::string home;
  if (const char* env = std::getenv("HOME"); absolute(env)) {
    home = env;
  } else {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int err = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (found == nullptr || !absolute(found->pw_dir)) {
      Error error{err, "getpwuid", "", missingText};
      if (err != 0) error.text += " (" + errorText(err) + ")";
      return fail(std::move(error));
    }
    home = found->pw_dir;
  }
  return withoutTrailingSlashes(home);
}

std::string absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return absolute(value) ? withoutTrailingSlashes(value) : std::string();
}

}  // namespace posix

Result<std::string> homeDirectory() {
  return posix::userHome("cannot find the home directory: HOME is not an absolute path");
}

Result<void> makePrivateDirectories(const std::string& dir) {
  if (dir.empty()) return systemFailure(ENOENT, "mkdir", dir);
  // Each prefix ending before a slash, then the whole path: parents first.
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = end == std::string::npos ? dir : dir.substr(0, end);
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0700) != 0) {
      const int err = errno;
      struct stat st {};
      if (err != EEXIST) return systemFailure(err, "mkdir", part);
      if (::stat(part.c_str(), &st) != 0) return systemFailure(errno, "stat", part);
      if (!S_ISDIR(st.st_mode)) return systemFailure(ENOTDIR, "mkdir", part);
    }
    if (end == std::string::npos) break;
  }
  return {};
}

Result<void> enterDirectory(const std::string& dir) {
  if (Result<void> made = makePrivateDirectories(dir); !made) return made;
  return changeDirectory(dir);
}

Result<void> changeDirectory(const std::string& dir) {
  if (::chdir(dir.c_str()) != 0) return systemFailure(errno, "chdir", dir);
  return {};
}

}  // namespace lumoset::platform
