#pragma once
// Archives of a directory tree, as one file: tar (POSIX pax) compressed with zstd, through
// libarchive. The first entry is a small record of the caller's (a manifest); the tree follows.
//
// Unpacking takes the archive as outside input: every entry is checked before anything of it
// is written, the tree is unpacked into a temporary directory beside the target
// ("<target>.partial-<pid>-<n>", a name the listings of instances pass over, mode 0700),
// renamed into place once whole, and removed on any failure, so that nothing of a refused or
// interrupted unpacking is left. The tree unpacked is this user's alone: directories 0700,
// files 0600.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset::platform {

struct ArchiveProgress {
  std::uint64_t bytesDone = 0;
  std::uint64_t bytesTotal = 0;  // 0 while unknown
  std::uint64_t filesDone = 0;
  std::uint64_t filesTotal = 0;  // 0 while unknown
};

// Told as the work goes on (at least once per file); answers false to cancel it.
using ArchiveProgressFn = std::function<bool(const ArchiveProgress&)>;

enum class ArchiveFailure {
  Io,         // the system or the library failed: error.text says how
  Unsafe,     // an entry that must not be unpacked: error.path is its name, error.text why, and
              // error.op the kind: "absolute", "dotdot", "name" (one the file system cannot
              // hold), "link" (a symbolic link, wherever it leads), "hardlink", "special"
              // (device, FIFO, socket), "through" (its path leads through a file)
  TooLarge,   // the entries' sizes add up to more than the limit
  TooMany,    // more entries than the limit: error.path is the first one past it
  NotOurs,    // not such an archive: no first entry of the expected name
  Cancelled,  // the progress function asked to stop
};

using ArchiveResult = Result<void, ErrorOf<ArchiveFailure>>;

// What a writing or a copy of a tree passed over that its caller tells the user of: the
// symbolic links (and on Windows the junctions) below it, none of which a profile carries.
struct TreeLeftOut {
  std::uint64_t links = 0;
};

using TreeResult = Result<TreeLeftOut, ErrorOf<ArchiveFailure>>;

// Writes the archive of `dir` to `path`: first an entry named firstName holding firstBytes,
// then every directory and regular file below dir for which leftOut (given the path relative
// to dir, '/' between its elements) answers false, in name order, a directory before what it
// holds; a directory left out is left out whole. Names are stored as UTF-8 with '/' between
// elements, whichever system writes them. A symbolic link (on Windows a junction too) is never
// stored nor followed, wherever it leads: the answer counts those left out (what leftOut
// leaves out is not counted), since a profile that moves carries no link that a later entry,
// read or write could go through. Written to a temporary file
// beside path and renamed over it once whole: a failed or cancelled writing leaves path as it
// was and no temporary file. The temporary ("<path>.partial-<pid>-<n>", n random) is made as
// platform/private_files.h makes them, exclusively, never through a link, mode 0600, so that
// the archive is the user's alone even in a directory others write; the rename replaces only
// what replaceWithTemporary allows (never a link or another user's file there). One left by a
// writing whose process was killed (its pid no longer running) is removed by the next writing
// of path; unpacking does the same with its temporary directories.
TreeResult writeTreeArchive(const std::string& path, const std::string& dir, std::string_view firstName,
                            std::string_view firstBytes, const std::function<bool(std::string_view)>& leftOut,
                            const ArchiveProgressFn& progress);

// The first entry of the archive at path, when it is named firstName and holds at most
// maxBytes (NotOurs otherwise).
Result<std::string, ErrorOf<ArchiveFailure>> readFirstEntry(const std::string& path, std::string_view firstName,
                                                            std::size_t maxBytes);

// Unpacks the entries after the first into `dir`, which must not exist yet. Refused (Unsafe,
// naming the entry): an absolute name, a ".." element, a name the file system cannot hold
// (empty elements, NUL, an element over 255 bytes; on Windows over 255 UTF-16 units, a device
// name, a trailing dot or blank, <>:"|?* or a control character, and '\' separates, "C:"
// starts an absolute name), a symbolic link wherever it leads (a profile carries none, and
// one that stays inside by its own text may lead out through another), a hard link, a device,
// FIFO or socket; TooLarge when the entries' sizes add up to more than sizeLimit; TooMany when
// there are more than entryLimit entries after the first. Nothing is written outside dir's
// temporary directory, and on any failure nothing is left.
ArchiveResult unpackTreeArchive(const std::string& path, const std::string& dir, std::uint64_t sizeLimit,
                                std::uint64_t entryLimit, const ArchiveProgressFn& progress);

}  // namespace lumoset::platform
