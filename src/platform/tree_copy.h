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

// Copies every directory, regular file and symbolic link below source for which leftOut
// answers false into target, which must not exist yet and is made here with mode 0700.
// Files keep their owner's permission bits (at least 0600) and their modification times;
// directories are 0700. A symbolic link is copied as the link itself when its target stays
// inside the tree (relative, and no ".." leading out; on Windows where the system makes links
// for this program); one leading out is left out, as are sockets, FIFOs, devices and
// junctions. progress is told the totals first (measured as measureTree does), then at least
// once per file; it answers false to cancel (Cancelled). On any failure the caller removes
// target (platform/removal.h): the copy is meant to be made in a temporary directory and
// renamed into place once whole. Failures: Io (error.op the step and error.path the entry),
// Cancelled.
ArchiveResult copyTree(const std::string& source, const std::string& target,
                       const std::function<bool(std::string_view)>& leftOut, const ArchiveProgressFn& progress);

}  // namespace lumoset::platform
