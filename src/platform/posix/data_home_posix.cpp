// The user's home and the data home's directories on POSIX systems: $HOME or the user
// database (getpwuid_r), each directory made with mkdir and mode 0700 (the order they are made
// in is every system's: platform/data_home_directories.cpp), chdir. Where the data home is
// comes from the desktop's rules (freedesktop/data_home_xdg.cpp).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/data_home.h"
#include "platform/data_home_steps.h"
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

namespace home {

std::size_t volumeEnd(std::string_view) { return 0; }

Result<void> makeOneDirectory(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0) {
    const int err = errno;
    struct stat st {};
    if (err != EEXIST) return systemFailure(err, "mkdir", dir);
    if (::stat(dir.c_str(), &st) != 0) return systemFailure(errno, "stat", dir);
    if (!S_ISDIR(st.st_mode)) return systemFailure(ENOTDIR, "mkdir", dir);
  }
  return {};
}

}  // namespace home

Result<void> changeDirectory(const std::string& dir) {
  if (::chdir(dir.c_str()) != 0) return systemFailure(errno, "chdir", dir);
  return {};
}

}  // namespace lumoset::platform
