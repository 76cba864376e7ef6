// The walk of a tree that never follows a reparse point, and what the tree archive and the tree
// copy need beside it on Windows.
#include "platform/win32/tree_walk_win32.h"

#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/win32/support.h"

namespace lumoset::platform::win32 {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A directory the walk is inside: others may read and write in it, nobody may rename it.
constexpr DWORD kShareHeld = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kAsItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
constexpr std::uint64_t kTicksTo1970 = 116444736000000000ULL;

Failed<ErrorOf<ArchiveFailure>> ioFailure(const char* op, const std::string& path, DWORD code) {
  return fail(ArchiveFailure::Io, stepError(op, path, code));
}

bool isDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool isReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The start of a symbolic link's reparse data (FSCTL_GET_REPARSE_POINT): its tag, the places
// of its two names in the path buffer that follows (in bytes), and whether it is relative.
struct SymbolicLinkData {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset;
  WORD substituteLength;
  WORD printOffset;
  WORD printLength;
  DWORD flags;
  // the path buffer follows
};

// The target of the symbolic link open at link when it is relative, '/' between its elements;
// nothing for one that is absolute or cannot be read.
std::optional<std::string> relativeTarget(HANDLE link) {
  std::vector<std::uint64_t> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE / sizeof(std::uint64_t));
  DWORD got = 0;
  if (!::DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)), &got, nullptr) ||
      got < sizeof(SymbolicLinkData)) {
    return std::nullopt;
  }
  SymbolicLinkData data{};
  std::memcpy(&data, buffer.data(), sizeof data);
  if (data.tag != IO_REPARSE_TAG_SYMLINK || (data.flags & SYMLINK_FLAG_RELATIVE) == 0) return std::nullopt;
  if (sizeof data + data.substituteOffset + data.substituteLength > got) return std::nullopt;
  std::wstring target(data.substituteLength / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), reinterpret_cast<const char*>(buffer.data()) + sizeof data + data.substituteOffset,
              target.size() * sizeof(wchar_t));
  std::string utf8 = narrow(target);
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  return utf8;
}

struct Opened {
  Handle handle;
  WalkKind kind = WalkKind::File;
  BY_HANDLE_FILE_INFORMATION info{};
  std::optional<std::string> linkTarget;
};

