// A rename that never replaces, on Linux: renameat2 with RENAME_NOREPLACE, which the kernel
// refuses with EEXIST when anything is at the target, in the same step as the rename.
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <string>

#include "platform/errors.h"
#include "platform/removal.h"

namespace lumoset::platform {

Result<void> renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    return fail(Error{err, "rename", from, "rename " + from + " " + to + ": " + errorText(err)});
  }
  return {};
}

}  // namespace lumoset::platform
