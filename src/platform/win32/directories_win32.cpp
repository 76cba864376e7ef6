// Directories on Windows: UTF-8 paths in, wide calls underneath (win32/support.h).
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/directories.h"
#include "platform/errors.h"
#include "platform/win32/support.h"

namespace lumoset::platform {

namespace {

using win32::filePath;

bool isDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// The Error of a listing that could not be opened: a path that names something other than a
// directory gives ENOTDIR, as on POSIX systems.
Error listingError(const std::string& dir, const std::wstring& wide, DWORD code) {
  if (code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY || code == ERROR_INVALID_NAME) {
    DWORD attributesError = ERROR_SUCCESS;
    const DWORD attributes = win32::followedAttributes(wide, attributesError);
    if (attributes != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return platform::stepError("open", dir, ENOTDIR);
  }
  return win32::stepError("open", dir, code);
}

// The names of the directories (or the regular files) directly inside dir, sorted by their
// bytes. Junctions and links are neither: they are not followed and not listed.
Result<std::vector<std::string>> listEntries(const std::string& dir, bool directories) {
  const std::wstring wide = filePath(dir);
  std::wstring pattern = wide;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';

  WIN32_FIND_DATAW entry{};
  const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                         directories ? FindExSearchLimitToDirectories : FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  std::vector<std::string> names;
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // Nothing matched: a directory without entries (a drive's root has no "." or "..").
    if (code == ERROR_FILE_NOT_FOUND) return names;
    return fail(listingError(dir, wide, code));
  }
  for (;;) {
    // The limit to directories is a hint the system may ignore: every entry is checked.
    const bool directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (directory == directories && (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        !isDotOrDotDot(entry.cFileName)) {
      names.push_back(win32::narrow(entry.cFileName));
    }
    if (!::FindNextFileW(find, &entry)) {
      const DWORD code = ::GetLastError();
      ::FindClose(find);
      if (code != ERROR_NO_MORE_FILES) return fail(win32::stepError("open", dir, code));
      break;
    }
  }
  // std::string compares as unsigned bytes: "Alpha" < "team" < "工作".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

Result<void> makeDirectory(const std::string& path) {
  if (!::CreateDirectoryW(filePath(path).c_str(), nullptr)) {
    return fail(win32::stepError("mkdir", path, ::GetLastError()));
  }
  return {};
}

Result<void> ensureDirectory(const std::string& path) {
  const std::wstring wide = filePath(path);
  DWORD code = ERROR_SUCCESS;
  const DWORD attributes = win32::followedAttributes(wide, code);
  if (attributes != 0) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  } else if (!isNotFound(win32::errnoOf(code))) {
    return fail(win32::stepError("stat", path, code));
  }
  // Missing, or taken by something that is not a directory (then this fails with EEXIST).
  if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
    const DWORD made = ::GetLastError();
    if (made == ERROR_ALREADY_EXISTS && isDirectory(path)) return {};
    return fail(win32::stepError("mkdir", path, made));
  }
  return {};
}

Result<void> removeEmptyDirectory(const std::string& path) {
  if (!::RemoveDirectoryW(filePath(path).c_str())) return fail(win32::stepError("rmdir", path, ::GetLastError()));
  return {};
}

bool isDirectory(const std::string& path) {
  DWORD code = ERROR_SUCCESS;
  return (win32::followedAttributes(filePath(path), code) & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<std::vector<std::string>> listDirectories(const std::string& dir) { return listEntries(dir, true); }

Result<std::vector<std::string>> listFiles(const std::string& dir) { return listEntries(dir, false); }

}  // namespace lumoset::platform
