#pragma once
// The desktop's trash (the freedesktop.org trash on Linux, the Recycle Bin on Windows).
#include <string>

#include "base/result.h"

namespace lumoset::platform {

// Moves the file or directory to the trash, from where the user can restore it. When no
// trash can take it (a file system without one), fails with trashUnavailable() set and
// nothing changed.
Result<void> moveToTrash(const std::string& path);

// True when the failure of moveToTrash means that there is no trash for that path.
bool trashUnavailable(const Error& error);

}  // namespace lumoset::platform
