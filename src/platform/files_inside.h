#pragma once
// Files that Lumoset itself reads and writes inside a tree whose links it does not trust (a
// profile: an archive, a server or another browser made it): the file is reached from the
// tree's top one element at a time, no element a link (on Windows no reparse point: a symbolic
// link, a junction), so a read or a write never lands outside the tree, whatever links are in
// it. The top itself is opened as any path is.
//
// A link on the way or at the file is refused, never followed: a failure whose op is "link",
// whose path is the full path of the link and whose text is "link <path>: a link, not followed".
// Other failures are those of platform/files.h, the path the full path of the file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset::platform {

// The whole content of the file at relative ('/' between its elements) below top: nothing when
// there is no such file (it, or a directory on its way, is missing), and op "size" (EFBIG) when
// it holds more than maxBytes.
Result<std::optional<std::string>> readFileInside(const std::string& top, std::string_view relative,
                                                  std::uint64_t maxBytes);

// Replaces (or makes) the file at relative below top with bytes: written to a new file beside
// it, flushed and renamed over it, so that a reader sees the old content or the new, never a
// part; the directories on its way must exist. The new file has the permission bits of the one
// it replaces (0600 for a new one).
Result<void> replaceFileInside(const std::string& top, std::string_view relative, std::string_view bytes);

}  // namespace lumoset::platform
