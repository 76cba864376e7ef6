// Files on Windows: UTF-8 paths in, wide calls underneath (win32/support.h).
//
// Every open here shares reading, writing and deleting with others. The new content is
// renamed over the file with POSIX semantics where the system offers them, so readers that
// share deleting never hold a writer back. Where it does not (older systems, Wine), a rename
// over a file that someone has open fails for the moment, and the replacement tries again,
// for ten seconds at most.
//
// The change lock is a named mutex, "Local\lumoset-change-<hash>", the hash taken over the
// upper-cased final path of the directory (links resolved): Windows cannot lock a directory,
// and a lock file would be a file of ours in the user's directories that keeps a directory
// from being removed. The mutex is known to every process of the session; one left by a
// process that was killed is taken over (an abandoned mutex), just as flock's lock goes with
// the descriptor.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win32/support.h"

namespace lumoset::platform {

namespace {

using win32::filePath;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE asHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t asValue(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
const std::intptr_t kNone = asValue(INVALID_HANDLE_VALUE);

// Writes every byte; false (GetLastError set) when a write fails.
bool writeAllTo(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// A rename that another program's open handle refuses for the moment.
bool isTransient(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

// Renames the file open as `from` over `to` with POSIX semantics: the name changes at once
// even while readers (that share deleting) have the old file open, as rename(2) does. Not
// every system offers it (before Windows 10 1709, other file systems than NTFS, Wine):
// false with ERROR_NOT_SUPPORTED then.
DWORD posixRename(const std::wstring& from, const std::wstring& to) {
  const HANDLE handle = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  const std::size_t nameBytes = to.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  constexpr DWORD kReplaceIfExists = 0x1, kPosixSemantics = 0x2;  // FILE_RENAME_FLAG_*
  info->Flags = kReplaceIfExists | kPosixSemantics;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, to.data(), nameBytes);
  constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  const BOOL renamed = ::SetFileInformationByHandle(handle, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size()));
  const DWORD code = renamed ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(handle);
  if (code == ERROR_INVALID_PARAMETER || code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED) {
    return ERROR_NOT_SUPPORTED;
  }
  return code;
}

// Moves from over to, replacing it. With POSIX semantics where the system has them; else
// MoveFileExW (writing through), which fails while another handle has the old file open, so
// it is tried again, for ten seconds at most, until no reader is in the way.
DWORD moveReplacing(const std::wstring& from, const std::wstring& to) {
  static std::atomic<bool> posixUnsupported{false};
  const ULONGLONG giveUp = ::GetTickCount64() + 10000;
  for (int attempt = 0;; ++attempt) {
    DWORD code = ERROR_NOT_SUPPORTED;
    if (!posixUnsupported.load(std::memory_order_relaxed)) {
      code = posixRename(from, to);
      if (code == ERROR_NOT_SUPPORTED) posixUnsupported.store(true, std::memory_order_relaxed);
    }
    if (code == ERROR_NOT_SUPPORTED) {
      code = ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                 ? ERROR_SUCCESS
                 : ::GetLastError();
    }
    if (code == ERROR_SUCCESS || !isTransient(code) || ::GetTickCount64() > giveUp) return code;
    ::Sleep(attempt < 100 ? 0 : 1);
  }
}

// The mutex name for the directory at dir: lumoset-change- and the hash of its identity.
Result<std::wstring> lockName(const std::string& dir, const std::string& filePathForError) {
  Result<win32::DirectoryIdentity> identity = win32::directoryIdentity(dir, filePathForError);
  if (!identity) return fail(std::move(identity).error());
  return L"Local\\lumoset-change-" + identity->hash;
}

}  // namespace

bool exists(const std::string& path) {
  // The attributes of the name itself: a link is there even when it leads nowhere.
  return ::GetFileAttributesW(filePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<void> removeFile(const std::string& path) {
  if (!::DeleteFileW(filePath(path).c_str())) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      return fail(win32::stepError("remove", path, code));
    }
  }
  return {};
}

Result<void> statPath(const std::string& path) {
  DWORD code = ERROR_SUCCESS;
  if (win32::followedAttributes(filePath(path), code) == 0) return fail(win32::stepError("stat", path, code));
  return {};
}

Result<std::string> readFile(const std::string& path) {
  const std::wstring wide = filePath(path);
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A directory cannot be opened as a file here; as on POSIX systems it is the read that
    // fails, with EISDIR.
    DWORD attributesError = ERROR_SUCCESS;
    if (code == ERROR_ACCESS_DENIED &&
        (win32::followedAttributes(wide, attributesError) & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return fail(platform::stepError("read", path, EISDIR));
    }
    return fail(win32::stepError("open", path, code));
  }
  std::string content;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(handle, &size) && size.QuadPart > 0) content.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      const DWORD code = ::GetLastError();
      ::CloseHandle(handle);
      return fail(win32::stepError("read", path, code));
    }
    if (got == 0) break;
    content.append(buffer, got);
  }
  ::CloseHandle(handle);
  return content;
}