// Opens the entry at path, listed with the attributes `listed`, as itself; a junction or another
// reparse point that redirects a name is a link. Nothing for what a walk passes over: a reparse
// point whose kind the system does not tell, and an entry that became something else since it
// was listed.
Result<std::optional<Opened>, DWORD> openEntry(const std::wstring& path, DWORD listed) {
  const bool listedDirectory = isDirectory(listed) && !isReparsePoint(listed);
  Handle handle(::CreateFileW(path.c_str(), GENERIC_READ, listedDirectory ? kShareHeld : kShareAll, nullptr,
                              OPEN_EXISTING, kAsItself | (listedDirectory ? 0 : FILE_FLAG_SEQUENTIAL_SCAN), nullptr));
  if (!handle.valid()) return fail(::GetLastError());
  FILE_ATTRIBUTE_TAG_INFO tag{};
  Opened opened;
  if (!::GetFileInformationByHandleEx(handle.h, FileAttributeTagInfo, &tag, sizeof tag) ||
      !::GetFileInformationByHandle(handle.h, &opened.info)) {
    return fail(::GetLastError());
  }
  // Either view may be the one that tells: the listing's (Wine shows a Unix link to a directory
  // there only) or the handle's.
  if (isReparsePoint(listed) || isReparsePoint(tag.FileAttributes)) {
    if (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
      opened.kind = WalkKind::Link;
      opened.linkTarget = relativeTarget(handle.h);
      opened.handle = std::move(handle);
      return std::optional<Opened>(std::move(opened));
    }
    // A junction or another name surrogate: told as a link, never entered.
    if (tag.ReparseTag != 0 && IsReparseTagNameSurrogate(tag.ReparseTag)) {
      opened.kind = WalkKind::Link;
      opened.handle = std::move(handle);
      return std::optional<Opened>(std::move(opened));
    }
    if (tag.ReparseTag == 0) return std::optional<Opened>();
    // A reparse point that redirects no name (a deduplicated, cloud or compressed file): its
    // content is what the file system gives without the flag, checked to be the same file.
    Handle plain(::CreateFileW(path.c_str(), GENERIC_READ, isDirectory(listed) ? kShareHeld : kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION plainInfo{};
    if (!plain.valid() || !::GetFileInformationByHandle(plain.h, &plainInfo)) return fail(::GetLastError());
    if (!sameFile(plainInfo, opened.info)) return std::optional<Opened>();
    handle = std::move(plain);
    opened.info = plainInfo;
  }
  if (isDirectory(opened.info.dwFileAttributes) != isDirectory(listed)) return std::optional<Opened>();
  opened.kind = isDirectory(listed) ? WalkKind::Directory : WalkKind::File;
  opened.handle = std::move(handle);
  return std::optional<Opened>(std::move(opened));
}

bool isGone(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

struct Walk {
  const std::string& root;
  const std::function<bool(std::string_view)>& leftOut;
  bool skipUnreadable;
  const std::function<ArchiveResult(const WalkItem&)>& visit;

  ArchiveResult directory(HANDLE dir, const std::wstring& path, const std::string& relative, int depth) {
    Result<std::vector<Listed>, DWORD> entries = listDirectory(dir);
    if (!entries) {
      if (!relative.empty() && skipUnreadable) return {};
      return ioFailure("readdir", shownPath(root, relative), entries.error());
    }
    for (const Listed& entry : *entries) {
      const std::string child = relative.empty() ? entry.name : relative + "/" + entry.name;
      if (leftOut && leftOut(child)) continue;
      const std::wstring childPath = childOf(path, entry.wide);
      Result<std::optional<Opened>, DWORD> opened = openEntry(childPath, entry.attributes);
      if (!opened) {
        if (isGone(opened.error()) || skipUnreadable) continue;
        return ioFailure("open", shownPath(root, child), opened.error());
      }
      if (!*opened) continue;
      Opened& node = **opened;
      const WalkItem item{child, depth, node.kind, node.handle.h, childPath, node.info, node.linkTarget};
      if (ArchiveResult visited = visit(item); !visited) return visited;
      if (node.kind == WalkKind::Directory) {
        if (ArchiveResult inner = directory(node.handle.h, childPath, child, depth + 1); !inner) return inner;
      }
    }
    return {};
  }
};

}  // namespace

std::wstring longPath(const std::string& utf8) {
  std::wstring path = filePath(utf8);
  if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return path;
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD got = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return path;
  full.resize(got);
  return filePath(narrow(full));
}

std::wstring childOf(const std::wstring& dir, std::wstring_view name) {
  std::wstring path = dir;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  path += name;
  return path;
}

std::string shownPath(const std::string& root, std::string_view relative) {
  if (relative.empty()) return root;
  std::string shown = root;
  if (shown.empty() || (shown.back() != '\\' && shown.back() != '/')) shown += '\\';
  for (const char c : relative) shown += c == '/' ? '\\' : c;
  return shown;
}

Handle openOwnDirectory(const std::wstring& path, unsigned long& error) {
  Handle dir(::CreateFileW(path.c_str(), GENERIC_READ, kShareHeld, nullptr, OPEN_EXISTING, kAsItself, nullptr));
  if (!dir.valid()) {
    error = ::GetLastError();
    return dir;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(dir.h, FileAttributeTagInfo, &tag, sizeof tag)) {
    error = ::GetLastError();
    return Handle();
  }
  if (!isDirectory(tag.FileAttributes) || isReparsePoint(tag.FileAttributes)) {
    error = ERROR_DIRECTORY;
    return Handle();
  }
  error = ERROR_SUCCESS;
  return dir;
}

Result<std::vector<Listed>, DWORD> listDirectory(HANDLE dir) {
  std::vector<Listed> entries;
  // 64 KiB of entries a call, aligned as the records in it are.
  std::vector<std::uint64_t> buffer((64 << 10) / sizeof(std::uint64_t));
  const auto bytes = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;; kind = FileIdBothDirectoryInfo) {
    if (!::GetFileInformationByHandleEx(dir, kind, buffer.data(), bytes)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_NO_MORE_FILES) break;
      return fail(code);
    }
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..")
        entries.push_back(Listed{narrow(name), std::wstring(name), entry->FileAttributes});
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return entries;
}

ArchiveResult walkTree(const std::string& root, const std::function<bool(std::string_view)>& leftOut,
                       bool skipUnreadable, const std::function<ArchiveResult(const WalkItem&)>& visit) {
  const std::wstring path = longPath(root);
  // The top is opened as any path is: a link there is followed.
  Handle top(::CreateFileW(path.c_str(), GENERIC_READ, kShareHeld, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr));
  if (!top.valid()) return ioFailure("open", root, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(top.h, &info)) return ioFailure("open", root, ::GetLastError());
  if (!isDirectory(info.dwFileAttributes)) return ioFailure("open", root, ERROR_DIRECTORY);
  Walk walk{root, leftOut, skipUnreadable, visit};
  return walk.directory(top.h, path, "", 0);
}

void removeTree(const std::wstring& path) {
  // The entry itself, a link's or a junction's own attributes.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!isDirectory(attributes)) {
    ::DeleteFileW(path.c_str());
    return;
  }
  if (!isReparsePoint(attributes)) {
    DWORD error = ERROR_SUCCESS;
    const Handle dir = openOwnDirectory(path, error);
    if (dir.valid()) {
      if (Result<std::vector<Listed>, DWORD> entries = listDirectory(dir.h)) {
        for (const Listed& entry : *entries) removeTree(childOf(path, entry.wide));
      }
    }
  }
  // A directory link or a junction goes as itself.
  ::RemoveDirectoryW(path.c_str());
}

bool processRuns(unsigned long pid) {
  const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  // Refused: it runs, as someone else's. No such process: the id is not a valid parameter.
  if (!process.valid()) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.h, &code)) return true;
  return code == STILL_ACTIVE;
}

std::pair<std::int64_t, long> unixTime(const FILETIME& time) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  const auto since1970 = static_cast<std::int64_t>(ticks - kTicksTo1970);
  std::int64_t seconds = since1970 / 10000000;
  std::int64_t rest = since1970 % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return {seconds, static_cast<long>(rest * 100)};
}

}  // namespace lumoset::platform::win32
