// Files inside a tree on Windows: the top opened, then each directory on the way and the file
// itself by its long path with FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS and
// refused when its handle tells FILE_ATTRIBUTE_REPARSE_POINT of a name surrogate (a symbolic
// link, a junction); each directory is held open without sharing deletion while the walk goes
// on below it, so none on the way can be replaced by a link meanwhile. What every system shares
// of it (the elements, the reading within a limit, the new file's name) is
// platform/files_inside_path.h.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files_inside.h"
#include "platform/files_inside_path.h"
#include "platform/win32/support.h"
#include "platform/win32/tree_walk_win32.h"

namespace lumoset::platform {
using inside::elementsOf;
using inside::joinedPath;
using inside::linkError;
using inside::newFileName;
using inside::readUpTo;

namespace {

using win32::Handle;

constexpr DWORD kAsItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
constexpr DWORD kShareHeld = FILE_SHARE_READ | FILE_SHARE_WRITE;

bool isGone(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Whether what the handle has open is a link of any kind: a reparse point that redirects a name.
bool isLink(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT ||
          IsReparseTagNameSurrogate(tag.ReparseTag));
}

bool isDirectoryHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The directories from the top to the one holding the file, each held; missing when one is not
// there.
struct Holders {
  std::vector<Handle> held;
  std::wstring path;  // the long path of the last one
  bool missing = false;
};

Result<Holders> openHolders(const std::string& top, const std::vector<std::string>& parts) {
  Holders out;
  out.path = win32::longPath(top);
  Handle first(::CreateFileW(out.path.c_str(), GENERIC_READ, kShareHeld, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!first.valid()) {
    const DWORD code = ::GetLastError();
    if (isGone(code)) {
      out.missing = true;
      return out;
    }
    return fail(win32::stepError("open", top, code));
  }
  out.held.push_back(std::move(first));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    out.path = win32::childOf(out.path, win32::widen(parts[i]));
    const std::string shown = joinedPath(top, parts, i + 1, '\\');
    Handle next(::CreateFileW(out.path.c_str(), GENERIC_READ, kShareHeld, nullptr, OPEN_EXISTING, kAsItself, nullptr));
    if (!next.valid()) {
      const DWORD code = ::GetLastError();
      if (isGone(code)) {
        out.missing = true;
        return out;
      }
      return fail(win32::stepError("open", shown, code));
    }
    if (isLink(next.h)) return fail(linkError(shown));
    if (!isDirectoryHandle(next.h)) {
      out.missing = true;
      return out;
    }
    out.held.push_back(std::move(next));
  }
  return out;
}

}  // namespace

Result<std::optional<std::string>> readFileInside(const std::string& top, std::string_view relative,
                                                  std::uint64_t maxBytes) {
  const std::vector<std::string> parts = elementsOf(relative);
  const std::string shown = joinedPath(top, parts, parts.size(), '\\');
  if (parts.empty()) return fail(stepError("open", shown, EISDIR));
  Result<Holders> holders = openHolders(top, parts);
  if (!holders) return fail(holders.error());
  if (holders->missing) return std::optional<std::string>();
  const std::wstring path = win32::childOf(holders->path, win32::widen(parts.back()));
  const Handle in(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, kAsItself, nullptr));
  if (!in.valid()) {
    const DWORD code = ::GetLastError();
    if (isGone(code)) return std::optional<std::string>();
    return fail(win32::stepError("open", shown, code));
  }
  if (isLink(in.h)) return fail(linkError(shown));
  if (isDirectoryHandle(in.h)) return fail(stepError("open", shown, EISDIR));
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(in.h, &size)) return fail(win32::stepError("stat", shown, ::GetLastError()));
  if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) return fail(stepError("size", shown, EFBIG));
  Result<std::string> bytes = readUpTo(shown, maxBytes, [&](char* buffer, std::size_t size) -> Result<std::size_t> {
    DWORD got = 0;
    if (!::ReadFile(in.h, buffer, static_cast<DWORD>(size), &got, nullptr)) {
      return fail(win32::stepError("read", shown, ::GetLastError()));
    }
    return static_cast<std::size_t>(got);
  });
  if (!bytes) return fail(std::move(bytes).error());
  return std::optional<std::string>(std::move(bytes).value());
}

Result<void> replaceFileInside(const std::string& top, std::string_view relative, std::string_view bytes) {
  const std::vector<std::string> parts = elementsOf(relative);
  const std::string shown = joinedPath(top, parts, parts.size(), '\\');
  if (parts.empty()) return fail(stepError("open", shown, EISDIR));
  Result<Holders> holders = openHolders(top, parts);
  if (!holders) return fail(holders.error());
  if (holders->missing) return fail(stepError("open", shown, ENOENT));
  const std::wstring path = win32::childOf(holders->path, win32::widen(parts.back()));
  {
    const Handle existing(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        kAsItself, nullptr));
    if (existing.valid()) {
      if (isLink(existing.h)) return fail(linkError(shown));
      if (isDirectoryHandle(existing.h)) return fail(stepError("open", shown, EISDIR));
    } else if (!isGone(::GetLastError())) {
      return fail(win32::stepError("open", shown, ::GetLastError()));
    }
  }
  const std::wstring temporary =
      win32::childOf(holders->path, win32::widen(newFileName(parts.back(), ::GetCurrentProcessId())));
  {
    const Handle out(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!out.valid()) return fail(win32::stepError("open", shown, ::GetLastError()));
    const auto abandon = [&](std::string_view op, DWORD code) {
      ::DeleteFileW(temporary.c_str());
      return fail(win32::stepError(op, shown, code));
    };
    for (std::size_t done = 0; done < bytes.size();) {
      const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
      DWORD written = 0;
      if (!::WriteFile(out.h, bytes.data() + done, part, &written, nullptr)) {
        const DWORD code = ::GetLastError();
        return abandon("write", code);
      }
      done += written;
    }
    if (!::FlushFileBuffers(out.h)) {
      const DWORD code = ::GetLastError();
      return abandon("write", code);
    }
  }
  // MoveFileEx replaces the name itself: a link put there meanwhile is replaced, not followed.
  if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    return fail(win32::stepError("rename", shown, code));
  }
  return {};
}

}  // namespace lumoset::platform
