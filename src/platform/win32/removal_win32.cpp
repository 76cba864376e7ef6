// Moving and removing whole directories on Windows. A rename is MoveFileExW without leave to
// replace (one step on the volume, refused when anything is at the target). A removal walks
// the tree with FindFirstFileExW on the long ("\\?\") form of its paths; a junction or a
// symbolic link inside is removed as the link itself and never entered, and a read-only entry
// is made writable first, as the system refuses to delete it otherwise. What is left is told as
// on every system (platform/removal_leftovers.h).
#include <windows.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/removal.h"
#include "platform/removal_leftovers.h"
#include "platform/win32/support.h"
#include "platform/win32/tree_walk_win32.h"

namespace lumoset::platform {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

using removal::Leftovers;
using removal::noteLeft;

// One more entry left, the step that failed on it and the Win32 code.
void leave(Leftovers& left, const char* op, const std::string& path, DWORD code) {
  noteLeft(left, win32::stepError(op, path, code));
}

bool isGone(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

bool isDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// A link to somewhere else: a junction or a symbolic link (their reparse tags are name
// surrogates). A reparse point of another kind (a cloud file's placeholder, a deduplicated
// file) is the entry itself; one whose tag is not known counts as a link, never entered.
bool isLink(DWORD attributes, DWORD tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return tag == 0 || IsReparseTagNameSurrogate(tag);
}

// A reparse point whose tag the listing does not give. Windows always gives it; Wine lists
// a symbolic link of the Unix file system this way, and there every call that would remove
// the link removes what it leads to instead (its file, or its directory when empty), so such
// a link is left as it is and named.
bool isUntaggedLink(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && tag == 0;
}

Error linkRefused(const char* op, const std::string& path) {
  return Error{ELOOP, op, path,
               std::string(op) + " " + path +
                   ": a link of a kind the system does not name, which could not be "
                   "removed without what it leads to"};
}

std::string joinText(const std::string& dir, const std::string& name) {
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + name;
  return dir + '\\' + name;
}

// Opens what the path names itself, a link never followed. A directory is held open without
// leave to delete it: while the walk is inside, nobody can rename it or swap a link in its
// place. Where another program holds it with delete access, it is opened sharing that too.
Handle openItself(const std::wstring& path, DWORD access, DWORD& error) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle =
      ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION) {
    handle = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
  }
  error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  return Handle(handle);
}

// Makes the entry itself writable (a link's own attribute, never its target's); a failure
// shows in the removal that follows.
void clearReadOnly(const std::wstring& path, DWORD attributes) {
  DWORD error = ERROR_SUCCESS;
  const Handle entry = openItself(path, FILE_WRITE_ATTRIBUTES, error);
  if (entry.get() == INVALID_HANDLE_VALUE) return;
  FILE_BASIC_INFO info{};  // times of 0 stay as they are
  info.FileAttributes = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  ::SetFileInformationByHandle(entry.get(), FileBasicInfo, &info, sizeof info);
}

// Whether the path's own entry in its directory's listing is a link (see isUntaggedLink: Wine
// opens such a link's target even when asked for the link itself).
bool listedAsLink(const std::wstring& path) {
  WIN32_FIND_DATAW listed{};
  const HANDLE find = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &listed, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  return isLink(listed.dwFileAttributes, listed.dwReserved0);
}

struct Entry {
  std::wstring name;
  DWORD attributes = 0;
  DWORD tag = 0;
};

// The entries of the directory, "." and ".." left out; false with the Win32 code when it
// cannot be listed.
bool listEntries(const std::wstring& dir, std::vector<Entry>& entries, DWORD& error) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileExW(win32::childOf(dir, L"*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND;  // nothing at all, not even "." (a drive's root)
  }
  do {
    if (isDotOrDotDot(found.cFileName)) continue;
    // dwReserved0 holds the reparse tag of a reparse point.
    entries.push_back({found.cFileName, found.dwFileAttributes, found.dwReserved0});
  } while (::FindNextFileW(find, &found));
  error = ::GetLastError();
  ::FindClose(find);
  return error == ERROR_NO_MORE_FILES;
}

