#pragma once
// Facts about files that a program leaves behind while it runs: the target of a symbolic
// link, who holds a record lock or keeps a file open to itself, whether two paths are one
// file, how large a file is, and how much room the file system of a directory has left.
#include <cstdint>
#include <string>

#include "base/result.h"

namespace lumoset::platform {

// The text a symbolic link holds (not followed). Fails for anything that is not a link (on
// Windows, a junction too: EINVAL).
Result<std::string> readSymlink(const std::string& path);

// The process that holds a write lock on any part of the file (an fcntl record lock, as
// Firefox holds on its profile's .parentlock), or 0 when none does or the file cannot be
// opened. A lock held by this program itself is not seen. Windows has no such locks: 0 there.
int recordLockHolder(const std::string& path);

// True when the file is held open in a way that keeps others from writing or deleting it
// (by another process, or by a handle of this one that shares neither): how Chromium holds
// "lockfile" in its user-data directory and Firefox "parent.lock" in its profile on Windows,
// both while the browser runs (they open it for themselves and delete it on close). False
// when the file is not there or is free. Nothing is written. Always false on POSIX systems,
// where the browsers lock otherwise (readSymlink, recordLockHolder).
bool fileHeldOpen(const std::string& path);

// True when both paths exist and lead to the same file (links followed).
bool sameFile(const std::string& a, const std::string& b);

// The size of the file at path in bytes (links followed). Fails with op "stat".
Result<std::uint64_t> fileSize(const std::string& path);

// The bytes this user may still write on the file system that holds path (an existing
// directory): what a file brought there may take. Fails with op "statvfs".
Result<std::uint64_t> freeSpace(const std::string& path);

}  // namespace lumoset::platform
