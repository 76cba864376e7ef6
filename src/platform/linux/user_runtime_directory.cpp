// The user's own runtime directory (linux/user_runtime_directory.h).
#include "platform/linux/user_runtime_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/errors.h"

namespace lumoset::platform::runtime {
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

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Why a directory made below `parent` could be replaced by another user; empty when it cannot:
// the parent is this user's and no one else may write in it.
std::string whyParentIsNotOurs(const std::string& parent) {
  struct stat st {};
  if (::stat(parent.c_str(), &st) != 0) return errorText(errno);
  if (st.st_uid != ::getuid()) return "in a directory of another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "in a directory others can write";
  return "";
}

// Makes `own` (mode 0700) where nothing is there and checks what is there then; "" and the
// path when it is this user's alone, else the reason.
Result<std::string> madeOwn(const std::string& own) {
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

}  // namespace

Result<std::string> userRuntimeDirectory() {
  const std::string runtime = absoluteVariable("XDG_RUNTIME_DIR");
  if (!runtime.empty() && runtime.size() <= kLongestRuntimeDirectory && whyNotOurs(runtime).empty()) return runtime;

  // The user's cache directory: made in the user's own home, where no other user can make a
  // directory first. Passed over where it cannot be made or held (no home, a path too long).
  std::string cache = absoluteVariable("XDG_CACHE_HOME");
  if (cache.empty()) {
    const std::string home = absoluteVariable("HOME");
    if (!home.empty()) cache = withoutTrailingSlashes(home) + "/.cache";
  }
  if (!cache.empty()) {
    cache = withoutTrailingSlashes(cache);
    const std::string own = cache + "/lumoset-" + std::to_string(::getuid());
    if (own.size() <= kLongestRuntimeDirectory) {
      // The cache directory itself, as the desktop would make it, where it is missing.
      if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
        // Nothing of ours can be made there: the directory below is tried.
      } else if (whyParentIsNotOurs(cache).empty()) {
        if (Result<std::string> made = madeOwn(own)) return made;
      }
    }
  }

  std::string base = withoutTrailingSlashes(absoluteVariable("TMPDIR"));
  if (base.empty() || base == "/") base = "/tmp";
  return madeOwn(base + "/lumoset-" + std::to_string(::getuid()));
}

}  // namespace lumoset::platform::runtime
