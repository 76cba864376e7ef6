#pragma once
// What the Windows tree archive and tree copy share: a walk of a tree that never follows a
// reparse point, removing a tree, and whether a process still runs.
//
// Every directory and file below the top is opened by its long path with
// FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS and checked through its handle: a
// symbolic link, a junction or another name surrogate is never entered or read through. A
// directory stays open while the walk is inside it, without sharing deletion, so that neither it
// nor any directory above it can be renamed or replaced by a link meanwhile: the long path of
// what the walk opens next leads only through directories it holds.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/tree_archive.h"

namespace lumoset::platform::win32 {

// A handle closed with its scope.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE h) : h(h) {}
  Handle(Handle&& other) noexcept : h(std::exchange(other.h, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(h, other.h);
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) ::CloseHandle(h);
  }
  bool valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

// The long ("\\?\") form of a path, made absolute first when it is relative.
std::wstring longPath(const std::string& utf8);

// The path of name inside the directory dir (a long path).
std::wstring childOf(const std::wstring& dir, std::wstring_view name);

// Opens the directory at path as itself for the time the caller works inside it (not shared for
// deleting): an invalid handle, and the Win32 error in `error`, when it cannot be opened or is
// no directory (ERROR_DIRECTORY: a file, a link, a junction).
Handle openOwnDirectory(const std::wstring& path, unsigned long& error);

// One entry of a directory: its name in UTF-8 and as the system has it, and its attributes as
// the listing tells them.
struct Listed {
  std::string name;
  std::wstring wide;
  DWORD attributes = 0;
};

// The entries of the directory open at dir, without "." and "..", sorted by their UTF-8 bytes;
// the Win32 error when it cannot be listed.
Result<std::vector<Listed>, DWORD> listDirectory(HANDLE dir);

enum class WalkKind { Directory, File, Link };

// One directory, file or symbolic link below the top, open: a directory for listing (held for
// the time the walk is inside it), a file for reading (sharing everything), a link as itself.
struct WalkItem {
  std::string relative;  // '/' between its elements, UTF-8
  int depth = 0;         // the directories between the top and it
  WalkKind kind = WalkKind::File;
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring path;                      // its long path
  BY_HANDLE_FILE_INFORMATION info{};      // attributes, size, times, as the handle tells them
  std::optional<std::string> linkTarget;  // a symbolic link's target when relative, '/' between elements
};

// Visits, in name order (UTF-8 bytes) and a directory before its contents, every directory,
// regular file and symbolic link below root for which leftOut (given the relative path) answers
// false; a directory left out is not entered. Junctions and other reparse points that redirect
// a name are visited as links (linkTarget none), never entered. The top itself is opened as any path is (a link there
// is followed). Failures: the top that cannot be opened (op "open") or listed ("readdir"); below it, a directory that
// cannot be listed and an entry that cannot be opened fail the same way unless skipUnreadable, and one that is gone
// meanwhile is passed over. visit's failure ends the walk.
ArchiveResult walkTree(const std::string& root, const std::function<bool(std::string_view)>& leftOut,
                       bool skipUnreadable, const std::function<ArchiveResult(const WalkItem&)>& visit);

// The path of a walked item as a message names it: root, '\', the relative path with '\'.
std::string shownPath(const std::string& root, std::string_view relative);

// Removes what path names, a directory with everything in it; links and junctions are removed
// as themselves, never followed. Goes on past what it cannot remove.
void removeTree(const std::wstring& path);

// Whether a process of the id runs: one that has ended, or that no such id names, does not.
bool processRuns(unsigned long pid);

// A FILETIME (100 ns steps since 1601) as seconds and nanoseconds since 1970.
std::pair<std::int64_t, long> unixTime(const FILETIME& time);

}  // namespace lumoset::platform::win32
