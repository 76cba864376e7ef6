#pragma once
// A directory of this user's alone, for the sockets and lock files by which copies of the
// program find each other: what no other user can create, replace or enter, no other user
// can take over or answer for.
//
// It is XDG_RUNTIME_DIR where that is an absolute path of a directory (not a link) that this
// user owns with mode 0700, as the desktop's login session makes it. Otherwise it is
// <cache>/lumoset-<uid> in the user's cache directory (XDG_CACHE_HOME, else ~/.cache), where
// the cache directory is this user's and no one else may write in it: no other user can make
// it first. Where there is no such cache directory (no home), <base>/lumoset-<uid>, base being
// TMPDIR where that is an absolute path and /tmp otherwise. The last two are made with mode
// 0700 where they are not there yet. Each is checked with lstat, after it is made: a
// directory, not a link, owned by this user, mode 0700. A fallback directory that fails the
// check (another user made it first, or it was opened to others) is refused, never used nor
// repaired: what it holds may not be ours. A directory longer than kLongestRuntimeDirectory is
// passed over: a socket's name beside it must fit in an address of 108 bytes.
#include <cstddef>
#include <string>

#include "base/result.h"

namespace lumoset::platform::runtime {

inline constexpr std::size_t kLongestRuntimeDirectory = 72;

// The directory's path, made where needed; an Error that names the directory refused.
Result<std::string> userRuntimeDirectory();

}  // namespace lumoset::platform::runtime
