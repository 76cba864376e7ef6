#pragma once
// A directory of this user's alone, for the sockets and lock files by which copies of the
// program find each other: what no other user can create, replace or enter, no other user
// can take over or answer for.
//
// It is XDG_RUNTIME_DIR where that is an absolute path of a directory (not a link) that this
// user owns with mode 0700, as the desktop's login session makes it. Otherwise it is
// <base>/lumoset-<uid>, base being TMPDIR where that is an absolute path and /tmp otherwise,
// made with mode 0700 where it is not there yet. Either is checked with lstat, after it is
// made: a directory, not a link, owned by this user, mode 0700. A fallback directory that
// fails the check (another user made it first, or it was opened to others) is refused, never
// used nor repaired: what it holds may not be ours.
#include <string>

#include "base/result.h"

namespace lumoset::platform::posix {

// The directory's path, made where needed; an Error that names the directory refused.
Result<std::string> userRuntimeDirectory();

}  // namespace lumoset::platform::posix