// ---- OpenFile ----

OpenFile::OpenFile(OpenFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

OpenFile::~OpenFile() { close(); }

void OpenFile::close() {
  if (handle_ != kNone) ::CloseHandle(asHandle(handle_));
  handle_ = kNone;
}

Result<OpenFile> createEmptyFile(const std::string& path) {
  const HANDLE handle = ::CreateFileW(filePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(win32::stepError("open", path, ::GetLastError()));
  OpenFile file;
  file.handle_ = asValue(handle);
  return file;
}

// ---- replaceFile ----

Result<void> replaceFile(const std::string& path, std::string_view bytes) {
  const std::string dir = directoryPart(path);
  const std::wstring target = filePath(path);

  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    if (win32::errnoOf(code) != ENOENT) return fail(win32::stepError("open", path, code));
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return fail(platform::stepError("rename", path, EISDIR));
  } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // A read-only file is not replaced, as a file without write permission is not on POSIX
    // systems.
    return fail(platform::stepError("open", path, EACCES));
  }

  // One temporary name per file, in the same directory so that the rename stays within one
  // volume. Every writer of the file holds its change lock, so a temporary file found here
  // was left by a writer that died between creating and renaming it: it is removed.
  const std::wstring temporary = filePath(joinPath({dir, "." + lastElement(path) + ".tmp"}));
  if (!::DeleteFileW(temporary.c_str())) {
    const DWORD code = ::GetLastError();
    if (win32::errnoOf(code) != ENOENT) return fail(win32::stepError("open", path, code));
  }
  // CREATE_NEW: the name is created afresh, and anything that takes it meanwhile (a link
  // included) makes the write fail instead of being written through. The file keeps the
  // attributes of the one it replaces (hidden, for one); its security is the directory's.
  const DWORD keep = attributes == INVALID_FILE_ATTRIBUTES
                         ? FILE_ATTRIBUTE_NORMAL
                         : (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
  HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                keep != 0 ? keep : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(win32::stepError("open", path, ::GetLastError()));

  const auto abandon = [&](std::string_view op, DWORD code) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    ::DeleteFileW(temporary.c_str());
    return fail(win32::stepError(op, path, code));
  };

  if (!writeAllTo(handle, bytes)) return abandon("write", ::GetLastError());
  if (!::FlushFileBuffers(handle)) return abandon("write", ::GetLastError());
  const BOOL closed = ::CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  if (!closed) return abandon("write", ::GetLastError());
  if (const DWORD code = moveReplacing(temporary, target); code != ERROR_SUCCESS) return abandon("rename", code);
  return {};
}

// ---- ChangeLock ----

ChangeLock::ChangeLock(ChangeLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }

ChangeLock& ChangeLock::operator=(ChangeLock&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNone) {
      ::ReleaseMutex(asHandle(handle_));
      ::CloseHandle(asHandle(handle_));
    }
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

ChangeLock::~ChangeLock() {
  if (handle_ != kNone) {
    ::ReleaseMutex(asHandle(handle_));
    ::CloseHandle(asHandle(handle_));
  }
}

Result<ChangeLock> lockForChange(const std::string& filePath) {
  const std::string dir = directoryPart(filePath);
  Result<std::wstring> name = lockName(dir, filePath);
  if (!name) return fail(std::move(name).error());
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name->c_str());
  if (mutex == nullptr) return fail(win32::stepError("lock", dir, ::GetLastError()));
  // WAIT_ABANDONED: the last holder ended without letting go (killed in the middle of a
  // change); the lock is ours now, and the file is whole, since every change is a rename.
  const DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    const DWORD code = ::GetLastError();
    ::CloseHandle(mutex);
    return fail(win32::stepError("lock", dir, code));
  }
  ChangeLock lock;
  lock.handle_ = asValue(mutex);
  return lock;
}

// ---- standard streams ----

bool writeAll(StandardStream stream, std::string_view bytes) {
  const HANDLE handle = ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  return writeAllTo(handle, bytes);
}

bool isTerminal(StandardStream stream) {
  const HANDLE handle = ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace lumoset::platform
