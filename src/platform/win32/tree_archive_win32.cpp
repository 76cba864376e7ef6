// Tree archives on Windows: the tree read through the walk that never follows a reparse point
// (win32/tree_walk_win32.h), the archive's format and entry checks from
// platform/libarchive/tree_archive_entries.h and the loops of a file's bytes and of the entries
// unpacked from platform/libarchive/tree_archive_copying.h, so that an archive written here unpacks on Linux
// and back. Names are UTF-8 in the archive and UTF-16 only at the wide file calls, every path
// in the long ("\\?\") form.
//
// Writing leaves the tree's links and junctions out and counts them. Unpacking (where a link
// entry is refused) makes and opens each directory of an entry's path as itself and holds it
// while the entry is written, so nothing is written through a link or a junction.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include "platform/errors.h"
#include "platform/libarchive/tree_archive_copying.h"
#include "platform/libarchive/tree_archive_entries.h"
#include "platform/private_files.h"
#include "platform/tree_archive.h"
#include "platform/win32/support.h"
#include "platform/win32/tree_walk_win32.h"

namespace lumoset::platform {

namespace tree_entries {
int openArchiveFile(ArchiveIn& in) {
  return archive_read_open_filename_w(in.a, win32::longPath(in.path).c_str(), 1 << 16);
}
}  // namespace tree_entries

namespace {

using tree_entries::cancelled;
using tree_entries::EntryKind;
using tree_entries::NameRules;
using win32::Handle;
using win32::WalkItem;
using win32::WalkKind;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Failed<ErrorOf<ArchiveFailure>> ioFailure(const char* op, const std::string& path, DWORD code) {
  return fail(ArchiveFailure::Io, win32::stepError(op, path, code));
}

// A name beside path that no one else can know before it is made: path.<suffix>-<pid>-<random>.
std::string besideName(const std::string& path, const char* suffix) { return temporaryName(path, suffix); }

// Removes what a process that was killed on its way left beside path under such a name: those
// of a process that no longer runs. One of a running process (or one whose id was taken since)
// stays.
void removeAbandoned(const std::string& path, const char* suffix) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + "." + suffix + "-";
  const std::wstring dir = win32::longPath(parent);
  DWORD error = ERROR_SUCCESS;
  const Handle held = win32::openOwnDirectory(dir, error);
  if (!held.valid()) return;
  Result<std::vector<win32::Listed>, DWORD> entries = win32::listDirectory(held.h);
  if (!entries) return;
  for (const win32::Listed& entry : *entries) {
    if (entry.name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = entry.name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10 ||
        rest.find_first_not_of("0123456789-") != std::string::npos) {
      continue;
    }
    const unsigned long pid = std::stoul(rest.substr(0, dash));
    if (pid == 0 || win32::processRuns(pid)) continue;
    win32::removeTree(win32::childOf(dir, entry.wide));
  }
}

std::uint64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

Result<void> writeAll(HANDLE file, const char* data, std::size_t size, const std::string& shown) {
  while (size > 0) {
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, data, part, &written, nullptr))
      return fail(win32::stepError("write", shown, ::GetLastError()));
    data += written;
    size -= written;
  }
  return {};
}

}  // namespace

