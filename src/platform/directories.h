#pragma once
// Directories: making and removing them, asking whether a path is one, and listing the
// directories or the files inside one.
//
// A failed step gives an Error whose op is the step ("stat", "mkdir", "rmdir", "open"), whose
// path is the path it was given and whose text is "<op> <path>: <reason>".
#include <string>
#include <vector>

#include "base/result.h"

namespace lumoset::platform {

// Creates the last element of path with permission bits 0777 (before the umask). Fails when
// anything is at the path already.
Result<void> makeDirectory(const std::string& path);

// Makes sure a directory is at path (symbolic links followed): when nothing is there it is
// created as makeDirectory does, and another creating it at the same moment is no failure.
// Fails with "stat" when the path cannot be queried, and with "mkdir" when it cannot be
// created or something that is not a directory is there (EEXIST).
Result<void> ensureDirectory(const std::string& path);

// Removes the directory at path when it is empty.
Result<void> removeEmptyDirectory(const std::string& path);

// Whether path is a directory, symbolic links followed.
bool isDirectory(const std::string& path);

// The names of the directories directly inside dir, sorted by their bytes ("Alpha" < "team" <
// "工作"). Symbolic links are not followed and never listed, whatever they point to; "." and
// ".." are not listed. Fails with "open" when the directory cannot be opened or read.
Result<std::vector<std::string>> listDirectories(const std::string& dir);

// The names of the regular files directly inside dir, sorted and read as listDirectories
// reads: symbolic links and anything else that is not a regular file are not listed.
Result<std::vector<std::string>> listFiles(const std::string& dir);

}  // namespace lumoset::platform
