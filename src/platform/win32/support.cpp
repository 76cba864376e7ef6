// What the Windows implementations of the platform share (platform/win32/support.h).
#include "platform/win32/support.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "platform/paths.h"

namespace lumoset::platform::win32 {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Without MB_ERR_INVALID_CHARS every invalid byte becomes U+FFFD.
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  // Without WC_ERR_INVALID_CHARS a lone surrogate becomes U+FFFD.
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), size, nullptr, nullptr);
  return out;
}

namespace {

bool isSlash(char c) { return c == '\\' || c == '/'; }

bool isDriveAbsolute(std::string_view path) {
  return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && isSlash(path[2]);
}

// "\\?\..." and "\\.\...": already in the form the system takes unchanged.
bool isDevicePath(std::string_view path) {
  return path.size() >= 4 && isSlash(path[0]) && isSlash(path[1]) && (path[2] == '?' || path[2] == '.') &&
         isSlash(path[3]);
}

bool isUncPath(std::string_view path) {
  return path.size() >= 3 && isSlash(path[0]) && isSlash(path[1]) && !isSlash(path[2]);
}

// Below this length the plain form of a path is safe for every file call (CreateDirectoryW
// leaves room for an 8.3 name within MAX_PATH).
constexpr std::size_t kPlainLimit = MAX_PATH - 12;

}  // namespace

std::wstring filePath(std::string_view utf8) {
  if (isDevicePath(utf8)) return widen(utf8);
  if (isDriveAbsolute(utf8)) return L"\\\\?\\" + widen(cleanPath(utf8));
  if (isUncPath(utf8)) return L"\\\\?\\UNC\\" + widen(cleanPath(utf8).substr(2));
  std::wstring relative = widen(utf8);
  if (relative.empty()) return relative;
  const DWORD cwdSize = ::GetCurrentDirectoryW(0, nullptr);
  if (cwdSize + relative.size() < kPlainLimit) return relative;
  const DWORD size = ::GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
  if (size == 0) return relative;
  std::wstring full(size, L'\0');
  const DWORD got = ::GetFullPathNameW(relative.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return relative;
  full.resize(got);
  const std::string absolute = narrow(full);
  if (isDriveAbsolute(absolute) || isUncPath(absolute)) return filePath(absolute);
  return relative;
}

unsigned long followedAttributes(const std::wstring& path, unsigned long& error) {
  // No access asked for: only the attributes are read, whoever else has the file open.
  const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ::GetLastError();
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL got = ::GetFileInformationByHandle(handle, &info);
  error = got ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(handle);
  if (!got) return 0;
  // A file with no attribute of its own reads as FILE_ATTRIBUTE_NORMAL; never 0.
  return info.dwFileAttributes != 0 ? info.dwFileAttributes : FILE_ATTRIBUTE_NORMAL;
}

int errnoOf(unsigned long code) {
  // The table of the C run time (_dosmaperr), with ERROR_DIRECTORY as ENOTDIR.
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_MORE_FILES:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_FAIL_I24:
    case ERROR_DRIVE_LOCKED:
    case ERROR_SEEK_ON_DEVICE:
    case ERROR_NOT_LOCKED:
    case ERROR_LOCK_FAILED: return EACCES;
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_TARGET_HANDLE:
    case ERROR_DIRECT_ACCESS_HANDLE: return EBADF;
    case ERROR_ARENA_TRASHED:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_INVALID_BLOCK:
    case ERROR_NOT_ENOUGH_QUOTA: return ENOMEM;
    case ERROR_BAD_ENVIRONMENT: return E2BIG;
    case ERROR_BAD_FORMAT: return ENOEXEC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_NO_PROC_SLOTS:
    case ERROR_MAX_THRDS_REACHED:
    case ERROR_NESTING_NOT_ALLOWED: return EAGAIN;
    case ERROR_BROKEN_PIPE: return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WAIT_NO_CHILDREN:
    case ERROR_CHILD_NOT_COMPLETE: return ECHILD;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: break;
  }
  if (code >= ERROR_WRITE_PROTECT && code <= ERROR_SHARING_BUFFER_EXCEEDED) return EACCES;
  if (code >= ERROR_INVALID_STARTING_CODESEG && code <= ERROR_INFLOOP_IN_RELOC_CHAIN) return ENOEXEC;
  return EINVAL;
}

std::string messageOf(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD size =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (size == 0 || buffer == nullptr) return "Windows error " + std::to_string(code);
  std::wstring_view text(buffer, size);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  std::string message = narrow(text);
  ::LocalFree(buffer);
  return message;
}

Error stepError(std::string_view op, std::string path, unsigned long code) {
  Error error;
  error.err = errnoOf(code);
  error.op = op;
  error.text = error.op + " " + path + ": " + messageOf(code);
  error.path = std::move(path);
  return error;
}

Result<DirectoryIdentity> directoryIdentity(const std::string& dir, const std::string& pathForError) {
  const HANDLE handle = ::CreateFileW(filePath(dir).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(stepError("open", pathForError, ::GetLastError()));
  std::wstring finalPath(MAX_PATH, L'\0');
  DWORD size = ::GetFinalPathNameByHandleW(handle, finalPath.data(), static_cast<DWORD>(finalPath.size()), 0);
  if (size >= finalPath.size()) {
    finalPath.resize(size + 1);
    size = ::GetFinalPathNameByHandleW(handle, finalPath.data(), static_cast<DWORD>(finalPath.size()), 0);
  }
  const DWORD code = ::GetLastError();
  ::CloseHandle(handle);
  if (size == 0 || size >= finalPath.size()) return fail(stepError("open", pathForError, code));
  finalPath.resize(size);

  DirectoryIdentity identity;
  identity.finalPath.assign(finalPath.size(), L'\0');
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, finalPath.data(), static_cast<int>(finalPath.size()),
                      identity.finalPath.data(), static_cast<int>(identity.finalPath.size()), nullptr, nullptr,
                      0) == 0) {
    identity.finalPath = finalPath;
  }
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (wchar_t c : identity.finalPath) {
    for (int shift = 0; shift < 16; shift += 8) {
      hash ^= (static_cast<std::uint16_t>(c) >> shift) & 0xFF;
      hash *= 0x100000001b3ull;
    }
  }
  identity.hash.assign(16, L'0');
  for (int i = 15; i >= 0; --i, hash >>= 4)
    identity.hash[static_cast<std::size_t>(i)] = L"0123456789abcdef"[hash & 0xF];
  return identity;
}

}  // namespace lumoset::platform::win32
