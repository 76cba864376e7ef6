#pragma once
// Copies of a directory tree made on the spot, for a tree that is read only and never changed:
// a browser's profile found on this machine. The walk opens every directory below the source
// with O_NOFOLLOW and reads every file through the descriptor of the directory that holds it
// (on Windows: every directory and file opened as itself, never through a reparse point), so no
// link of the source is ever followed, and nothing outside the target is ever written.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/tree_archive.h"

namespace lumoset::platform {

// What a copy of a tree would hold: its regular files and their bytes.
struct TreeSize {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};

// The regular files below dir for which leftOut (given the path relative to dir, '/' between
// its elements) answers false; a directory left out is left out whole, and links are not
// followed. Fails (op "open" or "readdir") when dir cannot be read; a directory below it that
// cannot be read counts as empty.
Result<TreeSize> measureTree(const std::string& dir, const std::function<bool(std::string_view)>& leftOut);

// Copies every directory and regular file below source for which leftOut answers false into
// target, which must not exist yet and is made here with mode 0700. Files keep their owner's
// permission bits (at least 0600) and their modification times; directories are 0700. A
// symbolic link (on Windows a junction too) is left out wherever it leads, and counted in the
// answer (what leftOut leaves out is not); sockets, FIFOs and devices are left out too. progress is told the totals
// first (measured as measureTree does), then at least once per file; it answers false to cancel (Cancelled). On any
// failure the caller removes target (platform/removal.h): the copy is meant to be made in a temporary directory and
// renamed into place once whole. Failures: Io (error.op the step and error.path the entry),
// Cancelled.
TreeResult copyTree(const std::string& source, const std::string& target,
                    const std::function<bool(std::string_view)>& leftOut, const ArchiveProgressFn& progress);

}  // namespace lumoset::platform