namespace {

ArchiveResult writeWalked(const std::string& path, const std::string& dir, std::string_view firstName,
                          std::string_view firstBytes, const std::function<bool(std::string_view)>& leftOut,
                          const ArchiveProgressFn& progress, TreeLeftOut& passed) {
  // The totals first, from the same walk as the writing's.
  ArchiveProgress done;
  if (ArchiveResult measured = win32::walkTree(dir, leftOut, false,
                                               [&done, &passed](const WalkItem& item) -> ArchiveResult {
                                                 if (item.kind == WalkKind::Link) {
                                                   ++passed.links;
                                                   return {};
                                                 }
                                                 if (item.kind == WalkKind::File) done.bytesTotal += sizeOf(item.info);
                                                 ++done.filesTotal;
                                                 return {};
                                               });
      !measured) {
    return measured;
  }
  if (progress && !progress(done)) return cancelled();
  auto lib = tree_entries::archiveLibrary(path);
  if (!lib) return fail(std::move(lib).error());

  removeAbandoned(path, "partial");
  // A name nothing has: one left by an earlier process of the same id is passed over.
  std::string temporary;
  std::wstring temporaryPath;
  Handle out;
  for (int attempt = 0; !out.valid(); ++attempt) {
    temporary = besideName(path, "partial");
    temporaryPath = win32::longPath(temporary);
    out = Handle(::CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid() && (::GetLastError() != ERROR_FILE_EXISTS || attempt == 100)) {
      return ioFailure("open", temporary, ::GetLastError());
    }
  }
  struct Remove {
    const std::wstring& path;
    bool keep = false;
    ~Remove() {
      if (!keep) ::DeleteFileW(path.c_str());
    }
  } remove{temporaryPath};
  // Declared after the file, which it may still write into when it is freed.
  tree_entries::ArchiveOut archive(**lib, temporary, [&out, &temporary](const void* data, std::size_t size) {
    return writeAll(out.h, static_cast<const char*>(data), size, temporary);
  });
  if (ArchiveResult started = tree_entries::startArchive(archive, firstName, firstBytes, std::time(nullptr));
      !started) {
    return started;
  }
  std::vector<char> buffer(tree_entries::kChunk);
  ArchiveResult written = win32::walkTree(dir, leftOut, false, [&](const WalkItem& item) -> ArchiveResult {
    tree_entries::EntryHead head;
    head.relative = item.relative;
    std::tie(head.mtimeSeconds, head.mtimeNanoseconds) = win32::unixTime(item.info.ftLastWriteTime);
    if (item.kind == WalkKind::Directory) {
      head.kind = EntryKind::Directory;
      head.perm = 0755;
      if (ArchiveResult put = tree_entries::writeHead(archive, head); !put) return put;
    } else if (item.kind == WalkKind::Link) {
      return {};  // counted by the first walk
    } else {
      const std::string shown = win32::shownPath(dir, item.relative);
      // What the file holds as it is read: its size is taken from the open file.
      LARGE_INTEGER size{};
      if (!::GetFileSizeEx(item.handle, &size)) return ioFailure("stat", shown, ::GetLastError());
      head.kind = EntryKind::File;
      head.perm = (item.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
      head.size = static_cast<std::uint64_t>(size.QuadPart);
      if (ArchiveResult put = tree_entries::writeHead(archive, head); !put) return put;
      const auto readPart = [&](char* data, std::size_t size) -> Result<std::size_t, ErrorOf<ArchiveFailure>> {
        DWORD got = 0;
        if (!::ReadFile(item.handle, data, static_cast<DWORD>(size), &got, nullptr)) {
          return ioFailure("read", shown, ::GetLastError());
        }
        return static_cast<std::size_t>(got);
      };
      auto copied = tree_entries::writeFileBytes(archive, head.size, buffer, readPart, done, progress);
      if (!copied) return fail(std::move(copied).error());
      // A file that came short is made up with zeros, and not counted among those done.
      if (*copied) return {};
    }
    ++done.filesDone;
    if (progress && !progress(done)) return cancelled();
    return {};
  });
  if (!written) return written;
  if (ArchiveResult finished = tree_entries::finishArchive(archive); !finished) return finished;
  if (!::FlushFileBuffers(out.h)) return ioFailure("flush", temporary, ::GetLastError());
  out = Handle();
  if (!::MoveFileExW(temporaryPath.c_str(), win32::longPath(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return ioFailure("rename", path, ::GetLastError());
  }
  remove.keep = true;
  return {};
}

}  // namespace

TreeResult writeTreeArchive(const std::string& path, const std::string& dir, std::string_view firstName,
                            std::string_view firstBytes, const std::function<bool(std::string_view)>& leftOut,
                            const ArchiveProgressFn& progress) {
  TreeLeftOut passed;
  if (ArchiveResult written = writeWalked(path, dir, firstName, firstBytes, leftOut, progress, passed); !written) {
    return fail(std::move(written).error());
  }
  return passed;
}

ArchiveResult unpackTreeArchive(const std::string& path, const std::string& dir, std::uint64_t sizeLimit,
                                std::uint64_t entryLimit, const ArchiveProgressFn& progress) {
  const std::wstring target = win32::longPath(dir);
  if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return fail(ArchiveFailure::Io, stepError("mkdir", dir, EEXIST));
  }
  auto lib = tree_entries::archiveLibrary(path);
  if (!lib) return fail(std::move(lib).error());
  tree_entries::ArchiveIn archive(**lib, path);
  if (ArchiveResult opened = tree_entries::openPastFirstEntry(archive); !opened) return opened;
  ArchiveProgress done;
  WIN32_FILE_ATTRIBUTE_DATA archiveData{};
  if (::GetFileAttributesExW(win32::longPath(path).c_str(), GetFileExInfoStandard, &archiveData)) {
    done.bytesTotal = (static_cast<std::uint64_t>(archiveData.nFileSizeHigh) << 32) | archiveData.nFileSizeLow;
  }

  removeAbandoned(dir, "partial");
  std::string temporary;
  std::wstring top;
  for (int attempt = 0;; ++attempt) {
    temporary = besideName(dir, "partial");
    top = win32::longPath(temporary);
    if (::CreateDirectoryW(top.c_str(), nullptr)) break;
    if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100) {
      return ioFailure("mkdir", temporary, ::GetLastError());
    }
  }
  struct Remove {
    const std::wstring& path;
    bool keep = false;
    ~Remove() {
      if (!keep) win32::removeTree(path);
    }
  } remove{top};
  DWORD error = ERROR_SUCCESS;
  Handle root = win32::openOwnDirectory(top, error);
  if (!root.valid()) return ioFailure("open", temporary, error);

  const auto writeEntry = [&](const tree_entries::CheckedEntry& entry, std::vector<char>& buffer) -> ArchiveResult {
    const std::string& name = entry.name;
    const std::vector<std::string>& parts = entry.parts;
    // Its directories, made where missing and each held as itself until the entry is written.
    std::vector<Handle> held;
    std::wstring at = top;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      at = win32::childOf(at, win32::widen(parts[i]));
      if (!::CreateDirectoryW(at.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return tree_entries::unsafe(name, "through", win32::messageOf(::GetLastError()));
      }
      held.push_back(win32::openOwnDirectory(at, error));
      if (!held.back().valid()) return tree_entries::unsafe(name, "through", "path through a link or a file");
    }
    const std::wstring last = win32::childOf(at, win32::widen(parts.back()));
    if (entry.kind == EntryKind::Directory) {
      if (!::CreateDirectoryW(last.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return ioFailure("mkdir", name, ::GetLastError());
      }
      if (!win32::openOwnDirectory(last, error).valid())
        return tree_entries::unsafe(name, "through", "not a directory");
    } else {
      Handle out(::CreateFileW(last.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (!out.valid()) return ioFailure("open", name, ::GetLastError());
      ArchiveResult copied = tree_entries::readData(archive, buffer, [&](const char* data, std::size_t size) {
        Result<void> put = writeAll(out.h, data, size, name);
        if (!put) return ArchiveResult(fail(ArchiveFailure::Io, put.error()));
        return ArchiveResult();
      });
      if (!copied) return copied;
    }
    return {};
  };
  if (ArchiveResult unpacked = tree_entries::unpackEntries(
          archive, NameRules::Windows, tree_entries::EntryBudget{sizeLimit, entryLimit}, done, progress, writeEntry);
      !unpacked) {
    return unpacked;
  }
  root = Handle();
  if (!::MoveFileExW(top.c_str(), target.c_str(), 0)) return ioFailure("rename", dir, ::GetLastError());
  remove.keep = true;
  return {};
}

}  // namespace lumoset::platform
