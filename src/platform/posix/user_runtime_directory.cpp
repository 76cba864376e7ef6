// The user's own runtime directory (posix/user_runtime_directory.h).
#include "platform/posix/user_runtime_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/errors.h"

namespace lumoset::platform::posix {
namespace {

// Why `path` is not a directory of this user's alone; empty when it is. lstat: a link is
// refused whatever it leads to, since another user may have placed it.
std::string whyNotOurs(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errorText(errno);
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "not a directory";
  if (st.st_uid != ::getuid()) return "owned by another user";
  if ((st.st_mode & 07777) != 0700) return "open to other users";
  return "";
}

std::string absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

Result<std::string> userRuntimeDirectory() {
  const std::string runtime = absoluteVariable("XDG_RUNTIME_DIR");
  if (!runtime.empty() && whyNotOurs(runtime).empty()) return runtime;

  std::string base = absoluteVariable("TMPDIR");
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base.empty() || base == "/") base = "/tmp";
  const std::string own = base + "/lumoset-" + std::to_string(::getuid());
  // mkdir fails on anything already there, a link included: only what it makes is made 0700
  // here (the umask may have taken bits off); what was there is checked as it is.
  if (::mkdir(own.c_str(), 0700) == 0) {
    ::chmod(own.c_str(), 0700);
  } else if (errno != EEXIST) {
    return fail(stepError("mkdir", own, errno));
  }
  const std::string why = whyNotOurs(own);
  if (!why.empty()) return fail(Error{0, "lstat", own, "the directory " + own + " is refused: " + why});
  return own;
}

}  // namespace lumoset::platform::posix
