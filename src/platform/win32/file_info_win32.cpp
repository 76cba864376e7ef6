// Facts about files on Windows: symbolic-link reparse points, files held open to their
// holder alone (how the browsers lock their profiles here), one file under two names, sizes.
#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/file_info.h"
#include "platform/win32/support.h"

namespace lumoset::platform {

namespace {

using win32::filePath;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An open that asks for no access at all: it reads attributes and identity whoever else has
// the file open. Links are followed unless `flags` holds FILE_FLAG_OPEN_REPARSE_POINT.
HANDLE openForQuery(const std::wstring& path, DWORD flags) {
  return ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The symbolic-link reparse data as the file system returns it (FSCTL_GET_REPARSE_POINT): the
// tag (4 bytes), the data's length and a reserved word (2 each); for a symbolic link then the
// substitute name's offset and length, the print name's offset and length (2 bytes each, in
// bytes, from the start of the names), the flags (4) and the names themselves.
constexpr std::size_t kSymlinkNamesAt = 20;
constexpr std::size_t kSubstituteOffsetAt = 8, kSubstituteLengthAt = 10, kPrintOffsetAt = 12, kPrintLengthAt = 14;

template <class T>
T readAt(const std::vector<unsigned char>& bytes, std::size_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// One of the two names of symbolic-link reparse data; empty when it lies outside the data.
std::wstring linkName(const std::vector<unsigned char>& data, std::size_t offsetAt, std::size_t lengthAt) {
  const std::size_t offset = readAt<USHORT>(data, offsetAt), length = readAt<USHORT>(data, lengthAt);
  if (kSymlinkNamesAt + offset + length > data.size()) return {};
  std::wstring name(length / sizeof(wchar_t), L'\0');
  std::memcpy(name.data(), data.data() + kSymlinkNamesAt + offset, name.size() * sizeof(wchar_t));
  return name;
}

// The substitute name is the system's own form of the target: an absolute one starts with
// "\??\" ("\??\C:\x", "\??\UNC\server\share"), which is written the user's way here.
std::wstring withoutObjectPrefix(std::wstring name) {
  if (name.rfind(L"\\??\\UNC\\", 0) == 0) return L"\\\\" + name.substr(8);
  if (name.rfind(L"\\??\\", 0) == 0) return name.substr(4);
  return name;
}

// The volume and the file's index on it, which tell one file from another; false when the path
// cannot be opened.
bool identityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle = openForQuery(filePath(path), 0);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const BOOL got = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  return got != FALSE;
}

// A file whose deletion is pending (deleted while someone still has it open) refuses every
// new open with ERROR_ACCESS_DENIED, even one that asks for no access; a read-only file or
// one that the user may not write opens that way.
bool deletePending(const std::wstring& path) {
  const HANDLE handle = openForQuery(path, 0);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return false;
  }
  return ::GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace

Result<std::string> readSymlink(const std::string& path) {
  const HANDLE handle = openForQuery(filePath(path), FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return fail(win32::stepError("readlink", path, ::GetLastError()));
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  const BOOL read = ::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                      static_cast<DWORD>(data.size()), &got, nullptr);
  const DWORD code = read ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(handle);
  // No reparse point at all, or another kind (a junction, a cloud file): no symbolic link,
  // as readlink(2) says of anything else.
  if (code == ERROR_NOT_A_REPARSE_POINT) return fail(platform::stepError("readlink", path, EINVAL));
  if (code != ERROR_SUCCESS) return fail(win32::stepError("readlink", path, code));
  data.resize(got);
  if (data.size() < kSymlinkNamesAt || readAt<DWORD>(data, 0) != IO_REPARSE_TAG_SYMLINK) {
    return fail(platform::stepError("readlink", path, EINVAL));
  }
  // The print name is the target as it was written; the substitute name stands in where a
  // link was made without one.
  std::wstring target = linkName(data, kPrintOffsetAt, kPrintLengthAt);
  if (target.empty()) target = withoutObjectPrefix(linkName(data, kSubstituteOffsetAt, kSubstituteLengthAt));
  if (target.empty()) return fail(platform::stepError("readlink", path, EINVAL));
  return win32::narrow(target);
}

int recordLockHolder(const std::string&) { return 0; }

// The browser's own open shares reading at most, so an open for writing and deleting that
// shares everything fails with a sharing violation while it holds the file. Such an open that
// succeeds is closed at once, before anything is written; it could keep the browser from
// opening the file only if the browser started in that very instant.
bool fileHeldOpen(const std::string& path) {
  const std::wstring wide = filePath(path);
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return false;
  }
  const DWORD code = ::GetLastError();
  if (code == ERROR_SHARING_VIOLATION) return true;
  // Deleted by its holder, who has not closed it yet: still held until then.
  return code == ERROR_ACCESS_DENIED && deletePending(wide);
}

bool sameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  if (!identityOf(a, first) || !identityOf(b, second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

Result<std::uint64_t> fileSize(const std::string& path) {
  const HANDLE handle = openForQuery(filePath(path), 0);
  if (handle == INVALID_HANDLE_VALUE) return fail(win32::stepError("stat", path, ::GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL got = ::GetFileInformationByHandle(handle, &info);
  const DWORD code = got ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(handle);
  if (!got) return fail(win32::stepError("stat", path, code));
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// The bytes free to this user (quotas counted) on the volume of the directory.
Result<std::uint64_t> freeSpace(const std::string& path) {
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(filePath(path).c_str(), &available, nullptr, nullptr)) {
    return fail(win32::stepError("statvfs", path, ::GetLastError()));
  }
  return static_cast<std::uint64_t>(available.QuadPart);
}

}  // namespace lumoset::platform
