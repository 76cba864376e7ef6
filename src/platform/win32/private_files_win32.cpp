// What is this user's alone, on Windows: no mode bits there, a file or directory takes the
// access of the folder it is made in. Files are made with CREATE_NEW without following a
// reparse point, names from the system's random source (rand_s, behind std::random_device),
// and the final rename looks at what it replaces first.
#include <windows.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>

#include "platform/errors.h"
#include "platform/private_files.h"
#include "platform/win32/support.h"
#include "platform/win32/tree_walk_win32.h"

namespace lumoset::platform {

std::string temporaryName(const std::string& path, std::string_view what) {
  std::random_device random;
  const unsigned long long n = (static_cast<unsigned long long>(random()) << 32) | random();
  return path + "." + std::string(what) + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(n);
}

Result<void> createPrivateFile(const std::string& path) {
  const HANDLE file = ::CreateFileW(win32::filePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(win32::stepError("open", path, ::GetLastError()));
  ::CloseHandle(file);
  return {};
}

Result<void> makePrivateDirectory(const std::string& path) {
  if (!::CreateDirectoryW(win32::filePath(path).c_str(), nullptr)) {
    return fail(win32::stepError("mkdir", path, ::GetLastError()));
  }
  return {};
}

Result<void> closeToOthers(const std::string&) { return {}; }

Result<void> replaceWithTemporary(const std::string& temporary, const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win32::filePath(path).c_str());
  DWORD flags = 0;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      return fail(platform::stepError("rename", path, EEXIST));
    }
    flags = MOVEFILE_REPLACE_EXISTING;
  }
  if (!::MoveFileExW(win32::filePath(temporary).c_str(), win32::filePath(path).c_str(), flags)) {
    return fail(win32::stepError("rename", path, ::GetLastError()));
  }
  return {};
}

void removeAbandoned(const std::string& dir, std::string_view stem, std::string_view mark) {
  const std::wstring wide = win32::longPath(dir);
  DWORD error = ERROR_SUCCESS;
  const win32::Handle held = win32::openOwnDirectory(wide, error);
  if (!held.valid()) return;
  Result<std::vector<win32::Listed>, DWORD> entries = win32::listDirectory(held.h);
  if (!entries) return;
  for (const win32::Listed& entry : *entries) {
    const std::optional<long> maker = leftoverMaker(entry.name, stem, mark);
    if (!maker || win32::processRuns(static_cast<unsigned long>(*maker))) continue;
    win32::removeTree(win32::childOf(wide, entry.wide));
  }
}

}  // namespace lumoset::platform
