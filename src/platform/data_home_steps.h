#pragma once
// The steps of platform/data_home.h's directories that each system takes its own way. The
// directories of a path made parents first, and entering one, are the same on every system
// (data_home_directories.cpp).
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset::platform::home {

// Where the volume name at the start of dir ends ("C:", "\\server\share", a device path): no
// directory is made in front of it. 0 where there is none, always on POSIX systems.
std::size_t volumeEnd(std::string_view dir);

// Makes the one directory dir unless a directory is there (mode 0700 before the umask where the
// system has modes). Fails with "mkdir" (ENOTDIR where something else is in the way) or "stat".
Result<void> makeOneDirectory(const std::string& dir);

}  // namespace lumoset::platform::home