void removeEntry(const std::wstring& path, const std::string& text, const Entry& entry, Leftovers& left);

// Removes everything inside the directory, which the caller holds open (see openItself).
void emptyDirectory(const std::wstring& path, const std::string& text, Leftovers& left) {
  std::vector<Entry> entries;
  DWORD error = ERROR_SUCCESS;
  if (!listEntries(path, entries, error) && !isGone(error)) leave(left, "open", text, error);
  for (const Entry& entry : entries) {
    removeEntry(win32::childOf(path, entry.name), joinText(text, win32::narrow(entry.name)), entry, left);
  }
}

void removeEntry(const std::wstring& path, const std::string& text, const Entry& entry, Leftovers& left) {
  const bool directory = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (isUntaggedLink(entry.attributes, entry.tag)) {
    noteLeft(left, linkRefused(directory ? "rmdir" : "unlink", text));
    return;
  }
  if ((entry.attributes & FILE_ATTRIBUTE_READONLY) != 0) clearReadOnly(path, entry.attributes);
  if (directory && !isLink(entry.attributes, entry.tag)) {
    DWORD error = ERROR_SUCCESS;
    const Handle held = openItself(path, FILE_READ_ATTRIBUTES, error);
    if (held.get() == INVALID_HANDLE_VALUE) {
      if (!isGone(error)) leave(left, "open", text, error);
      return;
    }
    // What is held now is what gets emptied: a directory swapped for a link since the listing
    // is removed as a link below, never entered.
    FILE_ATTRIBUTE_TAG_INFO now{};
    if (::GetFileInformationByHandleEx(held.get(), FileAttributeTagInfo, &now, sizeof now) &&
        (now.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !isLink(now.FileAttributes, now.ReparseTag)) {
      emptyDirectory(path, text, left);
    }
  }
  const BOOL removed = directory ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
  if (!removed) {
    const DWORD code = ::GetLastError();
    if (!isGone(code)) leave(left, directory ? "rmdir" : "unlink", text, code);
  }
}

}  // namespace

Result<void> renameNoReplace(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(win32::filePath(from).c_str(), win32::filePath(to).c_str(), 0)) {
    const DWORD code = ::GetLastError();
    return fail(
        Error{win32::errnoOf(code), "rename", from, "rename " + from + " " + to + ": " + win32::messageOf(code)});
  }
  return {};
}

Result<void> removeTree(const std::string& path) {
  // The long form, made absolute now, so that every entry below it may be reached however deep
  // it lies.
  const std::wstring wide = win32::longPath(path);
  DWORD error = ERROR_SUCCESS;
  Handle held = openItself(wide, FILE_READ_ATTRIBUTES, error);
  if (held.get() == INVALID_HANDLE_VALUE) return fail(win32::stepError("open", path, error));
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(held.get(), FileAttributeTagInfo, &info, sizeof info)) {
    return fail(win32::stepError("open", path, ::GetLastError()));
  }
  // As a directory opened without following links: a link is refused, whatever it leads to.
  if (isLink(info.FileAttributes, info.ReparseTag) || listedAsLink(wide)) {
    return fail(Error{ELOOP, "open", path, "open " + path + ": is a link, which is never followed"});
  }
  if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail(platform::stepError("open", path, ENOTDIR));

  Leftovers left;
  emptyDirectory(wide, path, left);
  held.reset();
  if ((info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) clearReadOnly(wide, info.FileAttributes);
  if (!::RemoveDirectoryW(wide.c_str())) {
    const DWORD code = ::GetLastError();
    if (!isGone(code)) leave(left, "rmdir", path, code);
  }
  return removal::outcome(left, path);
}

}  // namespace lumoset::platform
